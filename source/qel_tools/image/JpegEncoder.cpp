#include "qel_tools/image/JpegEncoder.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// Bytes of compressed data handed to the output at a time.
constexpr size_t kChunk = 64 * 1024;

// libjpeg's error manager, its destination and where a failure jumps back to: the encode's state that
// the library's callbacks reach.
struct JpegState
{
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf failed{};
    char message[JMSG_LENGTH_MAX] = {};
    QByteArray* bytes = nullptr;
    unsigned char buffer[kChunk] = {};
};

JpegState* stateOf(j_common_ptr info)
{
    // The error manager is the state's first member.
    return reinterpret_cast<JpegState*>(info->err);
}

// The library's own handlers print to the standard error and end the process; here a failure becomes
// the encode's Error and its messages are dropped.
[[noreturn]] void keepError(j_common_ptr info)
{
    JpegState* state = stateOf(info);
    (*info->err->format_message)(info, state->message);
    std::longjmp(state->failed, 1);
}

void dropMessage(j_common_ptr) { }

void startOutput(j_compress_ptr info)
{
    JpegState* state = stateOf(reinterpret_cast<j_common_ptr>(info));
    info->dest->next_output_byte = state->buffer;
    info->dest->free_in_buffer = kChunk;
}

// Appends `length` bytes of the buffer to the output; false when memory runs out.
bool append(JpegState* state, size_t length)
{
    try {
        state->bytes->append(reinterpret_cast<const char*>(state->buffer), qsizetype(length));
    } catch (...) {
        return false;
    }
    return true;
}

[[noreturn]] void outOfMemory(JpegState* state)
{
    qstrncpy(state->message, "out of memory", sizeof state->message);
    std::longjmp(state->failed, 1);
}

boolean emptyOutput(j_compress_ptr info)
{
    JpegState* state = stateOf(reinterpret_cast<j_common_ptr>(info));
    if (!append(state, kChunk))
        outOfMemory(state);
    startOutput(info);
    return TRUE;
}

void finishOutput(j_compress_ptr info)
{
    JpegState* state = stateOf(reinterpret_cast<j_common_ptr>(info));
    if (!append(state, kChunk - info->dest->free_in_buffer))
        outOfMemory(state);
}

enum class Outcome
{
    Done,
    Stopped,
    Failed
};

// jpeg_create_compress, which may fail (out of memory) with a long jump back here.
bool create(jpeg_compress_struct* info, JpegState* state)
{
    if (setjmp(state->failed))
        return false;
    jpeg_create_compress(info);
    return true;
}

// Every other call into libjpeg of an encode: libjpeg ends a failure with a long jump back to the start of
// this frame, so nothing here holds an object with a destructor.
Outcome writeRows(jpeg_compress_struct* info, JpegState* state, const QImage& image, J_COLOR_SPACE space,
                  int components, int quality, const IAbortCheck* abortCheck, const EncodeProgress& progress)
{
    if (setjmp(state->failed))
        return Outcome::Failed;
    info->image_width = JDIMENSION(image.width());
    info->image_height = JDIMENSION(image.height());
    info->in_color_space = space;
    info->input_components = components;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        info->density_unit = 1; // dots per inch
        info->X_density = UINT16(std::clamp(qRound(image.dotsPerMeterX() * 0.0254), 1, 65535));
        info->Y_density = UINT16(std::clamp(qRound(image.dotsPerMeterY() * 0.0254), 1, 65535));
    }
    jpeg_start_compress(info, TRUE);
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        if (abortCheck && abortCheck->shouldAbort() != 0)
            return Outcome::Stopped;
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(y));
        jpeg_write_scanlines(info, &row, 1);
        if (progress)
            progress(double(y + 1) / double(height));
    }
    jpeg_finish_compress(info);
    return Outcome::Done;
}

// Frees libjpeg's state whichever way the encode ends.
class JpegCompress
{
public:
    explicit JpegCompress(JpegState* state)
    {
        mInfo.err = jpeg_std_error(&state->errors);
        state->errors.error_exit = keepError;
        state->errors.output_message = dropMessage;
    }
    ~JpegCompress() { jpeg_destroy_compress(&mInfo); }
    JpegCompress(const JpegCompress&) = delete;
    JpegCompress& operator=(const JpegCompress&) = delete;

    jpeg_compress_struct* info() { return &mInfo; }

private:
    jpeg_compress_struct mInfo{};
};

} // namespace

QByteArray encodeJpeg(const QImage& image, int quality, const QString& fileName, const IAbortCheck* abortCheck,
                      const EncodeProgress& progress)
{
    checkBeforeEncode(image, fileName, abortCheck);
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // 32-bit pixels are read as they are, the alpha or padding byte skipped.
    const QImage pixels = grey || image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                              : QImage::Format_RGB32);
    if (pixels.isNull())
        throw OutOfMemoryError();
    const J_COLOR_SPACE space = grey ? JCS_GRAYSCALE : little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

    QByteArray bytes;
    auto state = std::make_unique<JpegState>();
    state->bytes = &bytes;
    JpegCompress compress(state.get());
    if (!create(compress.info(), state.get()))
        throw encodeFailure(fileName, state->message);
    state->destination.init_destination = startOutput;
    state->destination.empty_output_buffer = emptyOutput;
    state->destination.term_destination = finishOutput;
    compress.info()->dest = &state->destination;
    switch (writeRows(compress.info(), state.get(), pixels, space, grey ? 1 : 4, std::clamp(quality, 0, 100),
                      abortCheck, progress)) {
    case Outcome::Stopped:
        throw AbortedError();
    case Outcome::Failed:
        throw encodeFailure(fileName, state->message);
    case Outcome::Done:
        break;
    }
    return bytes;
}

} // namespace QtUniversalImageLoader

} // namespace vx
