/*
 * Loads a PSD file in three steps: the whole file is read into memory, decoded to a UilImage, then
 * converted to a QImage. A failed decode or conversion ends with an Error that carries the file's
 * name in its shown form. Writing is refused.
 */
#include "qel_tools/image/PSDLoaderPlugin.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/PsdCodec.h"

namespace vx {

namespace QtUniversalImageLoader {

PSDLoaderPlugin::PSDLoaderPlugin(ImageLoader* loader)
    : ImageLoaderPlugin(loader, {QStringLiteral("psd")}, QStringLiteral("PSD"))
{
}

QImage PSDLoaderPlugin::read(const QString& fileName, const ReadOptions&, FileDetails& details)
{
    const QByteArray bytes = readImageFile(fileName, QStringLiteral("Failed to open psd file: ")
                                                         + TerminalText::shownName(fileName));
    UilImage decoded;
    if (!PsdCodec::decode(bytes, decoded))
        throw Error(QStringLiteral("Failed to decode psd file: ") + TerminalText::shownName(fileName));
    QImage image;
    try {
        // An Error from the conversion is replaced by one that names the file; exceptions of other
        // types pass through unchanged.
        image = uilImageToQImage(decoded);
    } catch (const Error&) {
        throw Error(QStringLiteral("Out of memory while loading psd file: ") + TerminalText::shownName(fileName));
    }
    // Set only after the conversion succeeds, so a failed read leaves `details` as the caller
    // passed it.
    details.fileFormat = QStringLiteral("psd");
    return image;
}

void PSDLoaderPlugin::write(const QString&, const QImage&, const QString&, const WriteOptions&)
{
    throw Error(QStringLiteral("PSD files are only supported for reading."));
}

QMap<QString, QString> PSDLoaderPlugin::description() const
{
    return {{QStringLiteral("psd"), QStringLiteral("Photoshop image format")}};
}

// Compares just the first four bytes; a shorter or empty `start` gives false.
bool PSDLoaderPlugin::recognizes(const QByteArray& start) const
{
    // Photoshop documents and large documents alike.
    return start.startsWith("8BPS");
}

} // namespace QtUniversalImageLoader

} // namespace vx
