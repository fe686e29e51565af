#pragma once

#include "qel_tools/image/ImageLoader.h"

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace vx {

class IAbortCheck;

// The process-wide cache of decoded texture images, keyed by the path exactly as the caller spells
// it, with each file's size and modification time so that images changed on disk can be dropped.
// Holds up to 1 GiB of pixel data (cost in whole MiB; images under 1 MiB cost nothing).
//
// Used at the same time by the GUI thread and by the packing job's pool thread: every operation is
// safe to call from any thread. One mutex guards the cache; files are decoded outside it, and a
// second caller asking for a path that is being decoded waits for that decode instead of repeating it
// (one with a stop ends its wait with AbortedError once the stop answers).
class ImageCache : public QObject
{
    Q_OBJECT

public:
    struct MetaData
    {
        qint64 fileSize = 0;    // 0 for a missing file
        QDateTime lastModified; // invalid for a missing file
        QSize size;             // 0 x 0 for an image that failed to load
        QString failure;        // why it failed to load
    };

    static constexpr int kMaxCostMiB = 1024;

    ImageCache();
    ~ImageCache() override;

    static ImageCache* instance();

    // The decoded image; a null image when the file cannot be read (that result is cached as well).
    static QImage loadImage(const QString& path);
    // As above, a decode this asks for with the options: a run reading a texture the cache dropped
    // draws it again under its stop and its drawing time. Ends with AbortedError once the stop answers
    // and with DrawingTimeSpent once the run's drawing time is spent, leaving no record.
    static QImage loadImage(const QString& path, const QtUniversalImageLoader::ReadOptions& options);
    // The image the cache holds for path (a null image when its decode failed), or nothing when it
    // holds none; never reads the file, so the GUI thread may ask.
    static std::optional<QImage> cachedImage(const QString& path);
    // The pixel size, from the record of an earlier decode when there is one.
    // Throws Error "Failed to read image data from <path> (<failure>)" for an image that cannot be read.
    static QSize imageSize(const QString& path);
    // As above; a decode this asks for ends with AbortedError once `stop` answers, and leaves no
    // record, so the next caller decodes the file again.
    static QSize imageSize(const QString& path, const IAbortCheck* stop);
    // Why the last decode of path gave no image, as the image loader says it (naming the file), or an
    // empty text when it gave one or was not tried.
    static QString failure(const QString& path);
    // The record of path's last decode, or nothing when there is none; never reads the file.
    static std::optional<MetaData> record(const QString& path);
    // Loads every listed path that is not cached yet; returns how many of the paths are available.
    // Once `stop` answers (it may be null), the decode under way ends within moments with
    // AbortedError and leaves no record, and no further one starts.
    static int loadImages(const QStringList& paths, const IAbortCheck* stop = nullptr);
    // Decodes each listed path the cache holds no record of, up to `atOnce` at a time: on the calling
    // thread and on threads of the global pool that are free, each decode as imageSize does it with
    // the options (a failure is recorded). A run that reads many files, drawings above all (each waits
    // for its drawing program), reads them side by side so; their decoded pixels in flight stay within
    // kSideBySideDecodeBytes (SideBySideDecode). Once the options' stop answers, or a drawing finds
    // the run's drawing time spent, no further decode starts, and the first of AbortedError and
    // DrawingTimeSpent is thrown once the decodes under way have ended (a stop ends each within a few
    // milliseconds); neither leaves a record.
    static void decodeSideBySide(const QStringList& paths, const QtUniversalImageLoader::ReadOptions& options,
                                 int atOnce);
    // File extensions of the image files the program can read.
    static QStringList supportedFileExtensions();
    static void clear();

    // Caches the image (taking ownership) with the file's present size and modification time.
    void addToCache(const QString& path, QImage* image);

    // The cost of an image in the cache: its pixel data in whole MiB.
    static int cost(const QImage& image);

    // validateCache for the listed paths alone: a packing run checks the images it is about to read,
    // so that it packs the files as they are when it starts. Emits imagesChangedOnDisk once when it
    // dropped any. Looks at the files, so it belongs on a worker thread.
    void validateImages(const QStringList& paths);

public slots:
    // Drops every image whose file is missing or has another size or modification time than when
    // it was cached, and then emits imagesChangedOnDisk once.
    void validateCache();

signals:
    void imagesChangedOnDisk();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static MetaData fileMetaData(const QString& path);
    QImage fetch(const QString& path,
                 const QtUniversalImageLoader::ReadOptions& options = QtUniversalImageLoader::ReadOptions());
    void insertLocked(const QString& path, QImage* image, const MetaData& metaData);
    // Drops each recorded image whose file no longer matches its record, then signals once.
    void dropChanged(const QHash<QString, MetaData>& recorded);

    // Standard primitives rather than Qt's: thread checkers see every lock and wait through them.
    std::mutex mMutex;
    std::condition_variable mLoadFinished;
    QSet<QString> mLoading; // paths being decoded outside the lock
    QCache<QString, QImage> mImages;
    QHash<QString, MetaData> mMetaData;
};

} // namespace vx
