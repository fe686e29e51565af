/*
 * Routes each read, write and query about an image format to one of a list of plug-ins, chosen by
 * extension or, in recognizes, by content. The list's order matters, as the first plug-in that
 * fits is taken. The loader owns the plug-ins registered with it, and a plug-in that is deleted
 * takes itself off the list. The lock covers only the making and deleting of the shared loader,
 * not the list, so plug-ins must not be registered or removed while other threads use it.
 */
#include "qel_tools/image/ImageLoader.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/PNGLoaderPlugin.h"
#include "qel_tools/image/PSDLoaderPlugin.h"
#include "qel_tools/image/QtFallbackLoaderPlugin.h"
#include "qel_tools/image/TGALoaderPlugin.h"
#include "qel_tools/image/WebpLoaderPlugin.h"

#include <QMutex>

#include <algorithm>

namespace vx {

namespace QtUniversalImageLoader {

// Only remembers the loader; the plug-in is not found by any lookup until registerPlugin has put
// it on the list.
ImageLoaderPlugin::ImageLoaderPlugin(ImageLoader* loader, const QStringList& extensions, const QString& formatName)
    : mLoader(loader)
    , mExtensions(extensions)
    , mFormatName(formatName)
{
}

QByteArray ImageLoaderPlugin::encode(const QImage&, const QString& format, const WriteOptions&, const QString&)
{
    throw Error(QStringLiteral("Format '%1' is only supported for reading.").arg(format));
}

bool ImageLoaderPlugin::recognizes(const QByteArray&) const
{
    return false;
}

ImageLoaderPlugin::~ImageLoaderPlugin()
{
    // Null once the plug-in has been unregistered. Otherwise it must leave the list here, or the
    // loader would later use and delete a dead pointer.
    if (mLoader)
        mLoader->unregisterPlugin(this);
}

ImageLoader::ImageLoader()
{
    // Plug-ins are made with new because the loader's destructor deletes whatever is still
    // registered.
    registerPlugin(new TGALoaderPlugin(this));
    registerPlugin(new PSDLoaderPlugin(this));
    registerPlugin(new PNGLoaderPlugin(this));
    registerPlugin(new WebpLoaderPlugin(this));
    // Last: its extension list leaves out what the plug-ins above already read and write.
    registerPlugin(new QtFallbackLoaderPlugin(this));
}

ImageLoader::~ImageLoader()
{
    // Walks a copy, since each delete removes an entry from mPlugins and would upset a loop over
    // the list itself.
    const QList<ImageLoaderPlugin*> plugins = mPlugins;
    for (ImageLoaderPlugin* plugin : plugins)
        delete plugin; // unregisters itself
}

namespace {

QBasicMutex instanceMutex;
// Read and changed only under instanceMutex.
ImageLoader* theInstance = nullptr;

} // namespace

ImageLoader* ImageLoader::instance(bool destroy)
{
    // The GUI thread (image cache) and the packing thread may both be first; the lock keeps them
    // from building two loaders.
    QMutexLocker lock(&instanceMutex);
    if (destroy) {
        delete theInstance;
        // Cleared so that the next call builds a new loader. Pointers handed out earlier are
        // dangling from here on, so no thread may still be using the old one.
        theInstance = nullptr;
        return nullptr;
    }
    if (!theInstance)
        theInstance = new ImageLoader;
    return theInstance;
}

void ImageLoader::deleteInstance()
{
    instance(true);
}

void ImageLoader::registerPlugin(ImageLoaderPlugin* plugin)
{
    // Set again here, so that a plug-in built with another loader or with null unregisters from
    // the list it is really on.
    plugin->mLoader = this;
    mPlugins.append(plugin);
}

void ImageLoader::unregisterPlugin(ImageLoaderPlugin* plugin)
{
    // Keeps the plug-in's destructor from coming back here. The plug-in is not deleted, and the
    // loader's destructor no longer reaches it, so the caller has to delete it.
    plugin->mLoader = nullptr;
    mPlugins.removeOne(plugin);
}

ImageLoaderPlugin* ImageLoader::pluginForFileName(const QString& fileName, bool reading, bool writing) const
{
    // Only the name is lowered, so plug-ins must give their extensions in lower case: "A.PNG"
    // matches "png", but nothing would match "PNG".
    const QString lowerName = fileName.toLower();
    ImageLoaderPlugin* firstMatch = nullptr;
    for (ImageLoaderPlugin* plugin : mPlugins) {
        for (const QString& extension : plugin->mExtensions) {
            // The dot is part of the comparison, so "png" matches "a.png" but not "apng".
            if (!lowerName.endsWith(QLatin1Char('.') + extension))
                continue;
            if (!firstMatch)
                firstMatch = plugin;
            bool accepted = true;
            // With both flags set, the plug-in must support both directions; with neither, the
            // first match is accepted as it is.
            if (reading)
                accepted = plugin->readingSupported() && (!writing || plugin->writingSupported());
            else if (writing)
                accepted = plugin->writingSupported();
            if (accepted)
                return plugin;
        }
    }
    return firstMatch;
}

QImage ImageLoader::read(const QString& fileName, const ReadOptions& options, FileDetails* details) const
{
    ImageLoaderPlugin* plugin = pluginForFileName(fileName, true, false);
    if (!plugin)
        throw Error(QStringLiteral("%1: Unknown file type").arg(TerminalText::shownName(fileName)));
    // Still needed after the lookup, which falls back to a plug-in that matches the extension but
    // cannot read.
    if (!plugin->readingSupported())
        throw Error(QStringLiteral("%1: Can't read this file type").arg(TerminalText::shownName(fileName)));
    FileDetails localDetails;
    // A plug-in takes the details by reference, so a caller that wants none is served by a local
    // one.
    return plugin->read(fileName, options, details ? *details : localDetails);
}

ImageLoaderPlugin* ImageLoader::writerFor(const QString& fileName, const QString& format) const
{
    if (fileName.isEmpty())
        throw Error(QStringLiteral("No filename set for writing image data."));
    // The format is dressed up as a bare file name, "png" as ".png", so that it goes through the
    // same lookup as a real one.
    ImageLoaderPlugin* plugin = pluginForFileName(QLatin1Char('.') + format, false, true);
    if (!plugin)
        throw Error(QStringLiteral("Unsupported file format for writing: '%1'").arg(format));
    if (!plugin->writingSupported())
        throw Error(QStringLiteral("Format '%1' is only supported for reading.").arg(format));
    return plugin;
}

void ImageLoader::write(const QString& fileName, const QString& format, const QImage& image,
                        const WriteOptions& options) const
{
    ImageLoaderPlugin* plugin = writerFor(fileName, format);
    try {
        plugin->write(fileName, image, format, options);
    } catch (const Error&) {
        // A writer told to stop fails as on a broken device; the stop is what ended it.
        throwIfAborted(options.abortCheck);
        // Reached only when no stop was asked for; passes on the plug-in's own error unchanged.
        throw;
    }
}

QByteArray ImageLoader::encode(const QString& fileName, const QString& format, const QImage& image,
                               const WriteOptions& options) const
{
    ImageLoaderPlugin* plugin = writerFor(fileName, format);
    QByteArray bytes;
    try {
        bytes = plugin->encode(image, format, options, fileName);
    } catch (const Error&) {
        // As in write, a stop takes precedence over the failure it caused.
        throwIfAborted(options.abortCheck);
        throw;
    }
    return bytes;
}

bool ImageLoader::readingSupported(const QString& extension) const
{
    ImageLoaderPlugin* plugin = pluginForFileName(QLatin1Char('.') + extension, true, false);
    // A plug-in alone is no proof of support, as the lookup also returns one that matches but
    // cannot read.
    return plugin && plugin->readingSupported();
}

bool ImageLoader::writingSupported(const QString& extension) const
{
    ImageLoaderPlugin* plugin = pluginForFileName(QLatin1Char('.') + extension, false, true);
    return plugin && plugin->writingSupported();
}

bool ImageLoader::recognizes(const QByteArray& start) const
{
    return std::any_of(mPlugins.cbegin(), mPlugins.cend(), [&start](const ImageLoaderPlugin* plugin) {
        return plugin->readingSupported() && plugin->recognizes(start);
    });
}

QStringList ImageLoader::supportedExtensions() const
{
    QStringList extensions;
    // Covers plug-ins of either direction; an extension that two of them name appears twice.
    for (const ImageLoaderPlugin* plugin : mPlugins)
        extensions += plugin->mExtensions;
    return extensions;
}

QMap<QString, QString> ImageLoader::supportedFormats(bool reading) const
{
    QMap<QString, QString> formats;
    for (const ImageLoaderPlugin* plugin : mPlugins) {
        if (reading ? !plugin->readingSupported() : !plugin->writingSupported())
            continue;
        const QMap<QString, QString> own = plugin->description();
        // For a key that two plug-ins describe, the later one's text replaces the earlier, the
        // reverse of pluginForFileName, where the earlier plug-in is preferred.
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            formats.insert(it.key(), it.value());
    }
    return formats;
}

QImage loadImage(const QString& fileName)
{
    try {
        return ImageLoader::instance()->read(fileName, ReadOptions());
    } catch (...) {
        // Catches everything, not just Error, so the caller cannot tell a missing file from a
        // damaged one or from lack of memory.
        return QImage();
    }
}

bool saveImage(const QImage& image, const QString& fileName, const QString& format, uint32_t quality)
{
    try {
        // Everything but the quality keeps its default: Qt's PNG writer, no abort check, no
        // progress and no separate output.
        WriteOptions options;
        options.quality = quality;
        ImageLoader::instance()->write(fileName, format, image, options);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace QtUniversalImageLoader

} // namespace vx
