/*
 * Declares an image loader plugin that answers yes to both reading and writing, whatever the file
 * or format. Writing to a file and encoding to bytes are separate overrides that take the same
 * image, format and options.
 */
#pragma once

#include "qel_tools/image/ImageLoader.h"

namespace vx {

namespace QtUniversalImageLoader {

class WebpLoaderPlugin : public ImageLoaderPlugin
{
public:
    // Explicit, so that an ImageLoader pointer does not silently turn into a plugin.
    explicit WebpLoaderPlugin(ImageLoader* loader);

    void write(const QString& fileName, const QImage& image, const QString& format,
               const WriteOptions& options) override;
    QByteArray encode(const QImage& image, const QString& format, const WriteOptions& options,
                      const QString& fileName) override;
    QImage read(const QString& fileName, const ReadOptions& options, FileDetails& details) override;
    bool readingSupported() const override { return true; }
    bool recognizes(const QByteArray& start) const override;
    bool writingSupported() const override { return true; }
    QMap<QString, QString> description() const override;
};

} // namespace QtUniversalImageLoader

} // namespace vx
