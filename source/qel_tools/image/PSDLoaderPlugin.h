/*
 * Declares an image loader plugin that answers, with fixed values, that it can read its format but
 * not write it.
 */
#pragma once

#include "qel_tools/image/ImageLoader.h"

namespace vx {

namespace QtUniversalImageLoader {

class PSDLoaderPlugin : public ImageLoaderPlugin
{
public:
    explicit PSDLoaderPlugin(ImageLoader* loader);

    void write(const QString& fileName, const QImage& image, const QString& format,
               const WriteOptions& options) override;
    QImage read(const QString& fileName, const ReadOptions& options, FileDetails& details) override;
    bool readingSupported() const override { return true; }
    bool recognizes(const QByteArray& start) const override;
    // Stays false although write is overridden too, so the presence of that override tells a
    // caller nothing about support.
    bool writingSupported() const override { return false; }
    QMap<QString, QString> description() const override;
};

} // namespace QtUniversalImageLoader

} // namespace vx
