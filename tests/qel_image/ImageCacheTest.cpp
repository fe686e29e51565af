/*
 * Tests the process-wide image cache with a decoder plug-in of the tests' own, so that a test can
 * ask how often a path was really decoded. Cache and loader are singletons, so the fixture empties
 * the cache and registers the plug-in before each test and undoes both afterwards. A test writes
 * small text files, loads them through the cache and compares image, size and read count. The
 * cache answers from its records until validateCache() compares them with the disk or clear()
 * drops them. The concurrent tests mix these calls on several threads, one of them while the files
 * are being rewritten.
 */
#include "ImageTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/ImageLoader.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

// Reads files of the made-up type ".vxcount": a text "width height colour" becomes an image of that
// size and colour. Counts its reads per path and takes its time, so that concurrent callers overlap.
class CountingPlugin : public ImageLoaderPlugin
{
public:
    explicit CountingPlugin(ImageLoader* loader)
        : ImageLoaderPlugin(loader, {QStringLiteral("vxcount")}, QStringLiteral("VXCOUNT"))
    {
    }

    // Does nothing, as writingSupported() answers false; the tests write the text files themselves
    // through writeImage().
    void write(const QString&, const QImage&, const QString&, const WriteOptions&) override { }

    // Counts the call before it looks at the file, so a read that throws or yields a null image
    // counts as well.
    QImage read(const QString& fileName, const ReadOptions&, FileDetails& details) override
    {
        {
            // Held for the counter only. Sleeping and decoding run outside the lock; otherwise the
            // plug-in itself would put concurrent reads in a row and the tests would no longer see
            // them overlap.
            std::lock_guard<std::mutex> lock(mMutex);
            ++mReads[fileName];
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const QList<QByteArray> fields = imagetest::fileBytes(fileName).split(' ');
        // A file caught just after writeImage() truncated it is empty and splits into one field,
        // so it ends here.
        if (fields.size() != 3)
            throw Error(fileName + QStringLiteral(": not a test image"));
        // Fields that are no numbers become 0, and a QImage of size 0 x 0 is null, so such text
        // gives a null image instead of an Error.
        QImage image(fields[0].toInt(), fields[1].toInt(), QImage::Format_ARGB32);
        if (image.sizeInBytes() < (64 << 20)) // a huge image stays untouched, so it costs no memory
            image.fill(QRgb(fields[2].toUInt()));
        details.fileFormat = QStringLiteral("vxcount");
        return image;
    }

    bool readingSupported() const override { return true; }
    bool writingSupported() const override { return false; }
    QMap<QString, QString> description() const override { return {}; }

    // Answers for exactly the spelling the loader passed to read(), and 0 for a path that was
    // never read.
    int reads(const QString& fileName)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReads.value(fileName);
    }

private:
    // Guards mReads, which read() changes from several threads at once.
    std::mutex mMutex;
    QHash<QString, int> mReads;
};

// Gives each test its own temporary folder, so names such as a.vxcount can be used again without
// meeting a record of an earlier test.
class ImageCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here skips the test body, but TearDown() still runs.
        ASSERT_TRUE(mDir.isValid());
        ImageCache::clear();
        mPlugin = new CountingPlugin(ImageLoader::instance());
        ImageLoader::instance()->registerPlugin(mPlugin);
    }

    void TearDown() override
    {
        delete mPlugin; // unregisters itself
        ImageCache::clear();
    }

    QString path(const QString& name) const { return mDir.filePath(name); }

    // A test image file; the text's length changes with the size and colour.
    QString writeImage(const QString& name, int width, int height, QRgb color)
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The destructor of out flushes and closes it on return, so the caller finds the whole
        // text on disk.
        out.write(QByteArray::number(width) + ' ' + QByteArray::number(height) + ' ' + QByteArray::number(color));
        return file;
    }

    QTemporaryDir mDir;
    // Stays null when SetUp() stops at its check; TearDown() may delete it even then, since
    // deleting null does nothing.
    CountingPlugin* mPlugin = nullptr;
};

TEST_F(ImageCacheTest, DecodesAPathOnceAndADifferentSpellingAgain)
{
    const QString file = writeImage(QStringLiteral("a.vxcount"), 3, 2, 0xff112233);
    const QImage first = ImageCache::loadImage(file);
    const QImage second = ImageCache::loadImage(file);
    EXPECT_EQ(first.size(), QSize(3, 2));
    EXPECT_EQ(second.pixel(0, 0), 0xff112233u);
    EXPECT_EQ(second.constBits(), first.constBits()); // shared, not copied
    EXPECT_EQ(mPlugin->reads(file), 1);
    // The size comes from the record of the decoded image: the read count stays at 1.
    EXPECT_EQ(ImageCache::imageSize(file), QSize(3, 2));
    EXPECT_EQ(mPlugin->reads(file), 1);

    // Names the same file, but the cache goes by the text of the path and decodes it once more.
    // The plug-in counts by spelling too, so the 1 below belongs to this spelling alone.
    const QString otherSpelling = mDir.path() + QStringLiteral("/./a.vxcount");
    EXPECT_EQ(ImageCache::loadImage(otherSpelling).size(), QSize(3, 2));
    EXPECT_EQ(mPlugin->reads(otherSpelling), 1);
}

TEST_F(ImageCacheTest, ValidationDropsChangedFilesAndSignalsOnce)
{
    const QString a = writeImage(QStringLiteral("a.vxcount"), 3, 2, 0xff000001);
    const QString b = writeImage(QStringLiteral("b.vxcount"), 4, 4, 0xff000002);
    const QString c = writeImage(QStringLiteral("c.vxcount"), 5, 5, 0xff000003);
    for (const QString& file : {a, b, c})
        ImageCache::loadImage(file);

    // The spy counts over the whole test, so the expected values are running totals: 0, 1, 1, 2,
    // 3.
    QSignalSpy spy(ImageCache::instance(), &ImageCache::imagesChangedOnDisk);
    ImageCache::instance()->validateCache();
    EXPECT_EQ(spy.count(), 0);

    // The text grows from "3 2 ..." to "30 20 ...", two bytes more, so the change shows in the
    // file's length even if its time stays the same.
    writeImage(QStringLiteral("a.vxcount"), 30, 20, 0xff000001); // another size on disk
    QFile touched(b);
    // ReadWrite does not truncate, so b keeps its content and only its time moves. An hour back
    // must count as a change just like a newer time.
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    // Changed without validation: the cache still answers with what it read.
    EXPECT_EQ(ImageCache::loadImage(a).size(), QSize(3, 2));

    ImageCache::instance()->validateCache();
    // Two files were dropped, a and b, yet the signal came once for the whole validation.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(ImageCache::loadImage(a).size(), QSize(30, 20));
    EXPECT_EQ(ImageCache::imageSize(b), QSize(4, 4));
    // The size asked for above needed a second decode, because the validation had dropped b; c was
    // left alone and still stands at one read.
    EXPECT_EQ(mPlugin->reads(b), 2);
    EXPECT_EQ(mPlugin->reads(c), 1);

    // Both changed files were read again above, so the records match the disk and nothing is
    // dropped.
    ImageCache::instance()->validateCache();
    EXPECT_EQ(spy.count(), 1);

    // A file that has gone is dropped on every validation after it was asked for again.
    ASSERT_TRUE(QFile::remove(c));
    ImageCache::instance()->validateCache();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(ImageCache::loadImage(c).isNull());
    ImageCache::instance()->validateCache();
    EXPECT_EQ(spy.count(), 3);
}

// imageSize() reports a failure by throwing, whereas loadImage() returns a null image for the same
// path. The second call must throw the same text again and not answer with an empty size.
TEST_F(ImageCacheTest, SizeOfAnUnreadableFileThrowsEveryTime)
{
    const QString missing = path(QStringLiteral("missing.png"));
    // The pattern holds %1 twice, and one arg() call fills in both places.
    const QString expected =
        QStringLiteral("Failed to read image data from %1 (Failed to open file: %1: No such file or directory)")
            .arg(missing);
    EXPECT_EQ(imagetest::errorText([&] { ImageCache::imageSize(missing); }), expected);
    EXPECT_EQ(imagetest::errorText([&] { ImageCache::imageSize(missing); }), expected);
    EXPECT_TRUE(ImageCache::loadImage(missing).isNull());

    const QString broken = path(QStringLiteral("broken.vxcount"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Three words, so the plug-in's check for three fields passes; each turns into 0 and the image
    // comes out null. The failure is thus found from the empty result, not from the plug-in's
    // Error.
    out.write("not an image");
    // The text may still sit in the QFile's buffer, so it has to be closed before the cache reads
    // the path.
    out.close();
    EXPECT_TRUE(imagetest::errorText([&] {
                    ImageCache::imageSize(broken);
                }).startsWith(QStringLiteral("Failed to read image data from ") + broken));
    EXPECT_EQ(mPlugin->reads(broken), 1);
}

TEST_F(ImageCacheTest, BulkLoadCountsAvailablePaths)
{
    const QString good = writeImage(QStringLiteral("good.vxcount"), 2, 2, 0xff0000ff);
    const QString missing = path(QStringLiteral("missing.vxcount"));
    // The result counts list entries, not files: one file listed twice gives 2 from a single read.
    EXPECT_EQ(ImageCache::loadImages({good, good}), 2);
    EXPECT_EQ(mPlugin->reads(good), 1);
    // Without this the next calls would find good in the cache and not load it.
    ImageCache::clear();
    // The first entry fails and is not counted; the second finds that failure already recorded and
    // counts as available, hence 1.
    EXPECT_EQ(ImageCache::loadImages({missing, missing}), 1);
    EXPECT_EQ(ImageCache::loadImages({good, missing}), 1 + 1); // good loads, missing is cached by now
    EXPECT_EQ(ImageCache::loadImages({}), 0);
}

// Decoded side by side, each file is read once and recorded as a decode one at a time records it.
TEST_F(ImageCacheTest, DecodesSideBySideEachFileOnceWithItsRecord)
{
    QStringList paths;
    for (int i = 0; i < 24; ++i)
        paths.append(writeImage(QStringLiteral("%1.vxcount").arg(i), 2 + i, 2, 0xff0000ff));
    const QString missing = path(QStringLiteral("missing.vxcount"));
    // Each path stands in the list twice, 24 places apart, so a repeated path must join or find
    // the first decode instead of starting another.
    ImageCache::decodeSideBySide(paths + paths + QStringList{missing}, ReadOptions(), 4);
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(mPlugin->reads(paths.at(i)), 1);
        ASSERT_TRUE(ImageCache::cachedImage(paths.at(i)).has_value());
        EXPECT_EQ(ImageCache::cachedImage(paths.at(i))->size(), QSize(2 + i, 2));
    }
    // A failed decode leaves its cause in the record, in place of an image.
    EXPECT_FALSE(ImageCache::failure(missing).isEmpty());
    // Recorded files are not read again.
    ImageCache::decodeSideBySide(paths, ReadOptions(), 4);
    EXPECT_EQ(mPlugin->reads(paths.constFirst()), 1);
}

// Decodes side by side hold their budget of pixels together: one that does not fit beside the others
// waits for them (and a stop ends its wait), one alone always goes ahead.
TEST(SideBySideDecode, ADecodeWaitsForTheBudgetOnlyBesideOthers)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    {
        // The block matters: its end gives the reservation back. Were it still held, the next
        // reserve() would wait for good, having no abort check.
        SideBySideDecode alone(nullptr);
        alone.reserve(2 * kSideBySideDecodeBytes);
    }
    auto first = std::make_unique<SideBySideDecode>(nullptr);
    // Leaves 32 MiB of the budget free: 16 MiB fit beside it, 64 MiB do not.
    first->reserve(kSideBySideDecodeBytes - 32 * kMiB);
    // Always asks to stop. The small reservation still succeeds with it, so the check ends a wait
    // only and does not refuse a decode that fits.
    class Stopped : public IAbortCheck
    {
    public:
        int shouldAbort() const override { return 1; }
    } stopped;
    std::thread([&] {
        SideBySideDecode small(&stopped);
        EXPECT_NO_THROW(small.reserve(16 * kMiB));
        // The small one is still alive here, so 32 - 16 = 16 MiB are left for a request of 64 MiB.
        SideBySideDecode large(&stopped);
        EXPECT_THROW(large.reserve(64 * kMiB), AbortedError);
    }).join();
    std::atomic<bool> reserved{false};
    std::thread waiting([&] {
        SideBySideDecode large(nullptr);
        large.reserve(64 * kMiB);
        reserved = true;
    });
    // May run before or after the thread has asked for its 64 MiB. In either order the thread has
    // to get them, or join() would never return.
    first.reset();
    waiting.join();
    EXPECT_TRUE(reserved);
}

TEST_F(ImageCacheTest, PsdTextureLoadsAfterABulkLoad)
{
    const QString psd = vxtest::fixturePath(QStringLiteral("blender_psd_texture/textures/crate_rgb.psd"));
    ASSERT_TRUE(QFile::exists(psd)) << qPrintable(psd);
    EXPECT_EQ(ImageCache::loadImages({psd}), 1);
    const QImage image = ImageCache::loadImage(psd);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(ImageCache::imageSize(psd), image.size());
    // The qualified name reaches the loader's own function, which serves as the comparison for
    // what the cache returned.
    EXPECT_EQ(image.size(), QtUniversalImageLoader::loadImage(psd).size());
}

TEST_F(ImageCacheTest, OffersQtFormatsFirstThenTheLoadersOwn)
{
    const QStringList extensions = ImageCache::supportedFileExtensions();
    const QList<QByteArray> qt = QImageReader::supportedImageFormats();
    ASSERT_GE(extensions.size(), qt.size());
    for (int i = 0; i < qt.size(); ++i)
        EXPECT_EQ(extensions[i], QString::fromLatin1(qt[i]));
    // The last of these is there because the fixture registered its plug-in with the loader.
    for (const char* own : {"psd", "tga", "webp", "vxcount"})
        EXPECT_TRUE(extensions.contains(QLatin1String(own))) << own;
    // Both Qt and the loader's plug-ins offer png, so the merged list has to drop the repeat.
    EXPECT_EQ(extensions.count(QStringLiteral("png")), 1);
}

TEST(ImageCacheCost, CountsWholeMebibytes)
{
    EXPECT_EQ(ImageCache::cost(QImage(1024, 768, QImage::Format_ARGB32)), 3); // 3 MiB
    EXPECT_EQ(ImageCache::cost(QImage(1024, 384, QImage::Format_ARGB32)), 1); // 1.5 MiB
    // 511 x 511 x 4 = 1,044,484 bytes, just below the 1,048,576 of one MiB. Parts of a MiB are cut
    // off, so the cost is 0.
    EXPECT_EQ(ImageCache::cost(QImage(511, 511, QImage::Format_ARGB32)), 0);
    EXPECT_EQ(ImageCache::cost(QImage()), 0);
}

TEST_F(ImageCacheTest, ImagesAboveTheLimitAreNotKeptButTheirSizeIs)
{
    // 16384 x 16400 pixels of four bytes are 1025 MiB. The text file only describes the image; the
    // plug-in allocates it.
    const QString huge = writeImage(QStringLiteral("huge.vxcount"), 16384, 16400, 0xff000000);
    // Only the dimensions are compared, since the plug-in leaves the pixels of so large an image
    // unset.
    EXPECT_EQ(ImageCache::loadImage(huge).width(), 16384);
    // Answered without another read, while the next loadImage() has to decode again: the size was
    // kept and the image was not.
    EXPECT_EQ(ImageCache::imageSize(huge), QSize(16384, 16400));
    EXPECT_EQ(mPlugin->reads(huge), 1);
    EXPECT_EQ(ImageCache::loadImage(huge).height(), 16400);
    EXPECT_EQ(mPlugin->reads(huge), 2);
}

TEST_F(ImageCacheTest, ConcurrentLoadsDecodeEachFileOnceAndAgree)
{
    const int fileCount = 24;
    QStringList files;
    // Size and colour both follow from i, so an answer that belongs to another file is noticed.
    for (int i = 0; i < fileCount; ++i)
        files.append(writeImage(QStringLiteral("f%1.vxcount").arg(i), 1 + i, 2 + i % 5, 0xff000000u + uint(i)));

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the thread's number: each thread visits the files in an order of its
            // own, the same in every run.
            std::mt19937 random(t);
            QStringList order = files;
            std::shuffle(order.begin(), order.end(), random);
            for (int round = 0; round < 3; ++round) {
                for (const QString& file : order) {
                    const int i = files.indexOf(file);
                    // Threads 0, 3 and 6 ask for sizes and bulk loads only; the other five load
                    // images. Sizes and images are thus requested for the same file at the same
                    // time.
                    const QImage image = (t % 3 == 0) ? QImage() : ImageCache::loadImage(file);
                    const QSize size = ImageCache::imageSize(file);
                    if (size != QSize(1 + i, 2 + i % 5)
                        || (!image.isNull() && image.pixel(0, 0) != 0xff000000u + uint(i)))
                        ++wrong;
                }
                if (t % 3 == 0 && ImageCache::loadImages(order) != fileCount)
                    ++wrong;
                ImageCache::instance()->validateCache(); // nothing changed: drops nothing
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Eight threads went over the files three times, yet one read each is allowed: whoever asks
    // while a file is being decoded must wait for that result.
    for (const QString& file : files)
        EXPECT_EQ(mPlugin->reads(file), 1) << qPrintable(file);
}

TEST_F(ImageCacheTest, ConcurrentRewritesEndWithTheNewestFiles)
{
    const int fileCount = 8;
    QStringList files;
    for (int i = 0; i < fileCount; ++i)
        files.append(writeImage(QStringLiteral("g%1.vxcount").arg(i), 2, 2, 0xff000000));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (unsigned t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 random(100 + t);
            while (!stop) {
                // Of the three fields the height is complete as soon as the second blank is there,
                // so a file read in mid-write may give a wrong colour but not a wrong height.
                const QString& file = files[int(random() % fileCount)];
                const QImage image = ImageCache::loadImage(file);
                // Sizes written below are 2 x 2 up to 2 x 41; a half-written file reads as null.
                if (!image.isNull() && (image.width() != 2 || image.height() < 2 || image.height() > 41))
                    ++wrong;
                // Two separate draws, each true in about a quarter of the rounds, so a round may
                // clear, bulk load, do both or do neither.
                if (random() % 4 == 0)
                    ImageCache::clear();
                if (random() % 4 == 1)
                    ImageCache::loadImages(files);
            }
        });
    }
    // The GUI thread's part: files change on disk and the application becomes active again.
    for (int step = 1; step <= 40; ++step) {
        // Forty steps over eight files write each of them five times, with a new height every
        // time.
        writeImage(QStringLiteral("g%1.vxcount").arg(step % fileCount), 2, 1 + step, 0xff000000);
        ImageCache::instance()->validateCache();
    }
    stop = true;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // Writes within one clock tick can leave the same size and time; move every file's time so the
    // final validation sees all of them changed.
    for (const QString& file : files) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
    }
    ImageCache::instance()->validateCache();
    for (int i = 0; i < fileCount; ++i) {
        // The last step that wrote file i, that is the largest step up to 40 with step % 8 == i.
        // For i = 1: 40 - 39 % 8 = 33, so the height is 34; for i = 0 it is step 40 and height 41.
        const int lastStep = 40 - (40 - i) % fileCount;
        EXPECT_EQ(ImageCache::loadImage(files[i]).height(), 1 + lastStep) << i;
    }
}

} // namespace
