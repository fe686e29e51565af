#include "qel_tools/image/JpegDecoder.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/ImageFile.h"

#include <QColorSpace>
#include <QList>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

// After jpeglib.h, whose configuration says which of its messages there are.
#include <jerror.h>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// What libjpeg's callbacks share with the decode: where a failure jumps back to and how it came about.
struct JpegInput
{
    // First, so that the error manager libjpeg hands to the callbacks leads back here.
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    const IAbortCheck* abortCheck = nullptr;
    qsizetype size = 0;
    bool stopped = false;
    // A warning of corrupt or lost data ended the decode; damagedAt is the byte the decoder had read to.
    bool damaged = false;
    qsizetype damagedAt = -1;
    // The scans read so far, how many of them went over each colour component, and how many
    // coefficients of each of its blocks they decoded together.
    int scansCounted = 0;
    int scansOfComponent[MAX_COMPONENTS] = {};
    int coefficientsOfComponent[MAX_COMPONENTS] = {};
    // Bit k of a component: a scan has begun its coefficient k (a first scan, not a refinement).
    quint64 begunOfComponent[MAX_COMPONENTS] = {};
    // The scan that ended the decode as one too many (see kMaxScansOfAComponent), as one that began
    // coefficients again that an earlier scan began, or as one that took a component past
    // kMaxCoefficientsOfAComponent; 0 while none did.
    int scanTooMany = 0;
    int scanBegunAgain = 0;
    int scanTooCostly = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

JpegInput* inputOf(j_common_ptr info)
{
    return reinterpret_cast<JpegInput*>(info->err);
}

// libjpeg's own handler prints to the standard error and ends the process; here a failure becomes the
// decode's Error.
[[noreturn]] void keepError(j_common_ptr info)
{
    JpegInput* input = inputOf(info);
    (*info->err->format_message)(info, input->message);
    std::longjmp(input->failed, 1);
}

// The warnings by which libjpeg says that it skipped, guessed or filled in part of the image: the
// pixels it would go on to give are not the file's.
bool isDamage(const jpeg_decompress_struct& info)
{
    switch (info.err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
        // Bytes between two segments before the first scan hold no picture data: libjpeg passes over
        // them whole, as Qt's reader and djpeg do. Once a scan has begun, they may be what is left of it.
        return info.input_scan_number > 0;
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

// Level -1 is a warning, higher levels are traces; Qt's reader logs the warnings and goes on with the
// guessed pixels. Here damage ends the decode, and other warnings (an unknown JFIF version, say) and
// traces are dropped.
void keepDamage(j_common_ptr info, int level)
{
    const auto* decompress = reinterpret_cast<const jpeg_decompress_struct*>(info);
    if (level >= 0 || !isDamage(*decompress))
        return;
    JpegInput* input = inputOf(info);
    (*info->err->format_message)(info, input->message);
    input->damaged = true;
    const jpeg_source_mgr* source = decompress->src;
    input->damagedAt = source ? input->size - qsizetype(source->bytes_in_buffer) : -1;
    std::longjmp(input->failed, 1);
}

// A progressive file may send a scan it has sent already: libjpeg takes a first scan of a band again
// without a warning once the refinements have brought its coefficients to bit 0 (a sequential file may
// send a component's scan again as well), and goes over every block of the scan's components once more
// for a few bytes of file. No encoder begins a coefficient twice, and a file that does is refused at the
// scan that would. Each scan costs a pass over the blocks of its components, and a visit to each
// coefficient of its band in every block, however few bytes it has. Under Huffman coding the bytes of
// the scans bound their decoding; under arithmetic coding they do not (a coefficient whose value the
// coder has learnt costs some thirty steps for a bit of file), and what bounds it is that each
// coefficient is begun once: its other visits are refinements of one bit, a few steps each. A picture
// goes over each component in a handful of scans (the usual scripts in up to six, one scan for every
// coefficient in 64) and decodes at most 4 times a block's 64 coefficients (libjpeg's script 3 times,
// mozjpeg's with three refinements 4), and its scans hold at most about 1.9 bytes a sample (noise at
// quality 100, every component at full resolution), not counting the restart markers it asks for. A
// file is refused at the scan that would go over a component a 65th time or past 8 times its
// coefficients, and before any scan when its scans hold more than 3 bytes a sample beside its restart
// markers: decoding a JPEG costs a few times what a picture of its size costs (bench/jpeg_scans), not
// what its file's size allows.
constexpr int kMaxScansOfAComponent = 64;
constexpr int kMaxCoefficientsOfAComponent = 8 * DCTSIZE2;
constexpr qint64 kMaxScanBytesPerSample = 3;
// Scan data a picture of a few blocks may have beyond its samples' share.
constexpr qint64 kScanBytesAnyPictureMay = qint64(4) << 10;
// What a restart marker adds beside its own two bytes, which are not counted: the coder's flush of the
// interval before it to a byte's end, and the zero stuffed after a flushed 0xFF. The markers are where
// the file's restart interval puts them (libjpeg refuses one out of place), so their number is bounded
// by the blocks its scans go over.
constexpr qint64 kScanBytesARestartMay = 2;

// The bits of coefficients `first` to `last` of a block.
quint64 bandBits(int first, int last)
{
    first = std::clamp(first, 0, DCTSIZE2 - 1);
    last = std::clamp(last, first, DCTSIZE2 - 1);
    const quint64 upToLast = last == DCTSIZE2 - 1 ? ~quint64(0) : (quint64(1) << (last + 1)) - 1;
    return upToLast & ~((quint64(1) << first) - 1);
}

// Counts the scan libjpeg has begun, once for each; true when it is one too many or too costly.
bool countScan(const jpeg_decompress_struct& info, JpegInput* input)
{
    if (info.input_scan_number == input->scansCounted)
        return false;
    input->scansCounted = info.input_scan_number;
    // A sequential scan decodes every coefficient of its blocks, a first scan of a progressive file
    // (Ah 0) begins those of its band, a refinement adds a bit to them.
    const int band = info.progressive_mode ? std::max(info.Se - info.Ss + 1, 1) : DCTSIZE2;
    const bool begins = !info.progressive_mode || info.Ah == 0;
    const quint64 bits = info.progressive_mode ? bandBits(info.Ss, info.Se) : ~quint64(0);
    for (int i = 0; i < info.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const int component = info.cur_comp_info[i]->component_index;
        if (component < 0 || component >= MAX_COMPONENTS)
            continue;
        if (++input->scansOfComponent[component] > kMaxScansOfAComponent) {
            input->scanTooMany = info.input_scan_number;
            return true;
        }
        if (begins && (input->begunOfComponent[component] & bits) != 0) {
            input->scanBegunAgain = info.input_scan_number;
            return true;
        }
        if (begins)
            input->begunOfComponent[component] |= bits;
        input->coefficientsOfComponent[component] += band;
        if (input->coefficientsOfComponent[component] > kMaxCoefficientsOfAComponent) {
            input->scanTooCostly = info.input_scan_number;
            return true;
        }
    }
    return false;
}

// libjpeg reports its progress for every row it gives and every row of blocks it reads, so a stop
// reaches the reading of a progressive file's scans as well as its rows, and each scan is counted
// before its first row of blocks is read.
void askStop(j_common_ptr info)
{
    JpegInput* input = inputOf(info);
    if (countScan(*reinterpret_cast<const jpeg_decompress_struct*>(info), input))
        std::longjmp(input->failed, 1);
    if (input->abortCheck && input->abortCheck->shouldAbort() != 0) {
        input->stopped = true;
        std::longjmp(input->failed, 1);
    }
}

// Whether JPEG data runs from its start through its segments and entropy-coded scans to the end of
// image marker (ITU-T T.81, Annex B). libjpeg fills the missing part of a file cut short with grey and
// warns only once it gets there; a texture must be whole, and this tells so before anything is decoded.
// Stray bytes between two segments are passed over as libjpeg passes over them, up to a 0xFF that
// begins a marker (a stuffed zero, 0xFF 0x00, among them); libjpeg warns of them, and the decode tells
// whether they cost picture data. `scanBytes` gets the bytes of the scans' data, stuffed zeros and fill
// bytes included, and `restartMarkers` the number of restart markers in them, whose bytes are not counted.
bool jpegIsComplete(const QByteArray& bytes, qint64* scanBytes, qint64* restartMarkers)
{
    *scanBytes = 0;
    *restartMarkers = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    qsizetype pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        while (pos < size && data[pos] == 0xFF) // fill bytes before a marker
            ++pos;
        if (pos >= size)
            return false;
        const unsigned char marker = data[pos++];
        if (marker == 0x00)
            continue;
        if (marker == 0xD9)
            return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        if (pos + 2 > size)
            return false;
        const qsizetype length = (qsizetype(data[pos]) << 8) | data[pos + 1];
        if (length < 2 || pos + length > size)
            return false;
        pos += length;
        if (marker != 0xDA)
            continue;
        // Scan data ends at the first marker other than a stuffed zero or a restart marker.
        // Only a 0xFF may begin one: the bytes between are passed over at memchr's pace, so that a
        // file of a gigabyte of scans is measured in a moment.
        const qsizetype scanStart = pos;
        qint64 restarts = 0;
        for (;; ++pos) {
            const auto* found = pos < size ? static_cast<const unsigned char*>(
                                    std::memchr(data + pos, 0xFF, std::size_t(size - pos)))
                                           : nullptr;
            if (!found)
                return false;
            pos = found - data;
            if (pos + 1 >= size)
                return false;
            const unsigned char next = data[pos + 1];
            if (next >= 0xD0 && next <= 0xD7)
                ++restarts;
            else if (next != 0x00 && next != 0xFF)
                break;
        }
        *restartMarkers += restarts;
        *scanBytes += pos - scanStart - 2 * restarts;
    }
    return false;
}

QString causeOf(const JpegInput& input)
{
    const QString message = QString::fromLatin1(input.message);
    if (input.damaged && input.damagedAt >= 0) {
        return QStringLiteral("the JPEG data is damaged: %1 (found by byte %2 of %3)")
            .arg(message, QString::number(input.damagedAt), QString::number(input.size));
    }
    if (input.damaged)
        return QStringLiteral("the JPEG data is damaged: ") + message;
    if (input.scanTooMany > 0) {
        return QStringLiteral("the JPEG data has more scans than any picture needs: its scan %1 would go over a "
                              "colour component a %2th time (at most %3 are decoded)")
            .arg(QString::number(input.scanTooMany), QString::number(kMaxScansOfAComponent + 1),
                 QString::number(kMaxScansOfAComponent));
    }
    if (input.scanBegunAgain > 0) {
        return QStringLiteral("the JPEG data has more scans than any picture needs: its scan %1 would begin "
                              "coefficients of a colour component again that an earlier scan began (a picture "
                              "begins each once and then refines it)")
            .arg(input.scanBegunAgain);
    }
    if (input.scanTooCostly > 0) {
        return QStringLiteral("the JPEG data has more scans than any picture needs: its scan %1 would decode more "
                              "than %2 coefficients of each block of a colour component, %3 times its %4 (a "
                              "picture needs at most 4 times)")
            .arg(QString::number(input.scanTooCostly), QString::number(kMaxCoefficientsOfAComponent),
                 QString::number(kMaxCoefficientsOfAComponent / DCTSIZE2), QString::number(DCTSIZE2));
    }
    if (input.errors.msg_code == JERR_NO_BACKING_STORE)
        return QStringLiteral("the JPEG data would take more memory to decode than an image of its size may");
    return QStringLiteral("the JPEG data cannot be decoded: ") + message;
}

enum class Outcome
{
    Done,
    Stopped,
    Failed
};

// What a step of the decode ended in, thrown unless the step went through.
void throwUnlessDone(Outcome outcome, const QString& failure, const JpegInput& input)
{
    if (outcome == Outcome::Stopped)
        throw AbortedError();
    if (outcome == Outcome::Failed)
        throw Error(failure + causeOf(input));
}

// Frees libjpeg's state whichever way the decode ends.
class JpegReadState
{
public:
    explicit JpegReadState(JpegInput* input)
    {
        mInfo.err = jpeg_std_error(&input->errors);
        input->errors.error_exit = keepError;
        input->errors.emit_message = keepDamage;
        input->progress.progress_monitor = askStop;
    }
    ~JpegReadState()
    {
        if (mCreated)
            jpeg_destroy_decompress(&mInfo);
    }
    JpegReadState(const JpegReadState&) = delete;
    JpegReadState& operator=(const JpegReadState&) = delete;

    jpeg_decompress_struct* info() { return &mInfo; }
    void setCreated() { mCreated = true; }

private:
    jpeg_decompress_struct mInfo{};
    bool mCreated = false;
};

// jpeg_create_decompress and jpeg_read_header: the markers up to the first scan. libjpeg ends a failure
// with a long jump back here, so nothing here holds an object with a destructor.
Outcome readHeader(JpegReadState* state, JpegInput* input, const QByteArray* bytes)
{
    jpeg_decompress_struct* info = state->info();
    if (setjmp(input->failed))
        return input->stopped ? Outcome::Stopped : Outcome::Failed;
    jpeg_create_decompress(info);
    state->setCreated();
    info->progress = &input->progress;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(bytes->constData()),
                 static_cast<unsigned long>(bytes->size()));
    // Kept for the texts and the colour space, as Qt's reader keeps them.
    jpeg_save_markers(info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(info, TRUE);
    return Outcome::Done;
}

// Every further call into libjpeg of a decode, with the same long jump back to the start of this frame.
Outcome readRows(jpeg_decompress_struct* info, JpegInput* input, uchar* bits, qsizetype bytesPerLine)
{
    if (setjmp(input->failed))
        return input->stopped ? Outcome::Stopped : Outcome::Failed;
    const bool cmyk = info->out_color_space == JCS_CMYK;
    // Colour rows go straight into the image's 32-bit pixels with opaque alpha, as Qt's reader makes them.
    if (info->out_color_space == JCS_RGB)
        info->out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    jpeg_start_decompress(info);
    // Freed with the decode's state, however it ends.
    JSAMPARRAY cmykRow = cmyk ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                           info->output_width * 4, 1)
                              : nullptr;
    while (info->output_scanline < info->output_height) {
        uchar* line = bits + qsizetype(info->output_scanline) * bytesPerLine;
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(info, &row, 1);
            continue;
        }
        jpeg_read_scanlines(info, cmykRow, 1);
        // The colours scaled by the black channel, as Qt's reader turns CMYK (which libjpeg gives
        // inverted, as Adobe writes it) into RGB.
        const uchar* in = cmykRow[0];
        auto* out = reinterpret_cast<QRgb*>(line);
        for (JDIMENSION x = 0; x < info->output_width; ++x, in += 4) {
            const int k = in[3];
            out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
        }
    }
    jpeg_finish_decompress(info);
    return Outcome::Done;
}

// The comments as Qt's reader takes them: "key: value", or the whole comment as "Description" when it
// has no such key (one without spaces before its first ": ").
void addTexts(const jpeg_decompress_struct& info, QImage& image)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_COM)
            continue;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(marker->data),
                                               qsizetype(marker->data_length));
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon < 0 || text.indexOf(QLatin1Char(' ')) < colon)
            image.setText(QStringLiteral("Description"), text);
        else
            image.setText(text.left(colon), text.mid(colon + 2));
    }
}

// The ICC profile, its pieces joined in the order of their markers as Qt's reader joins them.
QColorSpace colorSpaceOf(const jpeg_decompress_struct& info)
{
    static const char kIccTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};
    constexpr unsigned kIccHeader = 14;
    QByteArray profile;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 2 && marker->data_length > 128 + 4 + kIccHeader
            && std::memcmp(marker->data, kIccTag, sizeof kIccTag) == 0) {
            profile.append(reinterpret_cast<const char*>(marker->data) + kIccHeader,
                           qsizetype(marker->data_length - kIccHeader));
        }
    }
    return profile.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(profile);
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, const QString& fileName, const QString& failure,
                  const IAbortCheck* abortCheck)
{
    throwIfAborted(abortCheck);
    JpegInput input;
    input.abortCheck = abortCheck;
    input.size = bytes.size();
    JpegReadState state(&input);
    throwUnlessDone(readHeader(&state, &input, &bytes), failure, input);
    jpeg_decompress_struct* info = state.info();
    const QSize size(int(info->image_width), int(info->image_height));
    checkDecodedSize(fileName, size, bytes.size());
    qint64 scanBytes = 0;
    qint64 restartMarkers = 0;
    if (!jpegIsComplete(bytes, &scanBytes, &restartMarkers))
        throw Error(failure
                    + QStringLiteral("the JPEG data is cut short or damaged (it does not run to its end marker)"));
    // The samples the scans code, each component's blocks at its own resolution.
    qint64 samples = 0;
    for (int c = 0; c < info->num_components; ++c)
        samples += qint64(info->comp_info[c].width_in_blocks) * info->comp_info[c].height_in_blocks * DCTSIZE2;
    const qint64 scanBytesAllowed = kScanBytesAnyPictureMay + kMaxScanBytesPerSample * samples
                                    + kScanBytesARestartMay * restartMarkers;
    if (scanBytes > scanBytesAllowed) {
        throw Error(failure
                    + QStringLiteral("the JPEG data holds %1 bytes of scans%2 for %3 x %4 pixels, more than any "
                                     "picture of that size needs (at most %5)")
                          .arg(QString::number(scanBytes),
                               restartMarkers > 0 ? QStringLiteral(" beside its %1 restart markers").arg(restartMarkers)
                                                  : QString(),
                               QString::number(size.width()), QString::number(size.height()),
                               QString::number(scanBytesAllowed)));
    }

    QImage::Format format = QImage::Format_Invalid;
    if (info->out_color_space == JCS_GRAYSCALE && info->num_components == 1)
        format = QImage::Format_Grayscale8;
    else if (info->out_color_space == JCS_RGB || info->out_color_space == JCS_CMYK)
        format = QImage::Format_RGB32;
    if (format == QImage::Format_Invalid) {
        throw Error(failure
                    + QStringLiteral("the JPEG data has %1 colour components, not 1 (grey), 3 (colour) or 4 (CMYK)")
                          .arg(info->num_components));
    }
    QImage image(size, format);
    if (image.isNull()) {
        throw Error(failure
                    + QStringLiteral("not enough memory for an image of %1 x %2 pixels")
                          .arg(QString::number(size.width()), QString::number(size.height())));
    }
    // Taken before the rows: libjpeg frees the markers it kept once it has read the image.
    addTexts(*info, image);
    const QColorSpace space = colorSpaceOf(*info);
    if (space.isValid())
        image.setColorSpace(space);
    // A progressive file keeps the coefficients of the whole image while it reads its scans, up to 2 bytes a
    // pixel for each of its 4 colour channels; a file that asks for more is refused rather than given it.
    info->mem->max_memory_to_use = long(
        qMin<qint64>(LONG_MAX, (qint64(16) << 20) + qint64(size.width()) * size.height() * 10));
    throwUnlessDone(readRows(info, &input, image.bits(), image.bytesPerLine()), failure, input);

    if (info->density_unit == 1) {
        image.setDotsPerMeterX(int(100. * info->X_density / 2.54));
        image.setDotsPerMeterY(int(100. * info->Y_density / 2.54));
    } else if (info->density_unit == 2) {
        image.setDotsPerMeterX(int(100. * info->X_density));
        image.setDotsPerMeterY(int(100. * info->Y_density));
    }
    return image;
}

} // namespace QtUniversalImageLoader

} // namespace vx
