/*
 * Hands each icon file to the QIcon base and, when its name ends in .svg, also to a renderer kept
 * per mode. Sizes and device-specific pixmaps come from that renderer where there is one, else
 * from the base. An icon wrapped from a plain QIcon has no renderers and so takes the second way.
 */
#include "qel_tools/widgets/GIcon.h"

#include "qel_tools/widgets/WidgetHelper.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vx {

GIcon::GIcon() = default;

GIcon::GIcon(const QIcon& icon)
    : QIcon(icon)
{
}

GIcon::GIcon(QString normalFile, QString selectedFile)
{
    addIcon(normalFile, QIcon::Normal, QIcon::Off);
    if (!selectedFile.isEmpty())
        addIcon(selectedFile, QIcon::Selected, QIcon::Off);
}

QString GIcon::checkForDarkFile(const QString& file)
{
    static const QString highResolutionEnd = QStringLiteral("@2x.png");
    static const QString dark = QStringLiteral(".dark");
    QString candidate = file;
    if (file.endsWith(highResolutionEnd))
        candidate.insert(file.lastIndexOf(QLatin1Char('@')), dark);
    else if (file.contains(QLatin1Char('.')))
        candidate.insert(file.lastIndexOf(QLatin1Char('.')), dark);
    if (!candidate.isEmpty() && QFileInfo::exists(candidate))
        return candidate;
    return file;
}

void GIcon::addIcon(QString file, QIcon::Mode mode, QIcon::State state)
{
    if (WidgetHelper::isDarkMode())
        file = checkForDarkFile(file);
    addFile(file, QSize(), mode, state);
    // Keyed by mode alone: a second SVG for the same mode replaces the first, whatever its state.
    if (file.endsWith(QLatin1String(".svg")))
        mRenderers.insert(mode, QSharedPointer<QSvgRenderer>::create(file));
}

QSize GIcon::iconSize() const
{
    if (const auto svg = mRenderers.value(QIcon::Normal))
        return svg->defaultSize();
    const QList<QSize> sizes = availableSizes(QIcon::Normal, QIcon::Off);
    // Starts invalid, so the first size is taken whatever its height; without sizes the result
    // stays invalid.
    QSize smallest;
    for (const QSize& size : sizes) {
        if (!smallest.isValid() || size.height() < smallest.height())
            smallest = size;
    }
    return smallest;
}

QPixmap GIcon::deviceSpecificPixmap(int width, int height, QIcon::Mode mode) const
{
    const auto svg = mRenderers.value(mode);
    if (!svg)
        return pixmap(QSize(width, height), mode, QIcon::Off);
    const qreal ratio = qApp->devicePixelRatio();
    const QSize target(int(width * ratio), int(height * ratio));
    // An SVG of 100 by 50 asked for at 32 by 32 with ratio 2 gets 64 by 32 pixels, shown as 32 by
    // 16.
    QPixmap result(svg->defaultSize().scaled(target, Qt::KeepAspectRatio));
    result.fill(Qt::transparent);
    QPainter painter(&result);
    svg->render(&painter);
    painter.end();
    result.setDevicePixelRatio(ratio);
    return result;
}

QPixmap GIcon::deviceSpecificPixmap(const QSize& size, QIcon::Mode mode) const
{
    return deviceSpecificPixmap(size.width(), size.height(), mode);
}

QPixmap GIcon::deviceSpecificPixmap() const
{
    return deviceSpecificPixmap(iconSize(), QIcon::Normal);
}

} // namespace vx
