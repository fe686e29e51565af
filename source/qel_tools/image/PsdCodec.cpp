#include "qel_tools/image/PsdCodec.h"

#include "qel_tools/image/ImageFile.h"

#include <algorithm>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// Big-endian reader that never reads beyond the bytes it was given.
class Reader
{
public:
    Reader() = default;

    explicit Reader(const QByteArray& bytes)
        : Reader(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size())
    {
    }

    Reader(const unsigned char* data, int64_t size)
        : mData(data)
        , mSize(size)
    {
    }

    bool has(int64_t count) const { return count >= 0 && mSize - mPos >= count; }
    int64_t position() const { return mPos; }
    int64_t remaining() const { return mSize - mPos; }
    const unsigned char* current() const { return mData + mPos; }

    bool skip(int64_t count)
    {
        if (!has(count))
            return false;
        mPos += count;
        return true;
    }

    bool read(int bytes, uint32_t& value)
    {
        if (!has(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | mData[mPos++];
        return true;
    }

    // A section introduced by its 32-bit length.
    bool skipSection()
    {
        uint32_t length = 0;
        return read(4, length) && skip(length);
    }

    // A section introduced by its 32-bit length, as a reader of its own; the reader moves past it.
    bool takeSection(Reader& section)
    {
        uint32_t length = 0;
        if (!read(4, length) || !has(length))
            return false;
        section = Reader(mData + mPos, length);
        mPos += length;
        return true;
    }

private:
    const unsigned char* mData = nullptr;
    int64_t mSize = 0;
    int64_t mPos = 0;
};

enum ColorMode
{
    Grayscale = 1,
    Rgb = 3
};

// PackBits (Apple Technical Note TN1023): a header byte n of 0..127 copies the next n + 1 bytes, -1..-127
// repeats the next byte 1 - n times, -128 is skipped. The row must decode to exactly its length from
// exactly its stored byte count.
bool unpackRow(const unsigned char* in, int64_t inSize, unsigned char* out, int64_t outSize)
{
    int64_t i = 0;
    int64_t o = 0;
    while (i < inSize) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): the header byte is signed
        const int n = static_cast<signed char>(in[i++]);
        if (n >= 0) {
            const int64_t count = n + 1;
            if (inSize - i < count || outSize - o < count)
                return false;
            std::copy(in + i, in + i + count, out + o);
            i += count;
            o += count;
        } else if (n != -128) {
            const int64_t count = 1 - n;
            if (i >= inSize || outSize - o < count)
                return false;
            std::fill(out + o, out + o + count, in[i++]);
            o += count;
        }
    }
    return o == outSize;
}

// The layer count of the layer and mask information section, 0 when the file has no layers. 8-bit
// documents keep it in the layer info; 16- and 32-bit documents written by Photoshop leave that empty
// and keep their layer info in an 'Lr16' or 'Lr32' tagged block after the global layer mask info. Each
// length must lie within its section; false when one does not.
bool readLayerCount(Reader section, int& count)
{
    count = 0;
    if (section.remaining() == 0)
        return true;
    Reader layerInfo;
    if (!section.takeSection(layerInfo))
        return false;
    const auto readCount = [&count](Reader& info) {
        uint32_t value = 0;
        if (!info.read(2, value))
            return false;
        count = int(int16_t(uint16_t(value)));
        return true;
    };
    if (layerInfo.remaining() > 0)
        return readCount(layerInfo);
    Reader globalMask;
    if (section.remaining() > 0 && !section.takeSection(globalMask))
        return false;
    // Tagged blocks: signature '8BIM' or '8B64', key, data length; padding after them is not a block.
    while (section.remaining() >= 12) {
        uint32_t signature = 0, key = 0;
        section.read(4, signature);
        if (signature != 0x3842494d /* "8BIM" */ && signature != 0x38423634 /* "8B64" */)
            return true;
        section.read(4, key);
        Reader data;
        if (!section.takeSection(data))
            return false;
        if (key == 0x4c723136 /* "Lr16" */ || key == 0x4c723332 /* "Lr32" */)
            return data.remaining() == 0 || readCount(data);
    }
    return true;
}

} // namespace

bool PsdCodec::decode(const QByteArray& bytes, UilImage& image, bool* mattedWithWhite)
{
    Reader in(bytes);
    uint32_t signature = 0, version = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
    if (!in.read(4, signature) || signature != 0x38425053 /* "8BPS" */ || !in.read(2, version) || version != 1
        || !in.skip(6) || !in.read(2, channels) || !in.read(4, height) || !in.read(4, width) || !in.read(2, depth)
        || !in.read(2, mode))
        return false;
    if ((mode != Rgb && mode != Grayscale) || (depth != 8 && depth != 16) || channels < 1 || channels > 56 || width < 1
        || height < 1 || width > 300000 || height > 300000)
        return false;
    const uint32_t colorChannels = mode == Rgb ? 3 : 1;
    if (channels < colorChannels)
        return false;
    const bool alpha = channels > colorChannels;
    const uint32_t usedChannels = colorChannels + (alpha ? 1 : 0);

    uint32_t compression = 0;
    Reader layers;
    int layerCount = 0;
    if (!in.skipSection() || !in.skipSection() || !in.takeSection(layers) || !readLayerCount(layers, layerCount)
        || !in.read(2, compression))
        return false;
    if (compression != 0 && compression != 1)
        return false;

    const int64_t sampleBytes = depth / 8;
    const int64_t rowBytes = int64_t(width) * sampleBytes;
    const int64_t rows = int64_t(channels) * height;
    // Bound the image by what the file can hold before allocating: raw data stores every sample,
    // PackBits needs a 16-bit count per row and at least 2 bytes per 128 bytes of row.
    if (compression == 0 && !in.has(rows * rowBytes))
        return false;
    if (compression == 1 && !in.has(rows * (2 + 2 * ((rowBytes + 127) / 128))))
        return false;
    if (!fitsAllocationLimit(width, height))
        return false;
    reserveDecodedBytes(int64_t(width) * height * 4);

    // Planes of the used channels, one byte per sample (the high byte of 16-bit samples).
    std::vector<unsigned char> planes(size_t(usedChannels) * width * height);
    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    const unsigned char* rowCounts = in.current();
    if (compression == 1) {
        in.skip(rows * 2);
        // Every channel's rows must be present, also those of extra channels that are not read.
        int64_t total = 0;
        for (int64_t i = 0; i < rows; ++i)
            total += (rowCounts[2 * i] << 8) | rowCounts[2 * i + 1];
        if (!in.has(total))
            return false;
    }
    for (uint32_t channel = 0; channel < usedChannels; ++channel) {
        for (uint32_t y = 0; y < height; ++y) {
            const unsigned char* samples = nullptr;
            if (compression == 0) {
                samples = in.current();
                in.skip(rowBytes);
            } else {
                const int64_t index = int64_t(channel) * height + y;
                const int64_t count = (rowCounts[2 * index] << 8) | rowCounts[2 * index + 1];
                if (!in.has(count) || !unpackRow(in.current(), count, row.data(), rowBytes))
                    return false;
                in.skip(count);
                samples = row.data();
            }
            unsigned char* plane = planes.data() + (size_t(channel) * height + y) * width;
            for (uint32_t x = 0; x < width; ++x)
                plane[x] = samples[x * sampleBytes];
        }
    }

    image.width = int(width);
    image.height = int(height);
    image.format = alpha ? UilImage::Format::ARGB : UilImage::Format::RGB;
    const size_t count = size_t(width) * height;
    image.pixels.resize(count);
    const unsigned char* red = planes.data();
    const unsigned char* green = mode == Rgb ? red + count : red;
    const unsigned char* blue = mode == Rgb ? green + count : red;
    const unsigned char* alphaPlane = alpha ? red + size_t(colorChannels) * count : nullptr;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t a = alphaPlane ? alphaPlane[i] : 0xff;
        image.pixels[i] = (a << 24) | (uint32_t(red[i]) << 16) | (uint32_t(green[i]) << 8) | blue[i];
    }
    if (mattedWithWhite)
        *mattedWithWhite = alpha && layerCount < 0;
    return true;
}

void PsdCodec::unmatteFromWhite(QImage& image)
{
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0) {
                line[x] = 0;
                continue;
            }
            auto unmatte = [a](int c) { return std::clamp(((a + c - 255) * 255) / a, 0, 255); };
            line[x] = qRgba(unmatte(qRed(line[x])), unmatte(qGreen(line[x])), unmatte(qBlue(line[x])), a);
        }
    }
}

} // namespace QtUniversalImageLoader

} // namespace vx
