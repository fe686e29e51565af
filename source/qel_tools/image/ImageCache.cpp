#include "qel_tools/image/ImageCache.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/ImageLoader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

namespace vx {

ImageCache::ImageCache()
    : mImages(kMaxCostMiB)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The first use may come from the packing job's pool thread; the cache belongs to the
        // application's thread like every other long-lived object.
        if (thread() != app->thread())
            moveToThread(app->thread());
        // The application class lives in a library above this one, so it is found by its class name,
        // and its activation is seen as the event on which it emits activate(). The filter is
        // installed from the application's thread, where the filter list lives; the check runs in the
        // GUI thread and takes the lock itself.
        if (app->inherits("vx::GApplication"))
            QMetaObject::invokeMethod(
                app, [this, app] { app->installEventFilter(this); }, Qt::AutoConnection);
    }
    QImageReader::setAllocationLimit(kMaxCostMiB);
}

ImageCache::~ImageCache() = default;

bool ImageCache::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ApplicationActivate && watched == QCoreApplication::instance())
        validateCache();
    return false;
}

ImageCache* ImageCache::instance()
{
    static ImageCache cache;
    return &cache;
}

int ImageCache::cost(const QImage& image)
{
    return int(image.sizeInBytes() / (1024 * 1024));
}

ImageCache::MetaData ImageCache::fileMetaData(const QString& path)
{
    const QFileInfo info(path);
    MetaData metaData;
    if (info.exists()) {
        metaData.fileSize = info.size();
        metaData.lastModified = info.fileTime(QFileDevice::FileModificationTime);
    }
    return metaData;
}

void ImageCache::insertLocked(const QString& path, QImage* image, const MetaData& metaData)
{
    mMetaData.insert(path, metaData);
    // QCache deletes an image whose cost exceeds the limit at once; its record stays.
    mImages.insert(path, image, cost(*image));
}

void ImageCache::addToCache(const QString& path, QImage* image)
{
    if (!image)
        image = new QImage();
    MetaData metaData = fileMetaData(path);
    metaData.size = image->size();
    std::unique_lock<std::mutex> lock(mMutex);
    insertLocked(path, image, metaData);
}

QImage ImageCache::fetch(const QString& path, const QtUniversalImageLoader::ReadOptions& options)
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        if (const QImage* hit = mImages.object(path))
            return *hit;
        if (!mLoading.contains(path))
            break;
        // The decode waited for is someone else's, with a stop of its own: this caller's stop is
        // heard while it runs.
        if (!options.abortCheck) {
            mLoadFinished.wait(lock);
            continue;
        }
        mLoadFinished.wait_for(lock, std::chrono::milliseconds(20));
        if (options.abortCheck->shouldAbort() != 0)
            throw AbortedError();
    }
    throwIfAborted(options.abortCheck);
    mLoading.insert(path);
    lock.unlock();

    // The file's record is taken before the read: a file rewritten while it is decoded then looks
    // changed at the next validation, instead of the old pixels passing for the new file.
    MetaData metaData;
    QImage image;
    try {
        metaData = fileMetaData(path);
        try {
            image = QtUniversalImageLoader::ImageLoader::instance()->read(path, options);
        } catch (const AbortedError&) {
            throw; // not the file's fault: nothing is recorded
        } catch (const QtUniversalImageLoader::DrawingTimeSpent&) {
            throw; // the run's, not the file's
        } catch (const Error& error) {
            metaData.failure = error.toString();
        } catch (const std::bad_alloc&) {
            metaData.failure = TerminalText::shownName(path) + QStringLiteral(": ") + OutOfMemoryError::mOutOfMemory;
        } catch (const std::exception& error) {
            metaData.failure = TerminalText::shownName(path) + QStringLiteral(": ")
                               + QString::fromLocal8Bit(error.what());
        }
        if (image.isNull() && metaData.failure.isEmpty())
            metaData.failure = TerminalText::shownName(path) + QStringLiteral(": cannot be read as an image");
    } catch (...) {
        lock.lock();
        mLoading.remove(path);
        mLoadFinished.notify_all();
        throw;
    }
    metaData.size = image.size();

    lock.lock();
    insertLocked(path, new QImage(image), metaData);
    mLoading.remove(path);
    mLoadFinished.notify_all();
    return image;
}

QImage ImageCache::loadImage(const QString& path)
{
    return instance()->fetch(path);
}

QImage ImageCache::loadImage(const QString& path, const QtUniversalImageLoader::ReadOptions& options)
{
    return instance()->fetch(path, options);
}

std::optional<QImage> ImageCache::cachedImage(const QString& path)
{
    ImageCache* cache = instance();
    std::unique_lock<std::mutex> lock(cache->mMutex);
    if (const QImage* hit = cache->mImages.object(path))
        return *hit;
    return std::nullopt;
}

QSize ImageCache::imageSize(const QString& path)
{
    return imageSize(path, nullptr);
}

QSize ImageCache::imageSize(const QString& path, const IAbortCheck* stop)
{
    ImageCache* cache = instance();
    QSize size;
    bool known = false;
    {
        std::unique_lock<std::mutex> lock(cache->mMutex);
        const auto it = cache->mMetaData.constFind(path);
        if (it != cache->mMetaData.constEnd()) {
            size = it->size;
            known = true;
        }
    }
    if (!known) {
        QtUniversalImageLoader::ReadOptions options;
        options.abortCheck = stop;
        size = cache->fetch(path, options).size();
    }
    if (size.width() == 0 && size.height() == 0) {
        const QString cause = failure(path);
        throw Error(QStringLiteral("Failed to read image data from ") + TerminalText::shownName(path)
                    + (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QLatin1Char(')')));
    }
    return size;
}

QString ImageCache::failure(const QString& path)
{
    ImageCache* cache = instance();
    std::unique_lock<std::mutex> lock(cache->mMutex);
    return cache->mMetaData.value(path).failure;
}

std::optional<ImageCache::MetaData> ImageCache::record(const QString& path)
{
    ImageCache* cache = instance();
    std::unique_lock<std::mutex> lock(cache->mMutex);
    const auto it = cache->mMetaData.constFind(path);
    if (it == cache->mMetaData.constEnd())
        return std::nullopt;
    return *it;
}

int ImageCache::loadImages(const QStringList& paths, const IAbortCheck* stop)
{
    ImageCache* cache = instance();
    int available = 0;
    QSet<QString> seen;
    QStringList toLoad;
    {
        std::unique_lock<std::mutex> lock(cache->mMutex);
        for (const QString& path : paths) {
            if (cache->mImages.contains(path) || seen.contains(path)) {
                ++available;
                continue;
            }
            seen.insert(path);
            toLoad.append(path);
        }
    }
    // Through the image loader, so that formats only its plug-ins read (PSD) are not cached as
    // unreadable for the rest of the session.
    QtUniversalImageLoader::ReadOptions options;
    options.abortCheck = stop;
    for (const QString& path : toLoad) {
        if (!cache->fetch(path, options).isNull())
            ++available;
    }
    return available;
}

void ImageCache::decodeSideBySide(const QStringList& paths, const QtUniversalImageLoader::ReadOptions& options,
                                  int atOnce)
{
    ImageCache* cache = instance();
    QStringList wanted;
    {
        QSet<QString> seen;
        std::unique_lock<std::mutex> lock(cache->mMutex);
        for (const QString& path : paths) {
            if (!cache->mMetaData.contains(path) && !seen.contains(path)) {
                seen.insert(path);
                wanted.append(path);
            }
        }
    }
    // What the decoding threads share; the pool's threads hold it until they have said they are done.
    struct Shared
    {
        QStringList paths;
        QtUniversalImageLoader::ReadOptions options;
        std::atomic<int> next{0};
        std::atomic<bool> ended{false};
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
        std::exception_ptr error;

        void decode(ImageCache* cache)
        {
            for (int i = 0; !ended.load() && (i = next.fetch_add(1)) < paths.size();) {
                try {
                    const QtUniversalImageLoader::SideBySideDecode memory(options.abortCheck);
                    cache->fetch(paths.at(i), options);
                } catch (...) {
                    // Only a stop and the run's drawing time end a decode here; a file's failure is
                    // recorded.
                    std::unique_lock<std::mutex> lock(mutex);
                    if (!error)
                        error = std::current_exception();
                    ended.store(true);
                }
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->paths = wanted;
    shared->options = options;
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 1; i < std::min<qsizetype>(atOnce, wanted.size()); ++i) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            ++shared->running;
        }
        // Only threads free now: queued behind other work, a helper would come when the work is done.
        const bool started = pool->tryStart([shared, cache] {
            shared->decode(cache);
            std::unique_lock<std::mutex> lock(shared->mutex);
            --shared->running;
            shared->done.notify_all();
        });
        if (!started) {
            std::unique_lock<std::mutex> lock(shared->mutex);
            --shared->running;
            break;
        }
    }
    shared->decode(cache);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->done.wait(lock, [&shared] { return shared->running == 0; });
    if (shared->error)
        std::rethrow_exception(shared->error);
}

QStringList ImageCache::supportedFileExtensions()
{
    QStringList extensions;
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray& format : formats)
        extensions.append(QString::fromLatin1(format));
    // The loader's own readers (PSD, TGA, WebP) come after Qt's formats, so that texture drops and
    // searches take every file the cache can decode.
    const QList<QtUniversalImageLoader::ImageLoaderPlugin*> plugins =
        QtUniversalImageLoader::ImageLoader::instance()->registeredPlugins();
    for (const QtUniversalImageLoader::ImageLoaderPlugin* plugin : plugins) {
        if (!plugin->readingSupported())
            continue;
        const QStringList own = plugin->supportedExtensions();
        for (const QString& extension : own) {
            if (!extensions.contains(extension))
                extensions.append(extension);
        }
    }
    return extensions;
}

void ImageCache::clear()
{
    ImageCache* cache = instance();
    std::unique_lock<std::mutex> lock(cache->mMutex);
    cache->mImages.clear();
    cache->mMetaData.clear();
}

void ImageCache::validateCache()
{
    QHash<QString, MetaData> recorded;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        recorded = mMetaData;
    }
    dropChanged(recorded);
}

void ImageCache::validateImages(const QStringList& paths)
{
    QHash<QString, MetaData> recorded;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (const QString& path : paths) {
            const auto it = mMetaData.constFind(path);
            if (it != mMetaData.constEnd())
                recorded.insert(path, *it);
        }
    }
    dropChanged(recorded);
}

void ImageCache::dropChanged(const QHash<QString, MetaData>& recorded)
{
    // The files are looked at without the lock; a record replaced meanwhile by a fresh decode is kept.
    QStringList changed;
    for (auto it = recorded.constBegin(); it != recorded.constEnd(); ++it) {
        const QFileInfo info(it.key());
        if (!info.exists() || info.size() != it->fileSize
            || info.fileTime(QFileDevice::FileModificationTime) != it->lastModified)
            changed.append(it.key());
    }
    int removed = 0;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (const QString& path : changed) {
            const auto current = mMetaData.constFind(path);
            const MetaData old = recorded.value(path);
            if (current == mMetaData.cend() || current->fileSize != old.fileSize
                || current->lastModified != old.lastModified || current->size != old.size)
                continue;
            mImages.remove(path);
            mMetaData.erase(current);
            ++removed;
        }
    }
    if (removed > 0)
        emit imagesChangedOnDisk();
}

} // namespace vx
