// An encode whose abort check answers ends at once with AbortedError and prints nothing, in every
// format the export writes; one whose check never answers gives the same bytes as without a check.
// The PNG, JPEG, TIFF and TGA writers report their progress row by row.
#include "ImageTestSupport.h"

#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/GQImageEnhancements.h"
#include "qel_tools/image/ImageLoader.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vx;

using namespace QtUniversalImageLoader;

namespace {

// Answers "stop" from its `goOn`-th question on and counts the questions asked after that: an
// encoder that ends promptly asks only a few more times before it gives up.
class StopAfter : public IAbortCheck
{
public:
    explicit StopAfter(int goOn)
        : mGoOn(goOn)
    {
    }

    int shouldAbort() const override
    {
        const int asked = ++mAsked;
        return asked > mGoOn ? 1 : 0;
    }

    int askedAfterStop() const { return std::max(0, mAsked.load() - mGoOn - 1); }
    int asked() const { return mAsked.load(); }

private:
    int mGoOn;
    mutable std::atomic<int> mAsked{0};
};

struct Format
{
    const char* format;
    uint32_t quality;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.format << " at " << format.quality;
}

class StoppedEncode : public ::testing::TestWithParam<Format>
{
};

// Noise of a few colours: slow for zlib at its strongest level, so the PNG writer runs long without
// a stop.
QImage noisyImage()
{
    return imagetest::randomImage(1024, 1024, 8, 7).convertToFormat(QImage::Format_RGB32);
}

TEST_P(StoppedEncode, EndsWithTheStopAtItsNextCheck)
{
    const QImage image = noisyImage();
    // Only the first few questions are answered "go on": the header and the first rows.
    StopAfter check(3);
    WriteOptions options;
    options.quality = GetParam().quality;
    options.abortCheck = &check;
    const QString format = QString::fromLatin1(GetParam().format);
    // A stop is no failure of the writer: nothing of it reaches the output.
    const QByteArray printed = imagetest::printedBy([&] {
        EXPECT_THROW(ImageLoader::instance()->encode(QStringLiteral("atlas.") + format, format, image, options),
                     AbortedError);
    });
    EXPECT_EQ(printed, QByteArray()) << GetParam().format;
    EXPECT_GT(check.asked(), 3) << GetParam().format;
    EXPECT_LE(check.askedAfterStop(), 8) << GetParam().format;
}

TEST_P(StoppedEncode, GivesTheSameBytesWhenNoStopComes)
{
    const QImage image = noisyImage().copy(0, 0, 256, 256);
    const QString format = QString::fromLatin1(GetParam().format);
    WriteOptions options;
    options.quality = GetParam().quality;
    const QByteArray plain = ImageLoader::instance()->encode(QStringLiteral("atlas.") + format, format, image, options);
    StopAfter never(1 << 30);
    options.abortCheck = &never;
    EXPECT_EQ(ImageLoader::instance()->encode(QStringLiteral("atlas.") + format, format, image, options), plain);
    EXPECT_GT(never.asked(), 0) << GetParam().format;
}

INSTANTIATE_TEST_SUITE_P(WrittenFormats, StoppedEncode,
                         ::testing::Values(Format{"png", 100}, Format{"jpeg", 90}, Format{"tiff", 100},
                                           Format{"tga", 100}, Format{"webp", 100}, Format{"webp", 101}),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             return std::string(info.param.format) + std::to_string(info.param.quality);
                         });

// The share encoded rises with every row to the whole image; a stopped encode reports none of the rows
// it did not encode.
TEST(EncodeProgress, RisesRowByRowToTheWholeImage)
{
    const QImage image = noisyImage().copy(0, 0, 64, 40);
    for (const char* format : {"png", "jpeg", "tiff", "tga"}) {
        QList<double> shares;
        WriteOptions options;
        options.quality = 90;
        options.progress = [&](double share) { shares.append(share); };
        ImageLoader::instance()->encode(QStringLiteral("atlas"), QString::fromLatin1(format), image, options);
        ASSERT_EQ(shares.size(), image.height()) << format;
        for (int i = 0; i < shares.size(); ++i)
            EXPECT_DOUBLE_EQ(shares.at(i), double(i + 1) / image.height()) << format << " row " << i;

        shares.clear();
        StopAfter check(11);
        options.abortCheck = &check;
        EXPECT_THROW(
            ImageLoader::instance()->encode(QStringLiteral("atlas"), QString::fromLatin1(format), image, options),
            AbortedError);
        EXPECT_FALSE(shares.isEmpty()) << format;
        EXPECT_LT(shares.size(), image.height()) << format;
    }
}

// The extrusion of a large atlas takes a second: a stop at any of its checks ends it there.
TEST(StoppedTransparencyFill, EndsWithTheStopAtItsNextCheck)
{
    QImage image(2048, 2048, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); y += 64)
        image.setPixel(y, y, qRgba(200, 100, 50, 255));
    StopAfter never(1 << 30);
    const QImage filled = GQImageEnhancements::transparencyFill(image, GQImageEnhancements::ARGB8888, 40, &never);
    EXPECT_EQ(filled, GQImageEnhancements::transparencyFill(image, GQImageEnhancements::ARGB8888, 40));
    const int checks = never.asked();
    ASSERT_GT(checks, 16);
    for (const int goOn : {0, checks / 2, checks - 1}) {
        StopAfter check(goOn);
        EXPECT_THROW(GQImageEnhancements::transparencyFill(image, GQImageEnhancements::ARGB8888, 40, &check),
                     AbortedError)
            << goOn;
        EXPECT_EQ(check.askedAfterStop(), 0) << goOn;
    }
}

} // namespace
