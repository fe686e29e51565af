#include "qel_tools/image/PsdCodec.h"

#include "qel_tools/image/ImageFile.h"

#include <algorithm>
#include <utility>
#include <vector>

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

    // The planes are stored one after the other; a row of each used channel is read at a time, so that
    // every texel's samples are at hand at their full depth. first[channel] is where its rows begin.
    std::vector<int64_t> first(usedChannels);
    const unsigned char* rowCounts = in.current();
    const auto rowCount = [rowCounts](int64_t index) {
        return int64_t((rowCounts[2 * index] << 8) | rowCounts[2 * index + 1]);
    };
    if (compression == 0) {
        for (uint32_t channel = 0; channel < usedChannels; ++channel)
            first[channel] = int64_t(channel) * height * rowBytes;
    } else {
        in.skip(rows * 2);
        // Every channel's rows must be present, also those of extra channels that are not read.
        int64_t total = 0;
        for (int64_t i = 0; i < rows; ++i) {
            if (i % height == 0 && i / height < usedChannels)
                first[size_t(i / height)] = total;
            total += rowCount(i);
        }
        if (!in.has(total))
            return false;
    }
    const unsigned char* data = in.current();
    std::vector<unsigned char> unpacked(compression == 1 ? size_t(usedChannels * rowBytes) : 0);
    // Calls visit(y, samples) for each row y, samples[channel] being that row of the channel, until visit
    // returns false. False when a row does not unpack to its width.
    const auto forEachRow = [&](const auto& visit) {
        std::vector<int64_t> next = first;
        const unsigned char* samples[4] = {};
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t channel = 0; channel < usedChannels; ++channel) {
                if (compression == 0) {
                    samples[channel] = data + next[channel];
                    next[channel] += rowBytes;
                    continue;
                }
                const int64_t count = rowCount(int64_t(channel) * height + y);
                unsigned char* row = unpacked.data() + channel * rowBytes;
                if (!unpackRow(data + next[channel], count, row, rowBytes))
                    return false;
                samples[channel] = row;
                next[channel] += count;
            }
            if (!visit(y, samples))
                return true;
        }
        return true;
    };
    const auto value = [sampleBytes](const unsigned char* row, uint32_t x) {
        const unsigned char* sample = row + x * sampleBytes;
        return sampleBytes == 2 ? (uint32_t(sample[0]) << 8) | sample[1] : uint32_t(sample[0]);
    };

    // Photoshop mattes the merged image of a document with transparent layers against white, and says so
    // by a negative layer count; other writers give the same count to straight colours. Matted against
    // white, no colour lies below its white share (the maximum less alpha), within a step of the 8 bits
    // kept: a 16-bit document may have been composed at 8 bits.
    const uint32_t maxValue = depth == 16 ? 0xffff : 0xff;
    const uint32_t tolerance = depth == 16 ? 257 : 1;
    bool matted = alpha && layerCount < 0;
    if (matted && !forEachRow([&](uint32_t, const unsigned char* const* samples) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t whiteShare = maxValue - value(samples[colorChannels], x);
                for (uint32_t channel = 0; channel < colorChannels; ++channel) {
                    if (value(samples[channel], x) + tolerance < whiteShare) {
                        matted = false;
                        return false;
                    }
                }
            }
            return true;
        }))
        return false;

    // Un-matted at the full depth; of 16-bit samples the high byte is kept.
    const uint32_t shift = depth - 8;
    std::vector<uint32_t> pixels(size_t(width) * height);
    if (!forEachRow([&](uint32_t y, const unsigned char* const* samples) {
            uint32_t* line = pixels.data() + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t a = alpha ? value(samples[colorChannels], x) : maxValue;
                uint32_t colour[3] = {};
                for (uint32_t channel = 0; channel < colorChannels; ++channel) {
                    const uint32_t stored = value(samples[channel], x);
                    colour[channel] = (matted ? unmatteFromWhite(stored, a, maxValue) : stored) >> shift;
                }
                if (mode != Rgb)
                    colour[1] = colour[2] = colour[0];
                line[x] = ((a >> shift) << 24) | (colour[0] << 16) | (colour[1] << 8) | colour[2];
            }
            return true;
        }))
        return false;

    image.width = int(width);
    image.height = int(height);
    image.format = alpha ? UilImage::Format::ARGB : UilImage::Format::RGB;
    image.pixels = std::move(pixels);
    if (mattedWithWhite)
        *mattedWithWhite = matted;
    return true;
}

uint32_t PsdCodec::unmatteFromWhite(uint32_t colour, uint32_t alpha, uint32_t maxValue)
{
    const int64_t premultiplied = int64_t(alpha) + colour - maxValue;
    if (alpha == 0 || premultiplied <= 0)
        return 0;
    // To the nearest: the colour found, matted again, gives back the stored one.
    return uint32_t(std::min<int64_t>((premultiplied * maxValue + alpha / 2) / alpha, maxValue));
}

} // namespace QtUniversalImageLoader

} // namespace vx
