#include "export/ImageCheck.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/ImageLoader.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <new>

namespace vx {

namespace {

// The most bytes of a file the headers below look at.
constexpr qint64 kLongestHeader = 12;

// Headers of image formats the program passes on without decoding them, each with the bytes that
// start every valid file of the format (its magic and, where fixed, the version or header size).
bool hasUndecodedImageHeader(const QByteArray& bytes)
{
    static const QByteArray kHeaders[] = {
        QByteArray("DDS \x7c\0\0\0", 8),            // DirectDraw Surface, header size 124
        QByteArray("\xabKTX 11\xbb\r\n\x1a\n", 12), // KTX 1
        QByteArray("\xabKTX 20\xbb\r\n\x1a\n", 12), // KTX 2
        QByteArray("\x76\x2f\x31\x01\x02", 5),      // OpenEXR, version 2
        QByteArray("#?RADIANCE\n"),                 // Radiance HDR
        QByteArray("#?RGBE\n"),                     // Radiance HDR, other writers
        QByteArray("PVR\x03", 4),                   // PowerVR 3
        QByteArray("\x13\xab\xa1\x5c", 4),          // ASTC
        QByteArray("\0\0\0\x0cjP  \r\n\x87\n", 12), // JPEG 2000 (JP2)
        QByteArray("\xff\x4f\xff\x51", 4),          // JPEG 2000 code stream
        QByteArray("II*\0", 4),                     // TIFF, little-endian
        QByteArray("MM\0*", 4),                     // TIFF, big-endian
    };
    for (const QByteArray& header : kHeaders) {
        if (bytes.startsWith(header))
            return true;
    }
    return false;
}

} // namespace

namespace ImageCheck {

QString causeOf(const QString& text, const QString& path)
{
    const QString named = TerminalText::shownName(path) + QStringLiteral(": ");
    const qsizetype at = text.lastIndexOf(named);
    return at >= 0 ? text.mid(at + named.size()) : text;
}

QString whyNotAnImage(const QString& path, OutputFiles::FileVersion* checked,
                      const QtUniversalImageLoader::ReadOptions& options)
{
    using namespace QtUniversalImageLoader;
    const std::optional<OutputFiles::FileVersion> before = OutputFiles::fileVersion(path);
    if (!before)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Whatever the decoding and the header read, they must have read one version of the file.
    const auto passed = [&]() {
        const std::optional<OutputFiles::FileVersion> after = OutputFiles::fileVersion(path);
        if (!after || *after != *before)
            return QStringLiteral("it changed while it was checked");
        if (checked)
            *checked = *before;
        return QString();
    };
    QString cause;
    try {
        if (!ImageLoader::instance()->read(path, options).isNull())
            return passed();
        cause = QStringLiteral("it does not decode");
    } catch (const AbortedError&) {
        throw; // the run's, not the file's
    } catch (const DrawingTimeSpent&) {
        throw;
    } catch (const Error& error) {
        cause = causeOf(error.toString(), path);
    } catch (const std::bad_alloc&) {
        cause = QStringLiteral("too large to decode");
    }
    // Only a regular file within the image cap, and only its header: a name may point at a device or a
    // pipe, and a format passed on undecoded may be large.
    QString reason;
    const std::optional<QByteArray> bytes = FileTools::tryReadRegularFileStart(path, kLongestHeader, kMaxImageFileBytes,
                                                                               &reason);
    if (!bytes)
        return reason;
    if (hasUndecodedImageHeader(*bytes))
        return passed();
    return QStringLiteral("it is not an image (%1)").arg(cause);
}

} // namespace ImageCheck

} // namespace vx
