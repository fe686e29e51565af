/*
 * Reduces colour depth by lookup tables, with or without error diffusion, and adds rotations and a
 * few whole-image helpers. For the depth reductions a format number is turned into one table
 * pointer per channel, and applyMaps sends each colour through them. The plain reductions do this
 * pixel by pixel in mapPixels, while quantDither works on a float image whose unvisited pixels
 * take up the rounding error of the visited ones. The three rotations share one template and
 * differ only in the coordinate mapping they pass in. Palette conversion and the transparency fill
 * are handed to their own classes. The only shared state is the constant tables, so calls need no
 * particular order.
 */
#include "qel_tools/image/GQImageEnhancements.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/GFloatImage.h"
#include "qel_tools/image/GTo8BitLossless.h"
#include "qel_tools/image/GTransparencyFill.h"

#include <QCoreApplication>
#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

using Table = std::array<uchar, 256>;

// Level k of a B-bit channel as 8 bits, its bits repeated from the top downwards.
constexpr int replicate(int level, int bits)
{
    // Repeating the top bits in the freed low bits makes the highest level exactly 255 and level 0
    // exactly 0. With 5 bits, level 19 (10011) gives 152 | 4 = 156; with 4 bits, multiplying by 17
    // writes the same hex digit twice. Widths other than 1, 4 and 5 are treated as 6.
    switch (bits) {
    case 1:
        return level ? 255 : 0;
    case 4:
        return level * 17;
    case 5:
        return (level << 3) | (level >> 2);
    default: // 6
        return (level << 2) | (level >> 4);
    }
}

// Tries each level for each of the 256 values, which costs nothing at run time when evaluated as a
// constant. With 5 bits the lowest levels are 0 and 8, so 3 maps to 0, 5 maps to 8, and 4, equally
// far from both, maps to 0.
constexpr Table nearestTable(int bits)
{
    Table table{};
    for (int value = 0; value < 256; ++value) {
        int best = 0;
        // Larger than the greatest possible distance of 255, so level 0 is always taken as the
        // first candidate.
        int bestDistance = 256;
        for (int level = 0; level < (1 << bits); ++level) {
            const int candidate = replicate(level, bits);
            const int distance = candidate > value ? candidate - value : value - candidate;
            if (distance < bestDistance) { // strictly: on a tie the lower level stays
                best = candidate;
                bestDistance = distance;
            }
        }
        table[size_t(value)] = uchar(best);
    }
    return table;
}

// Drops the low bits instead of looking for the closest level. With 4 bits, 15 becomes level 0 and
// so 0, whereas the nearest-level table gives 17.
constexpr Table linearTable(int bits)
{
    Table table{};
    for (int value = 0; value < 256; ++value)
        table[size_t(value)] = uchar(replicate(value >> (8 - bits), bits));
    return table;
}

// The table of each channel (null: unchanged) and whether alpha is forced to 255.
struct ChannelMaps
{
    // The pointers are not owned; the tables they refer to must outlive the struct, which holds
    // for the static tables used here.
    const Table* red = nullptr;
    const Table* green = nullptr;
    const Table* blue = nullptr;
    const Table* alpha = nullptr;
    bool opaque = false;
};

using PF = GQImageEnhancements::PixelFormat;

// One per-format layout for both families of tables; `valid` is false above 7.
ChannelMaps channelMaps(int format, const Table& one, const Table& four, const Table& five, const Table& six,
                        bool* valid)
{
    *valid = true;
    // The caller chooses the family by the tables it passes in, so truncating and nearest-level
    // reduction cannot disagree about which channel has how many bits.
    switch (format) {
    case PF::ARGB1111:
        return {&one, &one, &one, &one, false};
    case PF::ARGB4444:
        return {&four, &four, &four, &four, false};
    case PF::ARGB1555:
        return {&five, &five, &five, &one, false};
    case PF::ARGB5555:
        return {&five, &five, &five, &five, false};
    case PF::ARGB8888:
    case PF::ARGB8888Second:
        return {};
    case PF::RGB888:
        return {nullptr, nullptr, nullptr, nullptr, true};
    case PF::RGB565:
        return {&five, &six, &five, nullptr, true};
    default:
        *valid = false;
        return {};
    }
}

// The validity flag is dropped on purpose of the result: an unknown format yields empty maps,
// which leave colours and alpha as they are.
ChannelMaps nearestMaps(int format)
{
    bool valid;
    return channelMaps(format, GQImageEnhancements::quant_nn1, GQImageEnhancements::quant_nn4,
                       GQImageEnhancements::quant_nn5, GQImageEnhancements::quant_nn6, &valid);
}

// The value must lie in 0..255, because it indexes the table without a check; float input has to
// pass through clampChannel first.
int mapChannel(int value, const Table* table)
{
    return table ? (*table)[size_t(value)] : value;
}

QRgb applyMaps(QRgb color, const ChannelMaps& maps)
{
    return qRgba(mapChannel(qRed(color), maps.red), mapChannel(qGreen(color), maps.green),
                 mapChannel(qBlue(color), maps.blue), maps.opaque ? 255 : mapChannel(qAlpha(color), maps.alpha));
}

int premultipliedChannel(int channel, int alpha)
{
    // Rounds to nearest rather than truncating: channel 200 at alpha 128 is 100.39 and becomes
    // 100. At alpha 255 the channel is unchanged, at alpha 0 it becomes 0.
    return qRound(float(channel) * float(alpha) / 255.0f);
}

QRgb premultiplied(QRgb color)
{
    const int alpha = qAlpha(color);
    return qRgba(premultipliedChannel(qRed(color), alpha), premultipliedChannel(qGreen(color), alpha),
                 premultipliedChannel(qBlue(color), alpha), alpha);
}

QImage newImage(QSize size, QImage::Format format)
{
    QImage image(size, format);
    // An empty size gives a null image legitimately, so only a null image of non-empty size counts
    // as a failed allocation. The pixels of the new image are uninitialised, and callers must
    // write every one of them.
    if (image.isNull() && !size.isEmpty())
        throw OutOfMemoryError();
    return image;
}

// Every pixel of the input, optionally premultiplied, mapped through the tables into a new ARGB32 image.
QImage mapPixels(const QImage& image, const ChannelMaps& maps, bool premultiply)
{
    QImage result = newImage(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // QImage::pixel returns non-premultiplied ARGB for any input format, so no conversion
            // is needed beforehand.
            QRgb color = image.pixel(x, y);
            // Premultiplication has to come before the tables; scaling afterwards would produce
            // values that are not levels of the target format.
            if (premultiply)
                color = premultiplied(color);
            line[x] = applyMaps(color, maps);
        }
    }
    return result;
}

int clampChannel(float value)
{
    // Diffused error can push a channel outside the byte range, for example to -3.2 or 260, which
    // become 0 and 255 here.
    return std::clamp(qRound(value), 0, 255);
}

// Rounds, clamps and maps a float colour by the format's nearest levels.
GFloatColor quantizeFloat(const GFloatColor& c, const ChannelMaps& maps)
{
    const QRgb mapped = applyMaps(
        qRgba(clampChannel(c.red), clampChannel(c.green), clampChannel(c.blue), clampChannel(c.alpha)), maps);
    return {float(qRed(mapped)), float(qGreen(mapped)), float(qBlue(mapped)), float(qAlpha(mapped))};
}

// A share of the error and the offset of the pixel receiving it. Offsets must point right in the
// same row or to a row below, since quantDither has already written the pixels before the current
// one.
struct Weight
{
    int dx;
    int dy;
    float weight;
};

// Error-diffusion kernels: Floyd and Steinberg, "An adaptive algorithm for spatial greyscale" (1976);
// Bill Atkinson's kernel from the Apple Macintosh, which spreads only 6/8 of the error.
const Weight kHalfRightHalfDown[] = {{1, 0, 0.5f}, {0, 1, 0.5f}};
const Weight kFloydSteinberg[] = {{1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
const Weight kAtkinson[] = {{1, 0, 0.125f}, {2, 0, 0.125f}, {-1, 1, 0.125f},
                            {0, 1, 0.125f}, {1, 1, 0.125f}, {0, 2, 0.125f}};

template <size_t N>
std::pair<const Weight*, size_t> kernel(const Weight (&weights)[N])
{
    return {weights, N};
}

std::pair<const Weight*, size_t> ditherKernel(int type)
{
    switch (type) {
    case GQImageEnhancements::DitherHalfRightHalfDown:
    case GQImageEnhancements::DitherHalfRightHalfDownSecond:
        return kernel(kHalfRightHalfDown);
    case GQImageEnhancements::DitherFloydSteinberg:
    case GQImageEnhancements::DitherFloydSteinbergSecond:
        return kernel(kFloydSteinberg);
    case GQImageEnhancements::DitherAtkinson:
    case GQImageEnhancements::DitherAtkinsonSecond:
        return kernel(kAtkinson);
    // The null pointer is never followed, because a count of 0 skips the diffusion loop; the
    // result is then plain nearest-level quantisation.
    default:
        return {nullptr, 0};
    }
}

// Copies the raw bits of one pixel, whatever the format's depth, so that nothing is lost in a
// conversion to and from QRgb.
class PixelCopier
{
public:
    explicit PixelCopier(const QImage& image)
        : mDepth(image.depth())
        , mBytes(image.depth() / 8)
    {
    }

    void copy(const QImage& from, int x, int y, QImage& to, int toX, int toY) const
    {
        // Pixels narrower than a byte cannot be addressed by memcpy, so their palette index is
        // moved instead. Source and target must have the same format in both branches.
        if (mDepth < 8) {
            to.setPixel(toX, toY, uint(from.pixelIndex(x, y)));
            return;
        }
        std::memcpy(to.scanLine(toY) + size_t(toX) * size_t(mBytes), from.constScanLine(y) + size_t(x) * size_t(mBytes),
                    size_t(mBytes));
    }

private:
    int mDepth;
    int mBytes;
};

// Destination maps source coordinates to result coordinates. It must hit each result pixel exactly
// once, as the result starts uninitialised, and must stay inside it, as the copier does not check
// bounds.
template <typename Destination>
QImage rotate(const QImage& image, bool swapsSides, Destination destination)
{
    if (image.isNull())
        return QImage();
    const QSize size = swapsSides ? image.size().transposed() : image.size();
    QImage result = newImage(size, image.format());
    // Palette images are copied as raw indices, which mean the same colours only with the same
    // table.
    result.setColorTable(image.colorTable());
    const PixelCopier copier(image);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint to = destination(x, y);
            copier.copy(image, x, y, result, to.x(), to.y());
        }
    }
    return result;
}

} // namespace

const Table GQImageEnhancements::quant_nn1 = nearestTable(1);
const Table GQImageEnhancements::quant_nn4 = nearestTable(4);
const Table GQImageEnhancements::quant_nn5 = nearestTable(5);
const Table GQImageEnhancements::quant_nn6 = nearestTable(6);
const Table GQImageEnhancements::quant_linear4 = linearTable(4);
const Table GQImageEnhancements::quant_linear5 = linearTable(5);
const Table GQImageEnhancements::quant_linear6 = linearTable(6);

QRgb GQImageEnhancements::quantizeNearest(QRgb color, PixelFormat format)
{
    // Alpha goes through the format as well: RGB888 and RGB565 return 255 even for a colour passed
    // in with alpha 0, as the transparency fill does.
    return applyMaps(color, nearestMaps(format));
}

QImage GQImageEnhancements::quantLinear(const QImage& image, PixelFormat format, bool premultiply)
{
    bool valid;
    // For one bit, truncation and the nearest level agree (0-127 to 0, 128-255 to 255): quant_nn1 serves both.
    const ChannelMaps maps = channelMaps(format, quant_nn1, quant_linear4, quant_linear5, quant_linear6, &valid);
    if (!valid)
        throw Error(QCoreApplication::translate("GQImageEnhancements", "Invalid pixel format for quant_linear"));
    return mapPixels(image, maps, premultiply);
}

QImage GQImageEnhancements::quantNearestNeighbour(const QImage& image, PixelFormat format, bool premultiply)
{
    // Unlike quantLinear this does not throw on an unknown format; the pixels then come through
    // unquantised.
    return mapPixels(image, nearestMaps(format), premultiply);
}

QImage GQImageEnhancements::quantDither(DitherType type, const QImage& image, PixelFormat format, bool ditherAlpha,
                                        bool premultiplied)
{
    GFloatImage work(image, false);
    QImage result = newImage(image.size(), QImage::Format_ARGB32);
    const ChannelMaps maps = nearestMaps(format);
    const auto [weights, weightCount] = ditherKernel(type);

    // The order, left to right and top to bottom, is tied to the kernels: by the time a pixel is
    // read, it has received the error from all its predecessors.
    for (int y = 0; y < work.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < work.width(); ++x) {
            const GFloatColor c = work.at(x, y);
            GFloatColor target = c;
            if (premultiplied) {
                // Alpha is quantised first and the colours are scaled by that level, so they fit
                // the alpha actually written. In ARGB1555 an alpha of 100 becomes 0 and so do the
                // colours, while 200 becomes 255 and leaves them unscaled. Quantising qa again
                // below does not change it, since a level maps to itself.
                const float qa = quantizeFloat(c, maps).alpha;
                target = {c.red * qa / 255.0f, c.green * qa / 255.0f, c.blue * qa / 255.0f, qa};
            }
            const GFloatColor q = quantizeFloat(target, maps);
            line[x] = qRgba(int(q.red), int(q.green), int(q.blue), int(q.alpha));

            GFloatColor error;
            if (premultiplied) {
                error = {q.red - target.red, q.green - target.green, q.blue - target.blue, 0.0f};
            } else {
                // Weights the colour error by visibility: an error of 8 at alpha 128 counts as
                // about 4, and a fully transparent pixel passes none on to its neighbours.
                const float coverage = float(clampChannel(c.alpha)) / 255.0f;
                error = {(q.red - c.red) * coverage, (q.green - c.green) * coverage, (q.blue - c.blue) * coverage,
                         0.0f};
            }
            // Without this the alpha error stays 0, and each alpha is rounded on its own.
            if (ditherAlpha)
                error.alpha = q.alpha - c.alpha;

            for (size_t i = 0; i < weightCount; ++i) {
                const int nx = x + weights[i].dx;
                const int ny = y + weights[i].dy;
                // Error falling outside the image is dropped, not redistributed. No kernel has a
                // negative dy, so ny needs no lower check.
                if (nx < 0 || nx >= work.width() || ny >= work.height())
                    continue;
                GFloatColor& n = work.at(nx, ny);
                const float w = weights[i].weight;
                // The error is output minus wanted value, hence the subtraction. If 100 is written
                // as 0 in an opaque pixel, the error is -100, and a weight of 7/16 raises the
                // right neighbour by 43.75.
                n.red -= error.red * w;
                n.green -= error.green * w;
                n.blue -= error.blue * w;
                n.alpha -= error.alpha * w;
            }
        }
    }
    return result;
}

QImage GQImageEnhancements::createHorizontalGradient(QSize size, QRgb from, QRgb to)
{
    QImage result = newImage(size, QImage::Format_ARGB32);
    if (size.width() < 1 || size.height() < 1)
        return result;
    const auto channel = [](int a, int b, double t) { return qRound(a + (b - a) * t) & 0xff; };
    for (int x = 0; x < size.width(); ++x) {
        // Divides by the width, not width - 1, so the last column stops one step short of the end
        // colour. Going from 0 to 200 over 4 columns gives 0, 50, 100 and 150.
        const double t = double(x) / size.width();
        const QRgb color = qRgba(channel(qRed(from), qRed(to), t), channel(qGreen(from), qGreen(to), t),
                                 channel(qBlue(from), qBlue(to), t), channel(qAlpha(from), qAlpha(to), t));
        for (int y = 0; y < size.height(); ++y)
            reinterpret_cast<QRgb*>(result.scanLine(y))[x] = color;
    }
    return result;
}

QImage GQImageEnhancements::rotateCW(const QImage& image)
{
    const int h = image.height();
    // The top-left pixel goes to the top-right corner. In an image 3 wide and 2 high, (0, 0) moves
    // to (1, 0) and (2, 1) to (0, 2).
    return rotate(image, true, [h](int x, int y) { return QPoint(h - 1 - y, x); });
}

QImage GQImageEnhancements::rotateCCW(const QImage& image)
{
    const int w = image.width();
    // The top-left pixel goes to the bottom-left corner; in a 3 x 2 image (0, 0) moves to (0, 2).
    return rotate(image, true, [w](int x, int y) { return QPoint(y, w - 1 - x); });
}

QImage GQImageEnhancements::rotate180(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    return rotate(image, false, [w, h](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); });
}

QImage GQImageEnhancements::premultiplyAlpha(const QImage& image)
{
    // Empty maps leave the premultiplied values untouched. The result is still tagged
    // Format_ARGB32, so QImage itself will not treat it as premultiplied.
    return mapPixels(image, ChannelMaps(), true);
}

QImage GQImageEnhancements::flushTransparency(const QImage& image)
{
    // An ARGB32 input is only shared at this point; the non-const scanLine below detaches the
    // result, which keeps the caller's pixels intact.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    if (result.isNull() && !image.isNull())
        throw OutOfMemoryError();
    for (int y = 0; y < result.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        // A branch-free body the compiler turns into vector code, several pixels per step.
        for (int x = 0; x < result.width(); ++x)
            line[x] &= (line[x] >> 24) ? 0xffffffffu : 0u;
    }
    return result;
}

// Stops at the first difference, going column by column. Formats are not compared, so images
// stored differently can be equal, but two fully transparent pixels with different hidden colours
// count as different. Two null images are equal.
bool GQImageEnhancements::deepCompare(const QImage& a, const QImage& b)
{
    qWarning("static bool GQImageEnhancements::deepCompare(const QImage &, const QImage &)");
    if (a.width() != b.width()) {
        qWarning("image differs in width: %d != %d", a.width(), b.width());
        return false;
    }
    if (a.height() != b.height()) {
        qWarning("image differs in height: %d != %d", a.height(), b.height());
        return false;
    }
    for (int x = 0; x < a.width(); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (pa != pb) {
                qWarning("image differs: %d %d %u != %u", x, y, pa, pb);
                return false;
            }
        }
    }
    return true;
}

QImage GQImageEnhancements::convertTo8BitLossLess(const QImage& image)
{
    // Callers should check the format of the result: with more than 256 colours it is a copy in
    // the source's own format.
    return GTo8BitLossless().convertTo8BitLossLess(image);
}

QImage GQImageEnhancements::transparencyFill(QImage image, PixelFormat format, uint rounds,
                                             const IAbortCheck* abortCheck)
{
    // Moving the image on keeps its pixel data unshared when the caller moved it in too. With 0
    // rounds it comes back unconverted, in its original format.
    return GTransparencyFill(std::move(image), format, rounds, abortCheck).run();
}

QRect GQImageEnhancements::nonTransparentArea(const QImage& image, int threshold)
{
    QImage argb = image;
    // Both accepted formats keep alpha in the top byte, which is all the scan reads, so
    // premultiplied images need no conversion.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        argb = image.convertToFormat(QImage::Format_ARGB32);
    // Start values that any hit replaces: left lies beyond the last column, and -1 marks the
    // others as not found.
    int left = argb.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    // The comparison is strict: threshold 0 accepts any pixel that is not fully transparent, and
    // 255 accepts none.
    const auto counts = [threshold](QRgb pixel) { return qAlpha(pixel) > threshold; };
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int first = 0;
        while (first < argb.width() && !counts(line[first]))
            ++first;
        if (first == argb.width())
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        // The first hit is itself a candidate for the right edge, which also guarantees right >=
        // left. With right at 60 in a row of 100 pixels, only columns 99 down to 61 are then
        // examined.
        right = std::max(right, first);
        // Only a pixel beyond the rightmost one found so far can widen the box.
        for (int x = argb.width() - 1; x > right; --x) {
            if (counts(line[x])) {
                right = x;
                break;
            }
        }
    }
    if (top < 0)
        return QRect();
    // Both corners are inclusive: left 2 and right 5 give a width of 4.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace vx
