#pragma once

#include "qel_tools/image/ImageLoader.h"

namespace vx {

namespace QtUniversalImageLoader {

// Every format Qt's image plug-ins know that the plug-ins registered before this one do not both read
// and write. Built last, so its extension list can look at them.
class QtFallbackLoaderPlugin : public ImageLoaderPlugin
{
public:
    explicit QtFallbackLoaderPlugin(ImageLoader* loader);

    void write(const QString& fileName, const QImage& image, const QString& format,
               const WriteOptions& options) override;
    QByteArray encode(const QImage& image, const QString& format, const WriteOptions& options,
                      const QString& fileName) override;
    QImage read(const QString& fileName, const ReadOptions& options, FileDetails& details) override;
    bool readingSupported() const override { return true; }
    bool recognizes(const QByteArray& start) const override;
    bool writingSupported() const override { return true; }
    QMap<QString, QString> description() const override;

    static QStringList fallbackSupportedExtensions(const ImageLoader* loader);
};

} // namespace QtUniversalImageLoader

} // namespace vx
