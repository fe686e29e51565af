/*
 * Loads and saves TGA images by passing whole byte buffers between the image file helpers and
 * TgaCodec, turning the codec's false or empty results into Error exceptions that name the file.
 */
#include "qel_tools/image/TGALoaderPlugin.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageEncoding.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/TgaCodec.h"

namespace vx {

namespace QtUniversalImageLoader {

TGALoaderPlugin::TGALoaderPlugin(ImageLoader* loader)
    : ImageLoaderPlugin(loader, {QStringLiteral("tga")}, QStringLiteral("TGA"))
{
}

QImage TGALoaderPlugin::read(const QString& fileName, const ReadOptions&, FileDetails& details)
{
    // Set before the read, so the caller's details carry the format even when a later step throws.
    details.fileFormat = QStringLiteral("tga");
    const QByteArray bytes = readImageFile(
        fileName, QStringLiteral("%1: Failed to open file for reading").arg(TerminalText::shownName(fileName)));
    UilImage image;
    if (!TgaCodec::decode(bytes, image))
        throw Error(QStringLiteral("%1: Failed to decode TGA data").arg(TerminalText::shownName(fileName)));
    return uilImageToQImage(image);
}

void TGALoaderPlugin::write(const QString& fileName, const QImage& image, const QString& format,
                            const WriteOptions& options)
{
    // The encoding finishes before writeImageFile is called, so an exception from encode leaves
    // the file untouched here.
    writeImageFile(fileName, encode(image, format, options, fileName));
}

QByteArray TGALoaderPlugin::encode(const QImage& image, const QString&, const WriteOptions& options,
                                   const QString& fileName)
{
    // Tells an empty result after bytes went to options.output, which is no error, from an empty
    // result with nothing delivered.
    bool handedOver = false;
    std::function<void(const QByteArray&)> output;
    if (options.output) {
        // Captures locals by reference, so it must not be called after encode returns. A refusal
        // by options.output throws through TgaCodec::encode, carrying the reason it gave.
        output = [&](const QByteArray& bytes) {
            handedOver = true;
            QString reason;
            if (!options.output(bytes, &reason))
                throw encodeFailure(fileName, reason);
        };
    }
    const QByteArray bytes = TgaCodec::encode(image, options.abortCheck, options.progress, output);
    if (bytes.isEmpty() && !handedOver)
        throw Error(QStringLiteral("%1: Failed to write file").arg(TerminalText::shownName(fileName)));
    return bytes;
}

QMap<QString, QString> TGALoaderPlugin::description() const
{
    return {{QStringLiteral("tga"), QStringLiteral("Targa image format")}};
}

bool TGALoaderPlugin::recognizes(const QByteArray& start) const
{
    return TgaCodec::recognizes(start);
}

} // namespace QtUniversalImageLoader

} // namespace vx
