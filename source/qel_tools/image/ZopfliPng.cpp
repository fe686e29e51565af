#include "qel_tools/image/ZopfliPng.h"

#include <zlib.h>

#include <cstdlib>

// Debian's libzopflipng ships without its header; this is the library's small C interface
// (zopflipng_lib.h of Zopfli 1.0.3), declared once here.
extern "C" {

enum ZopfliPNGFilterStrategy
{
    kStrategyZero = 0,
    kStrategyOne = 1,
    kStrategyTwo = 2,
    kStrategyThree = 3,
    kStrategyFour = 4,
    kStrategyMinSum,
    kStrategyEntropy,
    kStrategyPredefined,
    kStrategyBruteForce,
    kNumFilterStrategies
};

struct CZopfliPNGOptions
{
    int lossy_transparent;
    int lossy_8bit;
    enum ZopfliPNGFilterStrategy* filter_strategies;
    int num_filter_strategies;
    int auto_filter_strategy;
    char** keepchunks;
    int num_keepchunks;
    int use_zopfli;
    int num_iterations;
    int num_iterations_large;
    int block_split_strategy;
};

void CZopfliPNGSetDefaults(CZopfliPNGOptions* png_options);
int CZopfliPNGOptimize(const unsigned char* origpng, const size_t origpng_size, const CZopfliPNGOptions* png_options,
                       int verbose, unsigned char** resultpng, size_t* resultpng_size);
}

namespace vx {

namespace QtUniversalImageLoader {

namespace {

constexpr int signatureSize = 8;
constexpr int ihdrEnd = signatureSize + 8 + 13 + 4; // signature, IHDR length and type, data, CRC

void appendBigEndian(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

quint32 bigEndianAt(const QByteArray& bytes, qsizetype at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether a chunk of that type comes before the image data.
bool hasChunkBeforeImageData(const QByteArray& png, const char* type)
{
    qsizetype at = signatureSize;
    while (at + 8 <= png.size()) {
        const QByteArray chunkType = png.mid(at + 4, 4);
        if (chunkType == type)
            return true;
        if (chunkType == "IDAT")
            return false;
        at += 12 + qsizetype(bigEndianAt(png, at));
    }
    return false;
}

// ZopfliPNG keeps the input's colour type exactly when it is told to keep an sBIT chunk and the input
// has one. Qt writes none, so one is added right after IHDR, saying every channel uses all its bits
// (which changes nothing a decoder does).
QByteArray withSignificantBits(const QByteArray& png)
{
    if (png.size() < ihdrEnd || png.mid(signatureSize + 4, 4) != "IHDR" || hasChunkBeforeImageData(png, "sBIT"))
        return png;
    const int bitDepth = static_cast<unsigned char>(png[signatureSize + 8 + 8]);
    const int colorType = static_cast<unsigned char>(png[signatureSize + 8 + 9]);
    int channels = 0;
    switch (colorType) {
    case 0:
        channels = 1;
        break; // grey
    case 2:
        channels = 3;
        break; // RGB
    case 3:
        channels = 3;
        break; // palette: bits of the palette's RGB entries
    case 4:
        channels = 2;
        break; // grey and alpha
    case 6:
        channels = 4;
        break; // RGBA
    default:
        return png;
    }
    QByteArray chunk("sBIT");
    chunk.append(channels, char(colorType == 3 ? 8 : bitDepth));
    QByteArray out = png.left(ihdrEnd);
    appendBigEndian(out, quint32(channels));
    out.append(chunk);
    appendBigEndian(out, quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData()),
                                       uInt(chunk.size()))));
    out.append(png.mid(ihdrEnd));
    return out;
}

} // namespace

int recompressPng(const QByteArray& png, int level, bool keepColorType, QByteArray& result)
{
    CZopfliPNGOptions options;
    CZopfliPNGSetDefaults(&options);

    char physicalSize[] = "pHYs";
    char significantBits[] = "sBIT";
    char* keep[] = {physicalSize, significantBits};
    options.keepchunks = keep;
    options.num_keepchunks = keepColorType ? 2 : 1;

    ZopfliPNGFilterStrategy zeroFilter[] = {kStrategyZero};
    switch (level) {
    case 2:
        options.use_zopfli = 0;
        options.auto_filter_strategy = 0;
        options.filter_strategies = zeroFilter;
        options.num_filter_strategies = 1;
        break;
    case 3:
        options.use_zopfli = 0;
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        options.num_iterations = 3 * (level - 3);
        options.num_iterations_large = level - 3;
        break;
    default:
        break;
    }

    const QByteArray input = keepColorType ? withSignificantBits(png) : png;
    unsigned char* output = nullptr;
    size_t outputSize = 0;
    const int error = CZopfliPNGOptimize(reinterpret_cast<const unsigned char*>(input.constData()),
                                         size_t(input.size()), &options, 0, &output, &outputSize);
    if (error == 0)
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    std::free(output);
    return error;
}

} // namespace QtUniversalImageLoader

} // namespace vx
