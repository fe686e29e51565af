#include "qel_tools/image/GTo8BitLossless.h"

#include <algorithm>
#include <vector>

namespace vx {

namespace {

// 32-bit scan lines whose values are what QImage::pixel returns (not premultiplied, alpha 0xFF for
// opaque formats), without a copy when the image already is ARGB32.
QImage argbPixels(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QHash<uint, int> GTo8BitLossless::buildColorHash256(const QImage& image)
{
    QHash<uint, int> colorMap;
    colorMap.reserve(256);
    const QImage pixels = argbPixels(image);
    int counter = 0;
    // The visiting order does not change the result: the map is re-numbered by colour below, and any
    // order meets a 257th colour exactly when the image has one.
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        QRgb last = 0;
        bool haveLast = false;
        for (int x = 0; x < pixels.width(); ++x) {
            if (haveLast && line[x] == last)
                continue;
            last = line[x];
            haveLast = true;
            if (colorMap.contains(last))
                continue;
            colorMap.insert(last, counter++);
            if (colorMap.size() > 256)
                return QHash<uint, int>();
        }
    }
    sortColorMap(colorMap);
    return colorMap;
}

void GTo8BitLossless::sortColorMap(QHash<uint, int>& colorMap)
{
    std::vector<uint> colors(colorMap.keyBegin(), colorMap.keyEnd());
    std::sort(colors.begin(), colors.end());
    for (int i = 0; i < int(colors.size()); ++i)
        colorMap[colors[size_t(i)]] = i;
}

void GTo8BitLossless::setColorMap(QImage& target, const QHash<uint, int>& colorMap)
{
    QList<QRgb> table(colorMap.size());
    for (auto it = colorMap.cbegin(); it != colorMap.cend(); ++it)
        table[it.value()] = it.key();
    target.setColorTable(table);
}

void GTo8BitLossless::setColors(const QImage& source, QImage& target, const QHash<uint, int>& colorMap)
{
    const QImage pixels = argbPixels(source);
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        uchar* indices = target.scanLine(y);
        for (int x = 0; x < pixels.width(); ++x)
            indices[x] = uchar(colorMap.value(line[x], 0));
    }
}

QImage GTo8BitLossless::convertTo8BitLossLess(const QImage& source)
{
    const QHash<uint, int> colorMap = buildColorHash256(source);
    if (colorMap.isEmpty())
        return source.copy();
    QImage target(source.size(), QImage::Format_Indexed8);
    if (target.isNull())
        return source.copy();
    target.setDotsPerMeterX(source.dotsPerMeterX());
    target.setDotsPerMeterY(source.dotsPerMeterY());
    setColorMap(target, colorMap);
    setColors(source, target, colorMap);
    return target;
}

} // namespace vx
