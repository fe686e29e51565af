/*
 * Turns an image into PNG bytes in memory and then puts them in a file; reading ends with an
 * Error. The write path calls the encode path first, so an abort or a failed encode throws before
 * the target file is touched. The optimisation level steers both: it picks the steps of the encode
 * and the function that writes the result.
 */
#include "qel_tools/image/PNGLoaderPlugin.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/GTo8BitLossless.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/PngEncoder.h"
#include "qel_tools/image/ZopfliPng.h"

namespace vx {

namespace QtUniversalImageLoader {

PNGLoaderPlugin::PNGLoaderPlugin(ImageLoader* loader)
    : ImageLoaderPlugin(loader, {QStringLiteral("png")}, QStringLiteral("PNG"))
{
}

QImage PNGLoaderPlugin::read(const QString&, const ReadOptions&, FileDetails&)
{
    throw Error(QStringLiteral("This plugin only supports writing PNG files."));
}

void PNGLoaderPlugin::write(const QString& fileName, const QImage& image, const QString& format,
                            const WriteOptions& options)
{
    const QByteArray bytes = encode(image, format, options, fileName);
    if (options.pngOptimizationLevel <= 1)
        writeImageFile(fileName, bytes);
    else
        FileTools::writeAll(fileName, bytes, FileTools::Binary);
}

QByteArray PNGLoaderPlugin::encode(const QImage& image, const QString&, const WriteOptions& options,
                                   const QString& fileName)
{
    const int level = options.pngOptimizationLevel;
    QImage copy = image;
    // An Indexed8 image already has its palette and skips the reduction. The format left in `copy`
    // here also decides the palette flag given to recompressPng below.
    if (level >= 1 && copy.format() != QImage::Format_Indexed8)
        copy = GTo8BitLossless().convertTo8BitLossLess(copy);
    throwIfAborted(options.abortCheck);

    const QByteArray encoded = encodePng(copy, fileName, options.abortCheck, options.progress);
    if (level <= 1)
        return encoded;

    // Last chance to stop: recompressPng is not handed the abort check.
    throwIfAborted(options.abortCheck);
    QByteArray recompressed;
    if (recompressPng(encoded, level, copy.format() == QImage::Format_Indexed8, recompressed) != 0)
        throw Error(QStringLiteral("%1: PNG compression error").arg(TerminalText::shownName(fileName)));
    // On equal sizes the first encoding is kept: 900 bytes against 900 returns `encoded`, 899
    // against 900 returns `recompressed`.
    return recompressed.size() < encoded.size() ? recompressed : encoded;
}

QMap<QString, QString> PNGLoaderPlugin::description() const
{
    return {{QStringLiteral("png"), QStringLiteral("PNG file format")}};
}

} // namespace QtUniversalImageLoader

} // namespace vx
