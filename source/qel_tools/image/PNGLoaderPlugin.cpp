#include "qel_tools/image/PNGLoaderPlugin.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/GTo8BitLossless.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/StoppableBuffer.h"
#include "qel_tools/image/ZopfliPng.h"

#include <QBuffer>
#include <QImageWriter>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// Qt's PNG writer at its strongest compression; false when it fails or is stopped. zlib at level 9
// takes minutes on some large noisy images: a stop fails the next write of the compressed data.
bool encodeWithQt(const QImage& image, QByteArray& bytes, const IAbortCheck* abortCheck)
{
    StoppableBuffer buffer(&bytes, abortCheck);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.setCompression(100);
    return writer.write(image);
}

} // namespace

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
    if (level >= 1 && copy.format() != QImage::Format_Indexed8)
        copy = GTo8BitLossless().convertTo8BitLossLess(copy);
    throwIfAborted(options.abortCheck);

    QByteArray qtBytes;
    const bool encoded = encodeWithQt(copy, qtBytes, options.abortCheck);
    if (level <= 1) {
        if (!encoded)
            throw Error(QStringLiteral("%1: Failed to write file").arg(fileName));
        return qtBytes;
    }

    throwIfAborted(options.abortCheck);
    // An empty encoding fails here with ZopfliPNG's decoding error.
    QByteArray recompressed;
    if (recompressPng(qtBytes, level, copy.format() == QImage::Format_Indexed8, recompressed) != 0)
        throw Error(QStringLiteral("%1: PNG compression error").arg(fileName));
    return recompressed.size() < qtBytes.size() ? recompressed : qtBytes;
}

QMap<QString, QString> PNGLoaderPlugin::description() const
{
    return {{QStringLiteral("png"), QStringLiteral("PNG file format")}};
}

} // namespace QtUniversalImageLoader

} // namespace vx
