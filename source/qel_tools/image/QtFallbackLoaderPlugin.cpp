#include "qel_tools/image/QtFallbackLoaderPlugin.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/JpegDecoder.h"
#include "qel_tools/image/JpegEncoder.h"
#include "qel_tools/image/PngDecoder.h"
#include "qel_tools/image/StoppableBuffer.h"
#include "qel_tools/image/SvgDrawing.h"
#include "qel_tools/image/TiffEncoder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cstdarg>
#include <cstdio>

#include <tiffio.h>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// The file Qt's reader is reading on this thread, named in what libtiff says of it.
thread_local const QString* tFileReadByQt = nullptr;

class ReadingByQt
{
public:
    explicit ReadingByQt(const QString& fileName)
        : mOuter(tFileReadByQt)
    {
        tFileReadByQt = &fileName;
    }
    ~ReadingByQt() { tFileReadByQt = mOuter; }
    ReadingByQt(const ReadingByQt&) = delete;
    ReadingByQt& operator=(const ReadingByQt&) = delete;

private:
    const QString* mOuter;
};

void logTiffMessage(int level, const char* module, const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    QString line = tFileReadByQt ? *tFileReadByQt + QStringLiteral(": ") : QString();
    if (module && *module)
        line += QString::fromUtf8(module) + QStringLiteral(": ");
    line += QString::fromUtf8(text);
    GDebug(level, "libtiff") << line.toUtf8().constData();
}

void logTiffWarning(const char* module, const char* format, va_list arguments)
{
    logTiffMessage(WARN, module, format, arguments);
}

void logTiffError(const char* module, const char* format, va_list arguments)
{
    logTiffMessage(CRIT, module, format, arguments);
}

// Qt's TIFF reader sets no handlers of its own, and libtiff's global ones print to the standard error,
// where the programs' output holds their own lines only: what libtiff says of a texture (a tag it does
// not know, the data it cannot read) goes to the diagnostic log instead. The TIFF writer handles its
// files' messages itself.
void logTiffMessages()
{
    static const bool routed = [] {
        TIFFSetWarningHandler(logTiffWarning);
        TIFFSetErrorHandler(logTiffError);
        return true;
    }();
    Q_UNUSED(routed)
}

} // namespace

QtFallbackLoaderPlugin::QtFallbackLoaderPlugin(ImageLoader* loader)
    : ImageLoaderPlugin(loader, fallbackSupportedExtensions(loader), QStringLiteral("qt-fallback"))
{
    logTiffMessages();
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

QImage QtFallbackLoaderPlugin::read(const QString& fileName, const ReadOptions& options, FileDetails& details)
{
    QByteArray bytes = readImageFile(fileName,
                                     QStringLiteral("Failed to open file: ") + TerminalText::shownName(fileName));
    const QString failed = QStringLiteral("Failed to decode file: ") + TerminalText::shownName(fileName)
                           + QStringLiteral(": ");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The content, not the extension, tells Qt the format.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty())
        throw Error(failed + QStringLiteral("not an image of a known format"));
    if (format == "svg" || format == "svgz") {
        // Checked here, where a stop reaches every step, and drawn where any drawing can be ended.
        const QByteArray text = checkedDrawing(bytes, failed, options.abortCheck);
        QImage image = drawInOwnProcess(text, fileName, failed, options.abortCheck, options.drawings);
        details.fileFormat = QFileInfo(fileName).suffix().toLower();
        return image;
    }
    if (format == "png") {
        // Read here rather than by Qt's reader, whose libpng prints its complaints and whose own text
        // hides them.
        QImage image = decodePng(bytes, fileName, failed, options.abortCheck);
        details.fileFormat = QFileInfo(fileName).suffix().toLower();
        return image;
    }
    if (format == "jpeg") {
        // Read here rather than by Qt's reader, whose libjpeg only logs the data it found corrupt and
        // fills in what it lost.
        QImage image = decodeJpeg(bytes, fileName, failed, options.abortCheck);
        details.fileFormat = QFileInfo(fileName).suffix().toLower();
        return image;
    }
    const ReadingByQt reading(fileName);
    QImageReader reader(&buffer, format);
    // What the header states counts against the budget before anything is decoded.
    const QSize size = reader.size();
    if (size.isValid())
        checkDecodedSize(fileName, size, bytes.size());
    QImage image;
    if (!reader.read(&image))
        throw Error(failed + reader.errorString());
    details.fileFormat = QFileInfo(fileName).suffix().toLower();
    return image;
}

void QtFallbackLoaderPlugin::write(const QString& fileName, const QImage& image, const QString& format,
                                   const WriteOptions& options)
{
    writeImageFile(fileName, encode(image, format, options, fileName));
}

QByteArray QtFallbackLoaderPlugin::encode(const QImage& image, const QString& format, const WriteOptions& options,
                                          const QString& fileName)
{
    const auto is = [&format](const char* name) {
        return format.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // The formats the export writes are encoded a row at a time, so that a stop ends them between two
    // rows and no library reports it as a failure.
    if (is("jpeg") || is("jpg"))
        return encodeJpeg(image, int(qMin<uint32_t>(options.quality, 100)), fileName, options.abortCheck,
                          options.progress);
    if (is("tiff") || is("tif"))
        return encodeTiff(image, fileName, options.abortCheck, options.progress);
    QByteArray bytes;
    // Qt's other writers give up at the first write that fails, which is how a stop ends them.
    StoppableBuffer buffer(&bytes, options.abortCheck);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, QByteArray());
    int quality = int(qMin<uint32_t>(options.quality, 0x7fffffff));
    if (format == QLatin1String("webp") && quality >= 100)
        quality = 100;
    writer.setQuality(quality);
    writer.setFormat(format.toUtf8());
    if (!writer.write(image))
        throw Error(QStringLiteral("%1: Failed to write file").arg(TerminalText::shownName(fileName)));
    // A writer may not notice a failed write: bytes made while a stop was asked for are not the image,
    // whether they are handed back or written to a file.
    throwIfAborted(options.abortCheck);
    return bytes;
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

bool QtFallbackLoaderPlugin::recognizes(const QByteArray& start) const
{
    // What read asks: Qt's readers tell the format by the content.
    QByteArray bytes = start;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::ReadOnly) && !QImageReader::imageFormat(&buffer).isEmpty();
}

} // namespace QtUniversalImageLoader

} // namespace vx
