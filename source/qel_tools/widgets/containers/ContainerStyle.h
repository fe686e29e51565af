#pragma once

#include <QColor>
#include <QString>

namespace vx {

// The expanding title's colours and button style, taken from the kit's shared style values so that the
// title follows the appearance the widget style installed.
namespace ContainerStyle {

QColor expandingTitleBackground();
QColor expandingTitleHoveredBackground();
QColor expandingTitleBorder();
QString expandingTitleButtonStyle();

} // namespace ContainerStyle

} // namespace vx
