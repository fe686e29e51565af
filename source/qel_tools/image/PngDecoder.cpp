#include "qel_tools/image/PngDecoder.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/ImageFile.h"

#include <QColorSpace>
#include <QList>
#include <QSysInfo>

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

const bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// What libpng's callbacks share with the decode: the bytes, how far they are read, where the chunk
// being read begins, and how a failure came about.
struct PngInput
{
    const QByteArray* bytes = nullptr;
    qsizetype position = 0;
    qsizetype chunkStart = -1;
    // Set once the rows are read and only the chunks after them are left.
    bool readingEnd = false;
    // The file ended before a read could be served, or before the end of the chunk whose header was
    // just read (its type in statedType).
    bool cutShort = false;
    bool chunkPastEnd = false;
    png_uint_32 statedType = 0;
    char message[200] = {};
};

// The end chunk's type, the only chunk that may come without its checksum.
constexpr png_byte kEndType[4] = {'I', 'E', 'N', 'D'};

void readBytes(png_structp png, png_bytep data, size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    const bool header = (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR;
    if (header)
        input->chunkStart = input->position;
    const qsizetype left = input->bytes->size() - input->position;
    if (input->readingEnd && left < 4 && length == 4) {
        // Some writers leave out the checksum of the end chunk, and Qt's reader accepts such files: the
        // end chunk's checksum is the same in every file.
        static const png_byte endChecksum[4] = {0xae, 0x42, 0x60, 0x82};
        std::memcpy(data, endChecksum, sizeof endChecksum);
        input->position = input->bytes->size();
        return;
    }
    if (qsizetype(length) > left) {
        input->cutShort = true;
        png_error(png, "the file ends early");
    }
    std::memcpy(data, input->bytes->constData() + input->position, length);
    input->position += qsizetype(length);
    // libpng takes the memory a chunk states before it reads the chunk: a length past the end of the
    // file is refused here, as the file cut short it is, before gigabytes are asked for.
    if (header && length == 8) {
        const qint64 stated = (qint64(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
        const bool endWithoutChecksum = stated == 0 && std::memcmp(data + 4, kEndType, 4) == 0;
        if (stated + 4 > input->bytes->size() - input->position && !endWithoutChecksum) {
            input->cutShort = true;
            input->chunkPastEnd = true;
            input->statedType = png_uint_32((data[4] << 24) | (data[5] << 16) | (data[6] << 8) | data[7]);
            png_error(png, "the file ends early");
        }
    }
}

// libpng's own handlers print to the standard error; here a failure becomes the decode's Error and a
// warning (about an ancillary chunk it skipped, say) is dropped, as Qt's reader drops it.
[[noreturn]] void keepError(png_structp png, png_const_charp message)
{
    auto* input = static_cast<PngInput*>(png_get_error_ptr(png));
    qstrncpy(input->message, message, sizeof input->message);
    png_longjmp(png, 1);
}

void dropWarning(png_structp, png_const_charp) { }

// A chunk type as the PNG format spells it, other bytes in hexadecimal; empty for none.
QString chunkName(png_uint_32 type)
{
    QString name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xff);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name += QLatin1Char(c);
        else
            name += QStringLiteral("[%1]").arg(uint(uchar(c)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return type == 0 ? QString() : name;
}

// Why a decode failed, in the user's terms: where the file ends, or what libpng found wrong and in the
// chunk beginning where.
QString causeOf(png_structp png, const PngInput& input)
{
    if (input.cutShort) {
        const QString ends =
            QStringLiteral("the PNG data is cut short: the file ends at byte %1").arg(input.bytes->size());
        const png_uint_32 where = png_get_io_state(png) & PNG_IO_MASK_LOC;
        if (input.chunkPastEnd) {
            return ends
                   + QStringLiteral(", inside its %1 chunk that begins at byte %2")
                         .arg(chunkName(input.statedType), QString::number(input.chunkStart));
        }
        if (where == PNG_IO_SIGNATURE)
            return ends + QStringLiteral(", inside its signature");
        if (where == PNG_IO_CHUNK_HDR && input.position < input.bytes->size())
            return ends + QStringLiteral(", inside the header of its next chunk at byte %1").arg(input.position);
        if (where == PNG_IO_CHUNK_HDR || input.chunkStart < 0)
            return ends + QStringLiteral(", where its next chunk should begin");
        return ends
               + QStringLiteral(", inside its %1 chunk that begins at byte %2")
                     .arg(chunkName(png_get_io_chunk_type(png)), QString::number(input.chunkStart));
    }
    const QString message = QString::fromLatin1(input.message);
    if (input.chunkStart < 0)
        return QStringLiteral("the PNG data is damaged: ") + message;
    return QStringLiteral("the PNG data is damaged in the chunk at byte %1: %2")
        .arg(QString::number(input.chunkStart), message);
}

// The image Qt's PNG reader makes of a file of this kind, and the transformations that turn the file's
// rows into its scan lines.
struct Layout
{
    QImage::Format format = QImage::Format_ARGB32;
    // The colour table of a Mono or Indexed8 image, set with setColorCount and setColor as Qt's reader
    // sets it: entries beyond the ones given stay 0.
    int colorCount = 0;
    QList<QPair<int, QRgb>> colors;
    bool invertMono = false;
    bool packing = false;
    bool expand = false;
    bool grayToRgb = false;
    bool swapBytes = false;
    bool bgr = false;
    bool swapAlpha = false;
    // A fourth channel for images without alpha: 8 or 16 bits of ones, after the colour or before it.
    int fillerBits = 0;
    bool fillerBefore = false;
    // Indices past the colour table are read as 0, as Qt's reader does.
    bool clampIndices = false;
};

// Only asks libpng what png_read_info found: nothing here can fail.
Layout layoutOf(png_structp png, png_infop info)
{
    Layout layout;
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool transparentValue = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    png_colorp palette = nullptr;
    int paletteCount = 0;

    if (colorType == PNG_COLOR_TYPE_GRAY) {
        if (bitDepth == 1) {
            layout.format = QImage::Format_Mono;
            layout.invertMono = true;
            layout.colorCount = 2;
            layout.colors = {{1, qRgb(0, 0, 0)}, {0, qRgb(255, 255, 255)}};
            if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColor) && transColor) {
                if (transColor->gray == 0)
                    layout.colors.append({1, qRgba(0, 0, 0, 0)});
                else if (transColor->gray == 1)
                    layout.colors.append({0, qRgba(255, 255, 255, 0)});
            }
        } else if (bitDepth == 16 && !transparentValue) {
            layout.format = QImage::Format_Grayscale16;
            layout.swapBytes = kLittleEndian;
        } else if (bitDepth == 16) {
            layout.format = QImage::Format_RGBA64;
            layout.expand = true;
            layout.grayToRgb = true;
            layout.swapBytes = kLittleEndian;
        } else if (bitDepth == 8 && !transparentValue) {
            layout.format = QImage::Format_Grayscale8;
        } else {
            layout.format = QImage::Format_Indexed8;
            layout.packing = bitDepth < 8;
            const int count = bitDepth < 8 ? 1 << bitDepth : 256;
            layout.colorCount = count;
            for (int i = 0; i < count; ++i) {
                const int c = i * 255 / (count - 1);
                layout.colors.append({i, qRgba(c, c, c, 0xff)});
            }
            if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColor) && transColor
                && transColor->gray < count)
                layout.colors.append({transColor->gray, 0});
        }
        return layout;
    }

    if (colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &paletteCount)
        && paletteCount <= 256) {
        layout.format = bitDepth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
        layout.packing = bitDepth != 1;
        layout.clampIndices = bitDepth != 1;
        layout.colorCount = bitDepth == 1 ? 2 : paletteCount;
        if (!png_get_tRNS(png, info, &transAlpha, &transCount, &transColor) || !transAlpha)
            transCount = 0;
        // A 1-bit image has room for two colours whatever its palette holds.
        const int entries = bitDepth == 1 ? std::min(paletteCount, 2) : paletteCount;
        for (int i = 0; i < entries; ++i) {
            const int alpha = i < transCount ? transAlpha[i] : 0xff;
            layout.colors.append({i, qRgba(palette[i].red, palette[i].green, palette[i].blue, alpha)});
        }
        return layout;
    }

    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    const bool color = (colorType & PNG_COLOR_MASK_COLOR) != 0;
    if (bitDepth == 16) {
        layout.format = alpha || transparentValue ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        layout.fillerBits = alpha || transparentValue ? 0 : 16;
        // Qt's reader leaves a transparent colour of a 16-bit colour image unexpanded and so fills
        // only three of the four channels of each pixel; the colour becomes transparent here instead.
        layout.expand = transparentValue;
        layout.grayToRgb = !color;
        layout.swapBytes = kLittleEndian;
        return layout;
    }
    layout.expand = true;
    layout.grayToRgb = colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    layout.format = alpha || transparentValue ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    layout.fillerBits = alpha || transparentValue ? 0 : 8;
    layout.fillerBefore = !kLittleEndian;
    layout.swapAlpha = !kLittleEndian;
    layout.bgr = kLittleEndian;
    return layout;
}

enum class Outcome
{
    Done,
    Stopped,
    Failed
};

// png_read_info: the chunks up to the image data. libpng ends a failure with a long jump back here.
bool readHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

// Every further call into libpng of a decode: libpng ends a failure with a long jump back to the start
// of this frame, so nothing here holds an object with a destructor.
Outcome readRows(png_structp png, png_infop info, png_infop endInfo, const Layout& layout, uchar* bits,
                 qsizetype bytesPerLine, int height, PngInput* input, const IAbortCheck* abortCheck)
{
    if (setjmp(png_jmpbuf(png)))
        return Outcome::Failed;
    const int passes = png_set_interlace_handling(png);
    if (layout.invertMono)
        png_set_invert_mono(png);
    if (layout.packing)
        png_set_packing(png);
    if (layout.expand)
        png_set_expand(png);
    if (layout.grayToRgb)
        png_set_gray_to_rgb(png);
    if (layout.fillerBits == 16)
        png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
    else if (layout.fillerBits == 8)
        png_set_filler(png, 0xff, layout.fillerBefore ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
    if (layout.swapAlpha)
        png_set_swap_alpha(png);
    if (layout.bgr)
        png_set_bgr(png);
    if (layout.swapBytes)
        png_set_swap(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) > size_t(bytesPerLine))
        png_error(png, "the rows do not fit the image they are read into");
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            if (abortCheck && abortCheck->shouldAbort() != 0)
                return Outcome::Stopped;
            png_read_row(png, bits + y * bytesPerLine, nullptr);
        }
    }
    input->readingEnd = true;
    png_read_end(png, endInfo);
    return Outcome::Done;
}

// Frees libpng's state whichever way the decode ends.
class PngReadState
{
public:
    explicit PngReadState(PngInput* input)
        : mPng(png_create_read_struct(PNG_LIBPNG_VER_STRING, input, keepError, dropWarning))
        , mInfo(mPng ? png_create_info_struct(mPng) : nullptr)
        , mEndInfo(mPng ? png_create_info_struct(mPng) : nullptr)
    {
    }
    ~PngReadState() { png_destroy_read_struct(&mPng, &mInfo, &mEndInfo); }
    PngReadState(const PngReadState&) = delete;
    PngReadState& operator=(const PngReadState&) = delete;

    png_structp png() const { return mPng; }
    png_infop info() const { return mInfo; }
    png_infop endInfo() const { return mEndInfo; }

private:
    png_structp mPng;
    png_infop mInfo;
    png_infop mEndInfo;
};

void addTexts(png_structp png, png_infop info, QList<QPair<QString, QString>>& texts)
{
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) {
        const QString key = QString::fromLatin1(text[i].key);
        const QString value = text[i].itxt_length > 0
                                  ? QString::fromUtf8(text[i].text, qsizetype(text[i].itxt_length))
                                  : QString::fromLatin1(text[i].text, qsizetype(text[i].text_length));
        texts.append({key, value});
    }
}

bool isChromaticity(double x, double y)
{
    return x >= 0.0 && x <= 1.0 && y > 0.0 && y <= 1.0 && x + y <= 1.0;
}

// The colour space the file states, as Qt's reader takes it: an ICC profile first, then the sRGB
// chunk, then the gamma with the chromaticities (or sRGB's primaries). Invalid when it states none.
QColorSpace colorSpaceOf(png_structp png, png_infop info)
{
    QColorSpace space;
    if (png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        png_get_iCCP(png, info, &name, &compression, &profile, &length);
        space = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length)));
        if (space.isValid()) {
            if (space.description().isEmpty())
                space.setDescription(QString::fromLatin1(name));
            return space;
        }
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB)) {
        int intent = -1;
        png_get_sRGB(png, info, &intent);
        if (intent >= 0 && intent <= 3)
            return QColorSpace(QColorSpace::SRgb);
    }
    double gamma = 0.0;
    if (!png_get_valid(png, info, PNG_INFO_gAMA) || !png_get_gAMA(png, info, &gamma) || float(gamma) <= 0.0f)
        return space;
    // The file states the exponent that encoded the samples; the colour space takes the one that
    // decodes them.
    const float decoding = 1.0f / float(gamma);
    double white[2] = {};
    double red[2] = {};
    double green[2] = {};
    double blue[2] = {};
    if (png_get_valid(png, info, PNG_INFO_cHRM)) {
        png_get_cHRM(png, info, &white[0], &white[1], &red[0], &red[1], &green[0], &green[1], &blue[0], &blue[1]);
    }
    if (isChromaticity(white[0], white[1]) && isChromaticity(red[0], red[1]) && isChromaticity(green[0], green[1])
        && isChromaticity(blue[0], blue[1])) {
        return QColorSpace(QPointF(white[0], white[1]), QPointF(red[0], red[1]), QPointF(green[0], green[1]),
                           QPointF(blue[0], blue[1]), QColorSpace::TransferFunction::Gamma, decoding);
    }
    return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, decoding);
}

} // namespace

QImage decodePng(const QByteArray& bytes, const QString& fileName, const QString& failure,
                 const IAbortCheck* abortCheck)
{
    throwIfAborted(abortCheck);
    PngInput input;
    input.bytes = &bytes;
    PngReadState state(&input);
    if (!state.endInfo())
        throw OutOfMemoryError();
    png_structp png = state.png();
    // As Qt's reader: a little more memory for files whose compressed stream claims too small a window.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_set_read_fn(png, &input, readBytes);
    if (!readHeader(png, state.info()))
        throw Error(failure + causeOf(png, input));

    const QSize size(int(png_get_image_width(png, state.info())), int(png_get_image_height(png, state.info())));
    checkDecodedSize(fileName, size, bytes.size());
    const Layout layout = layoutOf(png, state.info());
    QImage image(size, layout.format);
    if (image.isNull()) {
        throw Error(failure
                    + QStringLiteral("not enough memory for an image of %1 x %2 pixels")
                          .arg(QString::number(size.width()), QString::number(size.height())));
    }
    if (layout.colorCount > 0) {
        image.setColorCount(layout.colorCount);
        for (const auto& [index, color] : layout.colors)
            image.setColor(index, color);
    }
    switch (readRows(png, state.info(), state.endInfo(), layout, image.bits(), image.bytesPerLine(), size.height(),
                     &input, abortCheck)) {
    case Outcome::Stopped:
        throw AbortedError();
    case Outcome::Failed:
        throw Error(failure + causeOf(png, input));
    case Outcome::Done:
        break;
    }

    if (layout.clampIndices) {
        const int count = image.colorCount();
        for (int y = 0; y < size.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < size.width(); ++x) {
                if (line[x] >= count)
                    line[x] = 0;
            }
        }
    }
    image.setDotsPerMeterX(int(png_get_x_pixels_per_meter(png, state.info())));
    image.setDotsPerMeterY(int(png_get_y_pixels_per_meter(png, state.info())));
    png_int_32 offsetX = 0;
    png_int_32 offsetY = 0;
    int unit = PNG_OFFSET_PIXEL;
    png_get_oFFs(png, state.info(), &offsetX, &offsetY, &unit);
    if (unit == PNG_OFFSET_PIXEL)
        image.setOffset(QPoint(offsetX, offsetY));
    QList<QPair<QString, QString>> texts;
    addTexts(png, state.info(), texts);
    addTexts(png, state.endInfo(), texts);
    for (const auto& [key, value] : std::as_const(texts))
        image.setText(key, value);
    const QColorSpace space = colorSpaceOf(png, state.info());
    if (space.isValid())
        image.setColorSpace(space);
    return image;
}

} // namespace QtUniversalImageLoader

} // namespace vx
