/*
 * Connects WebPWrapper to the image loader under the name webp. Reading, writing and encoding are
 * passed straight on, with the quality and the abort check taken from the write options.
 */
#include "qel_tools/image/WebpLoaderPlugin.h"

#include "qel_tools/image/WebPWrapper.h"

namespace vx {

namespace QtUniversalImageLoader {

WebpLoaderPlugin::WebpLoaderPlugin(ImageLoader* loader)
    : ImageLoaderPlugin(loader, {QStringLiteral("webp")}, QStringLiteral("WEBP"))
{
}

QImage WebpLoaderPlugin::read(const QString& fileName, const ReadOptions&, FileDetails& details)
{
    // Set before decoding, so the format is filled in even when the read throws.
    details.fileFormat = QStringLiteral("webp");
    return WebPWrapper::read(fileName);
}

void WebpLoaderPlugin::write(const QString& fileName, const QImage& image, const QString&, const WriteOptions& options)
{
    WebPWrapper::write(fileName, image, options.quality, options.abortCheck);
}

QByteArray WebpLoaderPlugin::encode(const QImage& image, const QString&, const WriteOptions& options,
                                    const QString& fileName)
{
    return WebPWrapper::encode(fileName, image, options.quality, options.abortCheck);
}

QMap<QString, QString> WebpLoaderPlugin::description() const
{
    return {{QStringLiteral("webp"), QStringLiteral("WebP format")}};
}

bool WebpLoaderPlugin::recognizes(const QByteArray& start) const
{
    // A RIFF container starts with its tag and a 4-byte length, which is skipped; the content type
    // follows in bytes 8 to 11, hence the minimum of 12.
    return start.size() >= 12 && start.startsWith("RIFF") && start.mid(8, 4) == "WEBP";
}

} // namespace QtUniversalImageLoader

} // namespace vx
