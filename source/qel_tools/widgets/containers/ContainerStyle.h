#pragma once

#include <QColor>
#include <QString>

// Colours and the button style of the expanding title. Stand-in until the kit's shared style values
// (GWidgetStyles) land; then these forward to it and this file goes away.
namespace ContainerStyle {

QColor expandingTitleBackground();
QColor expandingTitleHoveredBackground();
QColor expandingTitleBorder();
QString expandingTitleButtonStyle();

} // namespace ContainerStyle
