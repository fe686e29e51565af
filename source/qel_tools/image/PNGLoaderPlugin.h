#pragma once

#include "qel_tools/image/ImageLoader.h"

namespace vx {

namespace QtUniversalImageLoader {

// Writes PNG files at the optimisation level of the write options: 0 is encodePng (zlib's strongest
// level, a row at a time, stoppable between rows); 1 first reduces images of at most 256 colours to a palette without
// loss; 2 and above also recompress with ZopfliPNG and keep the smaller file. Reading is left to the Qt fallback.
class PNGLoaderPlugin : public ImageLoaderPlugin
{
public:
    explicit PNGLoaderPlugin(ImageLoader* loader);

    void write(const QString& fileName, const QImage& image, const QString& format,
               const WriteOptions& options) override;
    QByteArray encode(const QImage& image, const QString& format, const WriteOptions& options,
                      const QString& fileName) override;
    QImage read(const QString& fileName, const ReadOptions& options, FileDetails& details) override;
    bool readingSupported() const override { return false; }
    bool writingSupported() const override { return true; }
    QMap<QString, QString> description() const override;
};

} // namespace QtUniversalImageLoader

} // namespace vx
