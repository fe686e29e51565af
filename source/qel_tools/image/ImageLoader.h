#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace vx {

class IAbortCheck;

// Reading and writing image files through a registry of format plug-ins. Every failure inside the
// loader is an Error with a plain (untranslated) text that names the file; the two free functions at
// the end are what the rest of the program calls, and they swallow failures.
namespace QtUniversalImageLoader {

class DrawingAccount;
class ImageLoader;

struct WriteOptions
{
    // Writer quality; its meaning depends on the plug-in (Qt writer quality, WebP quality where a
    // value above 100 means lossless).
    uint32_t quality = 0;
    // 0: Qt's PNG writer; 1: lossless palette reduction first; 2 and above: recompression as well.
    int32_t pngOptimizationLevel = 0;
    // Asked while the image is encoded (not owned, may be null); once it answers, the write ends with
    // AbortedError and leaves no file. An encode that is not stopped gives the same bytes as without it.
    const IAbortCheck* abortCheck = nullptr;
    // Told the share of the image encoded so far (0 to 1) while the PNG, JPEG, TIFF and TGA writers
    // encode its rows; may be empty.
    std::function<void(double share)> progress;
    // Where the TGA writer puts its bytes, a band of rows at a time as it makes them (the bytes live only
    // during the call), instead of gathering the whole file in memory; may be empty. The output's false
    // ends the write with Error "<file>: Failed to write file: " and the reason it gave.
    std::function<bool(const QByteArray& bytes, QString* reason)> output;
};

struct ReadOptions
{
    // Asked while a drawing (SVG) is checked and drawn and between the rows of a PNG (not owned, may be
    // null); once it answers, the read ends with AbortedError.
    const IAbortCheck* abortCheck = nullptr;
    // The processor time of the run's drawings, which a drawing adds to and is refused once it is
    // spent (DrawingProcess.h; not owned, may be null).
    DrawingAccount* drawings = nullptr;
};

struct FileDetails
{
    // Lower-case format of the file read ("tga", "psd", "webp", or the file name's suffix).
    QString fileFormat;
};

class ImageLoaderPlugin
{
public:
    ImageLoaderPlugin(ImageLoader* loader, const QStringList& extensions, const QString& formatName);
    virtual ~ImageLoaderPlugin();

    virtual void write(const QString& fileName, const QImage& image, const QString& format,
                       const WriteOptions& options) = 0;
    // The bytes write would put into the file; errors name `fileName` as write's do. Throws Error for
    // a plug-in that only reads.
    virtual QByteArray encode(const QImage& image, const QString& format, const WriteOptions& options,
                              const QString& fileName);
    virtual QImage read(const QString& fileName, const ReadOptions& options, FileDetails& details) = 0;
    virtual bool readingSupported() const = 0;
    virtual bool writingSupported() const = 0;
    virtual QMap<QString, QString> description() const = 0;
    // Whether a file's first bytes (ImageLoader::kStartBytes of them, or the whole of a shorter file)
    // begin as an image this plug-in reads, whatever the file's name. None, unless the plug-in says.
    virtual bool recognizes(const QByteArray& start) const;

    QStringList supportedExtensions() const { return mExtensions; }
    QString formatName() const { return mFormatName; }
    ImageLoader* loader() const { return mLoader; }

private:
    friend class ImageLoader;

    ImageLoader* mLoader;
    QStringList mExtensions;
    QString mFormatName;
};

class ImageLoader
{
public:
    ImageLoader();
    virtual ~ImageLoader();

    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // The process-wide loader, created on first use; with destroy it is deleted and null returned.
    static ImageLoader* instance(bool destroy = false);
    static void deleteInstance();

    void registerPlugin(ImageLoaderPlugin* plugin);
    void unregisterPlugin(ImageLoaderPlugin* plugin);
    QList<ImageLoaderPlugin*> registeredPlugins() const { return mPlugins; }

    // The plug-in for a file name's extension. When none supports the requested direction, the first
    // plug-in whose extension matched is returned anyway, so callers can tell an unknown type from one
    // that is known but not supported that way; null when no extension matches.
    ImageLoaderPlugin* pluginForFileName(const QString& fileName, bool reading, bool writing) const;

    QImage read(const QString& fileName, const ReadOptions& options, FileDetails* details = nullptr) const;
    // The format, not the file name, chooses the plug-in. A write or an encode that fails once the
    // options' abort check answers ends with AbortedError rather than the plug-in's failure.
    void write(const QString& fileName, const QString& format, const QImage& image, const WriteOptions& options) const;
    // The bytes write would put into a file, less those handed to the options' output; errors name
    // `fileName`. For writers that open the file themselves (through a folder's descriptor).
    QByteArray encode(const QString& fileName, const QString& format, const QImage& image,
                      const WriteOptions& options) const;

    bool readingSupported(const QString& extension) const;
    bool writingSupported(const QString& extension) const;
    QStringList supportedExtensions() const;
    // Whether a file's first bytes begin as an image one of the plug-ins reads, by content alone: a
    // texture is read under any name.
    bool recognizes(const QByteArray& start) const;
    static constexpr qint64 kStartBytes = 4096;
    QMap<QString, QString> supportedFormats(bool reading) const;

private:
    // The plug-in that writes `format`; throws Error when there is none.
    ImageLoaderPlugin* writerFor(const QString& fileName, const QString& format) const;

    QList<ImageLoaderPlugin*> mPlugins;
};

// Reads an image; any failure gives a null image.
QImage loadImage(const QString& fileName);
// Writes an image in the given format ("png", "jpeg", "tiff", "tga", ...); false on any failure.
bool saveImage(const QImage& image, const QString& fileName, const QString& format, uint32_t quality);

} // namespace QtUniversalImageLoader

} // namespace vx
