/*
 * Encodes a QImage as a TIFF file held in memory. encodeTiff brings the pixels into one of three
 * sample layouts, sets the tags and hands libtiff one row after another; libtiff calls back into
 * the read, write, seek and size functions, which share one TiffOutput through the client handle.
 * The error handler keeps its text in that same TiffOutput, and encodeTiff uses it for what it
 * throws. Tags have to be set before the first row, and the bytes are complete only once
 * TiffFile::close has succeeded.
 */
#include "qel_tools/image/TiffEncoder.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// The file libtiff writes, in memory, and its first complaint.
struct TiffOutput
{
    QByteArray bytes;
    // Where the next read or write starts. A seek may put it beyond the end of bytes; only a write
    // makes the array grow.
    qint64 position = 0;
    char message[256] = {};
};

TiffOutput* outputOf(thandle_t handle)
{
    return static_cast<TiffOutput*>(handle);
}

tmsize_t readBytes(thandle_t handle, void* data, tmsize_t size)
{
    TiffOutput* output = outputOf(handle);
    // The position may lie past the end, which would make the difference negative: with 100 bytes
    // and position 120, available becomes 0, nothing is copied and the position stays.
    const qint64 available = std::max<qint64>(0, output->bytes.size() - output->position);
    const qint64 count = std::min<qint64>(available, size);
    if (count > 0)
        std::memcpy(data, output->bytes.constData() + output->position, size_t(count));
    output->position += count;
    return tmsize_t(count);
}

tmsize_t writeBytes(thandle_t handle, void* data, tmsize_t size)
{
    TiffOutput* output = outputOf(handle);
    // Growing the array can throw, and an exception must not travel through libtiff's C code.
    try {
        const qint64 end = output->position + size;
        // A gap left by a seek past the end is filled with zeros: with 8 bytes, position 10 and 4
        // bytes to write, the array grows to 14 and bytes 8 and 9 are zero. A write inside the
        // existing bytes overwrites them and keeps the length.
        if (end > output->bytes.size())
            output->bytes.resize(qsizetype(end), '\0');
        std::memcpy(output->bytes.data() + output->position, data, size_t(size));
        output->position = end;
    } catch (...) {
        return 0; // libtiff takes a short write for a failure
    }
    return size;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    TiffOutput* output = outputOf(handle);
    const qint64 base = whence == SEEK_CUR ? output->position : whence == SEEK_END ? output->bytes.size() : 0;
    // toff_t is unsigned, so the cast turns a wrapped negative offset back into a step backwards.
    output->position = base + qint64(offset);
    return toff_t(output->position);
}

int closeNothing(thandle_t)
{
    // The bytes belong to the TiffOutput, so there is nothing to release; 0 means success.
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return toff_t(outputOf(handle)->bytes.size());
}

int mapNothing(thandle_t, void**, toff_t*)
{
    // 0 says the file cannot be mapped into memory, so libtiff uses readBytes instead.
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) { }

// libtiff's global handlers print to the standard error; this file's errors become the encode's
// Error (the first one says most) and its warnings are dropped.
int keepError(TIFF*, void* data, const char*, const char* format, va_list arguments)
{
    auto* output = static_cast<TiffOutput*>(data);
    if (output->message[0] == '\0')
        std::vsnprintf(output->message, sizeof output->message, format, arguments);
    // A nonzero result stops libtiff from passing the message on to its global handler.
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// An open TIFF in memory, closed without writing when the encode does not end normally.
class TiffFile
{
public:
    // mTiff stays null when the options or the open fail, so the caller must test tiff() before
    // using it. The options are needed only during the open and are freed either way.
    explicit TiffFile(TiffOutput* output)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options)
            return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, keepError, output);
        TIFFOpenOptionsSetWarningHandlerExtR(options, dropWarning, output);
        mTiff = TIFFClientOpenExt("image", "w", output, readBytes, writeBytes, seekTo, closeNothing, sizeOf, mapNothing,
                                  unmapNothing, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile()
    {
        // Null after close, so the handle is not released twice. The cleanup may still call back
        // into the TiffOutput, which therefore has to outlive this object.
        if (mTiff)
            TIFFCleanup(mTiff);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* tiff() const { return mTiff; }
    // Writes what is left and the directory; false on failure.
    bool close()
    {
        // TIFFCleanup returns nothing, so the flush is made separately to learn whether the last
        // writes succeeded. Must be called at most once, on an open file.
        const bool flushed = TIFFFlush(mTiff) == 1;
        TIFFCleanup(mTiff);
        mTiff = nullptr;
        return flushed;
    }

private:
    TIFF* mTiff = nullptr;
};

} // namespace

QByteArray encodeTiff(const QImage& image, const QString& fileName, const IAbortCheck* abortCheck,
                      const EncodeProgress& progress)
{
    checkBeforeEncode(image, fileName, abortCheck);
    TiffOutput output;
    // libtiff's own text, where it gave one, says more than the step that failed.
    const auto failed = [&](const char* step) {
        return encodeFailure(fileName, output.message[0] != '\0' ? output.message : step);
    };
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const bool alpha = !grey && image.hasAlphaChannel();
    // Both target formats lay out their bytes as R, G, B (and A) on every machine, which is the
    // sample order of a contiguous RGB TIFF.
    const QImage pixels = grey ? image : image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (pixels.isNull())
        throw OutOfMemoryError();
    const int samples = grey ? 1 : alpha ? 4 : 3;

    // Declared after output, so it is destroyed first, also when an exception leaves the function.
    TiffFile file(&output);
    TIFF* tiff = file.tiff();
    if (!tiff)
        throw failed("cannot start the file");
    // The first tag that fails ends the chain. The strip size comes last because libtiff works it
    // out from the width, the sample layout and the compression set before it.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width())) == 1
              && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height())) == 1
              && TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8)) == 1
              && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples)) == 1
              && TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) == 1
              && TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1
              && TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1
              && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
    if (ok && alpha) {
        // Photometric RGB accounts for three samples; this declares the fourth as alpha that is
        // not premultiplied.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        ok = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra) == 1;
    }
    // Qt counts dots per metre and the tag dots per centimetre: 3780 becomes 37.8. Unless both
    // directions are known, no resolution is written.
    if (ok && image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        ok = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) == 1
             && TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.dotsPerMeterX() / 100.0)) == 1
             && TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.dotsPerMeterY() / 100.0)) == 1;
    }
    if (!ok)
        throw failed("cannot describe the image");
    // libtiff takes the row to write as writable memory (it encodes it in place for some schemes).
    std::vector<uchar> row(size_t(pixels.width()) * size_t(samples));
    const int height = pixels.height();
    for (int y = 0; y < height; ++y) {
        throwIfAborted(abortCheck);
        // Takes only the samples, without the padding of QImage scan lines: an RGB row 5 pixels
        // wide is 15 bytes out of a 16-byte line.
        std::memcpy(row.data(), pixels.constScanLine(y), row.size());
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            throw failed("cannot write a row");
        if (progress)
            progress(double(y + 1) / double(height));
    }
    if (!file.close())
        throw failed("cannot finish the file");
    return output.bytes;
}

} // namespace QtUniversalImageLoader

} // namespace vx
