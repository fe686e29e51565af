#pragma once

#include <QByteArray>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// Where each scan of a JPEG file begins (the first byte after the previous scan's data, so that the
// tables sent for it come with it; the first scan's own SOS marker for the first) and where the data of
// the last ends, in order.
inline std::vector<qsizetype> scanBounds(const QByteArray& bytes)
{
    std::vector<qsizetype> bounds;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype afterScan = -1;
    for (qsizetype at = bytes.indexOf(QByteArray("\xff\xda", 2)); at >= 0;
         at = bytes.indexOf(QByteArray("\xff\xda", 2), at + 2)) {
        bounds.push_back(afterScan < 0 ? at : afterScan);
        qsizetype pos = at + 2 + ((qsizetype(data[at + 2]) << 8) | data[at + 3]);
        while (pos + 1 < bytes.size()
               && !(data[pos] == 0xFF && data[pos + 1] != 0x00 && !(data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7)))
            ++pos;
        afterScan = pos;
    }
    if (afterScan >= 0)
        bounds.push_back(afterScan);
    return bounds;
}

// The file with its scans `first` to `last` (counted from 0, with the tables sent before each) sent
// `repeats` times more right after `last`, as a stranger's file may: libjpeg takes a repeat without a
// warning as long as each coefficient's scans still follow one another (a first scan, Ah 0, may come
// again once the refinements have brought it to bit 0).
inline QByteArray withScansRepeated(const QByteArray& bytes, int first, int last, int repeats)
{
    const std::vector<qsizetype> bounds = scanBounds(bytes);
    if (bytes.isEmpty() || last + 1 >= int(bounds.size()))
        return QByteArray();
    const qsizetype from = bounds[std::size_t(first)];
    const qsizetype to = bounds[std::size_t(last) + 1];
    return bytes.left(to) + bytes.mid(from, to - from).repeated(repeats) + bytes.mid(to);
}

// A picture `side` pixels square of `components` samples (1: grey, 3: colour, each component at full
// resolution), flat at one level or, with `noise`, each sample its own (seeded), written at `quality`
// in the scans `scans` gives (libjpeg's defaults when it is empty). At quality 100, noise makes every
// coefficient large: the costliest picture of its size to decode. Empty when libjpeg fails.
inline QByteArray pictureJpeg(int side, int components, bool noise, int quality,
                              const std::vector<jpeg_scan_info>& scans = {})
{
    unsigned seed = 12345;
    return writtenByLibjpeg(
        side, side, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
        [&](jpeg_compress_struct* info) {
            jpeg_set_quality(info, quality, TRUE);
            for (int c = 0; c < info->num_components; ++c) {
                info->comp_info[c].h_samp_factor = 1;
                info->comp_info[c].v_samp_factor = 1;
            }
            if (!scans.empty()) {
                info->scan_info = scans.data();
                info->num_scans = int(scans.size());
            }
        },
        [](jpeg_compress_struct*) {},
        [&](int, JSAMPLE* samples) {
            for (int i = 0; i < side * components; ++i) {
                seed = seed * 1103515245u + 12345u;
                samples[i] = JSAMPLE(noise ? (seed >> 16) & 0xff : 128);
            }
        });
}

// How libjpeg writes a file again from the coefficients of another, as jpegtran does: in `scans` (its
// defaults when empty), Huffman- or arithmetic-coded, with a restart marker every `restartBlocks` blocks
// (0: none), each block's coefficients first given to `change(block)` (in natural order; may be empty).
struct Rewriting
{
    std::vector<jpeg_scan_info> scans;
    bool arithmetic = false;
    unsigned restartBlocks = 0;
    std::function<void(JCOEF*)> change;
};

// The file written again as `how` says; empty when libjpeg fails on either side.
inline QByteArray rewrittenJpeg(const QByteArray& bytes, const Rewriting& how)
{
    struct Failed
    {
        jpeg_error_mgr errors;
        std::jmp_buf jump;
    };
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    // One error manager for both sides: either's failure jumps back here.
    Failed failed{};
    in.err = out.err = jpeg_std_error(&failed.errors);
    failed.errors.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<Failed*>(common->err)->jump, 1);
    };
    unsigned char* written = nullptr;
    unsigned long size = 0;
    if (setjmp(failed.jump)) {
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
        std::free(written);
        return QByteArray();
    }
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    if (how.change) {
        for (int c = 0; c < in.num_components; ++c) {
            const jpeg_component_info& component = in.comp_info[c];
            for (JDIMENSION row = 0; row < component.height_in_blocks; ++row) {
                JBLOCKARRAY blocks = (*in.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&in), coefficients[c],
                                                                   row, 1, TRUE);
                for (JDIMENSION x = 0; x < component.width_in_blocks; ++x)
                    how.change(blocks[0][x]);
            }
        }
    }
    jpeg_mem_dest(&out, &written, &size);
    jpeg_copy_critical_parameters(&in, &out);
    out.arith_code = how.arithmetic ? TRUE : FALSE;
    out.restart_interval = how.restartBlocks;
    if (!how.scans.empty()) {
        out.scan_info = how.scans.data();
        out.num_scans = int(how.scans.size());
    }
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    const QByteArray result(reinterpret_cast<const char*>(written), qsizetype(size));
    std::free(written);
    return result;
}

// One scan for each coefficient of a grey picture in order, each in full.
inline std::vector<jpeg_scan_info> scanOfEachCoefficient()
{
    std::vector<jpeg_scan_info> scans;
    scans.reserve(DCTSIZE2);
    for (int k = 0; k < DCTSIZE2; ++k)
        scans.push_back({1, {0}, k, k, 0, 0});
    return scans;
}

// A grey picture of one level all over, `side` pixels square, in two progressive scans (its DC
// coefficients, then its AC ones from `firstAc` to 63) with the last scan sent `repeats` times more
// before the end marker: each repeat costs the decoder a pass over every block for the coefficients of
// its band, for 33 bytes of file at 4096 x 4096 pixels. Empty when libjpeg fails.
inline QByteArray repeatedScanJpeg(int side, int repeats, int firstAc = 1)
{
    const std::vector<jpeg_scan_info> dcThenAc = {{1, {0}, 0, 0, 0, 0}, {1, {0}, firstAc, 63, 0, 0}};
    return withScansRepeated(pictureJpeg(side, 1, false, 75, dcThenAc), 1, 1, repeats);
}

} // namespace vxtest
