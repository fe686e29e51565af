#include "qel_tools/widgets/containers/ContainerStyle.h"

#include <QApplication>
#include <QPalette>

namespace {

bool isDark()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

namespace ContainerStyle {

QColor expandingTitleBackground()
{
    return isDark() ? QColor(58, 58, 58) : QColor(232, 232, 232);
}

QColor expandingTitleHoveredBackground()
{
    return isDark() ? QColor(72, 72, 72) : QColor(220, 220, 220);
}

QColor expandingTitleBorder()
{
    return isDark() ? QColor(30, 30, 30) : QColor(190, 190, 190);
}

QString expandingTitleButtonStyle()
{
    return QStringLiteral("QPushButton { border: none; background: transparent; padding: 2px; }");
}

} // namespace ContainerStyle
