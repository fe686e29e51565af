#pragma once

#include <QByteArray>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace vxtest {

// JPEG files written by libjpeg for the tests and benches of the JPEG reader. Whoever includes this
// links libjpeg.

// The bytes of a picture of `width` x `height` pixels of `components` samples in `space`: `set(info)`
// changes what libjpeg's defaults leave (quality, scans, sampling), `started(info)` writes markers once
// the file has begun, and `fillRow(y, samples)` gives each row. Empty when libjpeg fails.
template <typename Set, typename Started, typename FillRow>
QByteArray writtenByLibjpeg(int width, int height, int components, J_COLOR_SPACE space, Set set, Started started,
                            FillRow fillRow)
{
    struct Failed
    {
        jpeg_error_mgr errors;
        std::jmp_buf jump;
    };
    jpeg_compress_struct info{};
    Failed failed{};
    info.err = jpeg_std_error(&failed.errors);
    failed.errors.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Failed*>(common->err)->jump, 1);
    };
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row(size_t(width) * size_t(components));
    if (setjmp(failed.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return QByteArray();
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    set(&info);
    jpeg_start_compress(&info, TRUE);
    started(&info);
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

// A grey picture of one level all over, `side` pixels square, in two progressive scans (its DC
// coefficients, then all its AC ones) with the last scan sent `repeats` times more before the end
// marker, as a stranger's file may: libjpeg takes each repeat without a warning and goes over every
// block once more, for 33 bytes of file at 4096 x 4096 pixels. Empty when libjpeg fails.
inline QByteArray repeatedScanJpeg(int side, int repeats)
{
    static const jpeg_scan_info kDcThenAc[] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
    const QByteArray bytes = writtenByLibjpeg(
        side, side, 1, JCS_GRAYSCALE,
        [](jpeg_compress_struct* info) {
            info->scan_info = kDcThenAc;
            info->num_scans = 2;
        },
        [](jpeg_compress_struct*) {}, [side](int, JSAMPLE* samples) { std::fill(samples, samples + side, 128); });
    if (bytes.isEmpty())
        return bytes;
    const qsizetype scan = bytes.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = bytes.size() - 2;
    return bytes.left(end) + bytes.mid(scan, end - scan).repeated(repeats) + bytes.mid(end);
}

} // namespace vxtest
