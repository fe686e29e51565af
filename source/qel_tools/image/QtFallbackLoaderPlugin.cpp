#include "qel_tools/image/QtFallbackLoaderPlugin.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace QtUniversalImageLoader {

QtFallbackLoaderPlugin::QtFallbackLoaderPlugin(ImageLoader* loader)
    : ImageLoaderPlugin(loader, fallbackSupportedExtensions(loader), QStringLiteral("qt-fallback"))
{
}

QStringList QtFallbackLoaderPlugin::fallbackSupportedExtensions(const ImageLoader* loader)
{
    const QStringList taken = loader ? loader->supportedExtensions() : QStringList();
    QStringList extensions;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray& format : formats) {
        const QString extension = QString::fromUtf8(format);
        if (taken.contains(extension) && loader->readingSupported(extension) && loader->writingSupported(extension))
            continue;
        if (!extensions.contains(extension))
            extensions.append(extension);
    }
    return extensions;
}

QImage QtFallbackLoaderPlugin::read(const QString& fileName, const ReadOptions&, FileDetails& details)
{
    QByteArray bytes;
    if (!readImageFile(fileName, bytes))
        throw Error(QStringLiteral("Failed to open file: ") + fileName);
    // The content, not the extension, tells Qt the format.
    QImage image;
    if (!image.loadFromData(bytes))
        throw Error(QStringLiteral("Failed to decode file: ") + fileName);
    details.fileFormat = QFileInfo(fileName).suffix().toLower();
    return image;
}

void QtFallbackLoaderPlugin::write(const QString& fileName, const QImage& image, const QString& format,
                                   const WriteOptions& options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray());
    int quality = int(qMin<uint32_t>(options.quality, 0x7fffffff));
    if (format == QLatin1String("webp") && quality >= 100)
        quality = 100;
    writer.setQuality(quality);
    if (format == QLatin1String("tiff"))
        writer.setCompression(1); // LZW in Qt's TIFF writer
    writer.setFormat(format.toUtf8());
    if (!writer.write(image))
        throw Error(QStringLiteral("%1: Failed to write file").arg(fileName));
    writeImageFile(fileName, bytes);
}

QMap<QString, QString> QtFallbackLoaderPlugin::description() const
{
    static const QMap<QString, QString> table = {
        {QStringLiteral("bmp"), QStringLiteral("Bitmap")},
        {QStringLiteral("gif"), QStringLiteral("Graphics Interchange Format")},
        {QStringLiteral("ico"), QStringLiteral("Icon (Windows)")},
        {QStringLiteral("jpg"), QStringLiteral("Joint Photographic Experts Group")},
        {QStringLiteral("jpeg"), QStringLiteral("Joint Photographic Experts Group")},
        {QStringLiteral("mng"), QStringLiteral("Multiple-image Network Graphics")},
        {QStringLiteral("pbm"), QStringLiteral("Portable Bitmap")},
        {QStringLiteral("pgm"), QStringLiteral("Portable Gray Map")},
        {QStringLiteral("png"), QStringLiteral("Portable Network Graphics")},
        {QStringLiteral("ppm"), QStringLiteral("Netpbm color image format")},
        {QStringLiteral("svg"), QStringLiteral("Scalable Vector Graphics")},
        {QStringLiteral("svgz"), QStringLiteral("Scalable Vector Graphics")},
        {QStringLiteral("tga"), QStringLiteral("Targe Image Format")},
        {QStringLiteral("tif"), QStringLiteral("Tagged Image Format")},
        {QStringLiteral("tiff"), QStringLiteral("Tagged Image Format")},
        {QStringLiteral("xbm"), QStringLiteral("X Bitmap")},
        {QStringLiteral("xpm"), QStringLiteral("X Pixmap")},
        {QStringLiteral("webp"), QStringLiteral("WebP format")},
    };
    QMap<QString, QString> own;
    for (const QString& extension : supportedExtensions()) {
        const auto it = table.constFind(extension);
        if (it != table.cend())
            own.insert(extension, it.value());
    }
    return own;
}

} // namespace QtUniversalImageLoader

