#include "qel_tools/image/PngEncoder.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QSysInfo>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

const bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// What libpng's callbacks share with the encode: the bytes so far and libpng's last complaint.
struct PngOutput
{
    QByteArray* bytes = nullptr;
    char message[160] = {};
};

void appendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        output->bytes->append(reinterpret_cast<const char*>(data), qsizetype(length));
    } catch (...) {
        appended = false;
    }
    if (!appended)
        png_error(png, "out of memory");
}

void flushNothing(png_structp) { }

// libpng's own handlers print to the standard error; here a failure becomes the encode's Error and a
// warning (about nothing the caller could mend) is dropped.
[[noreturn]] void keepError(png_structp png, png_const_charp message)
{
    auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
    qstrncpy(output->message, message, sizeof output->message);
    png_longjmp(png, 1);
}

void dropWarning(png_structp, png_const_charp) { }

// The pixels as libpng is given them and the transformations that turn each row of them into the
// file's row.
struct Layout
{
    QImage image;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    // A fourth channel that is not written (RGB32, RGBX64), after the colour in memory or before it.
    bool filler = false;
    bool fillerBefore = false;
    // Channels in memory as B, G, R(, A) or A, R, G, B.
    bool bgr = false;
    bool alphaFirst = false;
    // 16-bit channels in the machine's order, PNG's being big-endian.
    bool swapBytes = false;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
};

Layout layoutFor(const QImage& image)
{
    Layout layout;
    layout.image = image;
    switch (image.format()) {
    case QImage::Format_RGB32:
        layout.filler = true;
        layout.fillerBefore = !kLittleEndian;
        layout.bgr = kLittleEndian;
        return layout;
    case QImage::Format_ARGB32:
        layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        layout.bgr = kLittleEndian;
        layout.alphaFirst = !kLittleEndian;
        return layout;
    case QImage::Format_Grayscale8:
        layout.colorType = PNG_COLOR_TYPE_GRAY;
        return layout;
    case QImage::Format_Grayscale16:
        layout.colorType = PNG_COLOR_TYPE_GRAY;
        layout.bitDepth = 16;
        layout.swapBytes = kLittleEndian;
        return layout;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        // Halfwords in the order R, G, B, A whatever the machine.
        layout.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        layout.colorType = image.hasAlphaChannel() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        layout.bitDepth = 16;
        layout.filler = !image.hasAlphaChannel();
        layout.swapBytes = kLittleEndian;
        return layout;
    case QImage::Format_Indexed8:
        if (image.colorCount() > 0)
            break;
        [[fallthrough]];
    default:
        return layoutFor(image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    }

    // A palette with an entry for every index used, so that no decoder meets an index past its end.
    layout.colorType = PNG_COLOR_TYPE_PALETTE;
    int used = image.colorCount();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            used = std::max(used, int(line[x]) + 1);
    }
    int opaqueFrom = 0;
    for (int i = 0; i < used; ++i) {
        const QRgb color = i < image.colorCount() ? image.color(i) : qRgb(0, 0, 0);
        layout.palette.push_back(png_color{png_byte(qRed(color)), png_byte(qGreen(color)), png_byte(qBlue(color))});
        layout.paletteAlpha.push_back(png_byte(qAlpha(color)));
        if (qAlpha(color) != 255)
            opaqueFrom = i + 1;
    }
    // tRNS holds the alphas up to the last colour that is not opaque.
    layout.paletteAlpha.resize(size_t(opaqueFrom));
    return layout;
}

enum class Outcome
{
    Done,
    Stopped,
    Failed
};

// Every call into libpng of an encode: libpng ends a failure with a long jump back to the start of this
// frame, so nothing here holds an object with a destructor.
Outcome writeRows(png_structp png, png_infop info, const Layout& layout, const IAbortCheck* abortCheck,
                  const EncodeProgress& progress)
{
    if (setjmp(png_jmpbuf(png)))
        return Outcome::Failed;
    const QImage& image = layout.image;
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), layout.bitDepth, layout.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.paletteAlpha.empty())
        png_set_tRNS(png, info, layout.paletteAlpha.data(), int(layout.paletteAlpha.size()), nullptr);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    if (layout.filler)
        png_set_filler(png, 0, layout.fillerBefore ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    if (layout.bgr)
        png_set_bgr(png);
    if (layout.alphaFirst)
        png_set_swap_alpha(png);
    if (layout.swapBytes)
        png_set_swap(png);
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        if (abortCheck && abortCheck->shouldAbort() != 0)
            return Outcome::Stopped;
        png_write_row(png, image.constScanLine(y));
        if (progress)
            progress(double(y + 1) / double(height));
    }
    png_write_end(png, info);
    return Outcome::Done;
}

// Frees libpng's state whichever way the encode ends.
class PngWriteState
{
public:
    explicit PngWriteState(PngOutput* output)
        : mPng(png_create_write_struct(PNG_LIBPNG_VER_STRING, output, keepError, dropWarning))
        , mInfo(mPng ? png_create_info_struct(mPng) : nullptr)
    {
    }
    ~PngWriteState() { png_destroy_write_struct(&mPng, &mInfo); }
    PngWriteState(const PngWriteState&) = delete;
    PngWriteState& operator=(const PngWriteState&) = delete;

    png_structp png() const { return mPng; }
    png_infop info() const { return mInfo; }

private:
    png_structp mPng;
    png_infop mInfo;
};

} // namespace

QByteArray encodePng(const QImage& image, const QString& fileName, const IAbortCheck* abortCheck,
                     const EncodeProgress& progress)
{
    checkBeforeEncode(image, fileName, abortCheck);
    const Layout layout = layoutFor(image);
    if (layout.image.isNull())
        throw OutOfMemoryError();
    QByteArray bytes;
    PngOutput output;
    output.bytes = &bytes;
    PngWriteState state(&output);
    if (!state.info())
        throw OutOfMemoryError();
    png_set_write_fn(state.png(), &output, appendBytes, flushNothing);
    switch (writeRows(state.png(), state.info(), layout, abortCheck, progress)) {
    case Outcome::Stopped:
        throw AbortedError();
    case Outcome::Failed:
        throw encodeFailure(fileName, output.message);
    case Outcome::Done:
        break;
    }
    return bytes;
}

} // namespace QtUniversalImageLoader

} // namespace vx
