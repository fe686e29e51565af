// Binary FBX writing: the layout FbxBinaryReader.cpp describes. Arrays that were not changed are
// copied in their original encoding; changed ones are encoded again as they were (zlib or raw).

#include "platform/fbx/ByteOrder.h"
#include "platform/fbx/FbxCodec.h"
#include "platform/fbx/FbxError.h"

#include <zlib.h>

#include <cstring>
#include <unordered_map>

namespace vx {

namespace fbx {

namespace {

// The literal is 20 characters, and sizeof counts its terminating zero as well, so run() writes 21
// bytes. With the 2 tail bytes and the 4-byte version, the first record starts at offset 27.
const char binaryMagic[] = "Kaydara FBX Binary  ";
const unsigned char footerMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                       0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
const unsigned char defaultFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                           0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
// A footer is: 16 id bytes, zero padding, version (4 bytes), 120 zero bytes, the 16 magic bytes.
constexpr std::size_t footerFixedTail = 4 + 120 + 16;

// Tests the half-open range [from, to); an empty range counts as zero. The caller must have
// checked that `to` lies within the string.
bool isZero(const std::string& bytes, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

// Encodes one document in a single forward pass. The sink cannot seek back, so each record's end
// offset is computed from nodeSize() before its first byte goes out. The size methods and the
// write methods therefore have to agree byte for byte: a change to one needs the same change in
// the other, or the offsets point into the wrong place.
class BinaryEncoder
{
public:
    BinaryEncoder(const Document& document, Sink& sink)
        : mDocument(document)
        , mOut(sink)
        , mBig(document.mBigEndian)
        , mWide(document.mVersion >= 7500)
    {
    }

    void run()
    {
        const Document& d = mDocument;
        mOut.write(binaryMagic, sizeof binaryMagic);
        char tail[2] = {0x1a, static_cast<char>(mBig ? 1 : 0)};
        // The tail bytes as read are reused only while their second byte still states the byte
        // order being written; otherwise the default pair stands.
        if (d.mHeaderTail.size() == 2 && (d.mHeaderTail[1] != 0) == mBig)
            std::memcpy(tail, d.mHeaderTail.data(), 2);
        mOut.write(tail, 2);
        number<std::uint32_t>(d.mVersion);
        for (const Node& node : d.mRoot.mChildren)
            writeNode(node);
        // The top-level list is closed even when it has no records.
        nullRecord(d.mRoot);
        if (d.mSource)
            writeFooter(d.mFooter, d.mFooterOffset);
        else
            writeFooter(std::string(), mOut.written());
        // Extension records follow the footer, and their end offsets go on counting from the start
        // of the output, not from the extension.
        if (d.mHasExtension) {
            for (const Node& node : d.mExtension.mChildren)
                writeNode(node);
            nullRecord(d.mExtension);
            mOut.write(d.mExtensionFooter);
        }
        // BufferedSink does not flush when destroyed, so without this call the last buffered piece
        // would be lost.
        mOut.flush();
    }

private:
    // Three numbers of 8 or 4 bytes and one byte for the name length: 3 * 8 + 1 = 25, 3 * 4 + 1 =
    // 13.
    std::size_t headerLength() const { return mWide ? 25 : 13; }

    template <class T>
    void number(T value)
    {
        unsigned char bytes[sizeof(T)];
        storeNumber(bytes, value, mBig);
        mOut.write(reinterpret_cast<const char*>(bytes), sizeof(T));
    }

    // Ends a list of records with one header's worth of bytes. They are copied from the source
    // where possible, which keeps them as read even if they were not all zero.
    void nullRecord(const Node& owner)
    {
        static const char zeros[25] = {};
        // Versions on either side of 7500 have headers of different length, so after such a change
        // the source's record has the wrong size and zeros are written.
        const bool sameWidth = (mDocument.mReadVersion >= 7500) == mWide;
        // Position 0 stands for no record read: the magic is there, so no record can be.
        if (owner.mNullRecordAt != 0 && mDocument.mSource && sameWidth
            && owner.mNullRecordAt + headerLength() <= mDocument.mSource->size())
            mOut.write(mDocument.mSource->data() + owner.mNullRecordAt, headerLength());
        else
            mOut.write(zeros, headerLength());
    }

    // Asked by both nodeSize() and writeNode(), so that the bytes counted are the bytes written. A
    // node with an empty block still gets its null record.
    static bool writesNullRecord(const Node& node)
    {
        return node.mHasBlock || (!node.mChildren.empty() && !node.mChildrenWithoutBlock);
    }

    // Stored bytes can be reused only if the array was not decoded, still has its source and is in
    // the byte order being written. Compressed data in the other order has to be unpacked before
    // its elements can be swapped.
    bool copiesVerbatim(const Property& p) const
    {
        const auto* payload = p.payload();
        return payload && !payload->decoded && payload->source && payload->bigEndian == mBig;
    }

    // The bytes of an array that cannot be copied as read: changed, made in memory, or read in the
    // other byte order.
    const std::string& encodedArray(const Property& p)
    {
        // An array's size is needed once for its own node, again for every enclosing node, and its
        // bytes once more when written. The cache makes that one compression per payload.
        auto found = mEncoded.find(p.mPayload.get());
        if (found != mEncoded.end())
            return found->second;
        const std::size_t size = Property::elementSize(p.mType);
        ByteBuffer host(std::size_t(p.payload()->count) * size);
        p.decodeInto(host.data(), host.size());
        // The swap has to come before compression, since the reader of the file sees the elements
        // only after inflating them.
        if (mBig)
            swapElements(host.data(), host.size(), size);
        std::string encoded;
        if (p.payload()->encoding == 1) {
            // compressBound gives the worst-case size; compress2 then sets length to the size
            // really used, and the string is cut to it.
            uLongf length = compressBound(static_cast<uLong>(host.size()));
            encoded.resize(length);
            if (compress2(reinterpret_cast<Bytef*>(&encoded[0]), &length, host.data(), static_cast<uLong>(host.size()),
                          Z_DEFAULT_COMPRESSION)
                != Z_OK)
                throw FormatError("cannot compress an array of " + std::to_string(p.payload()->count) + " values");
            encoded.resize(length);
        } else {
            encoded.assign(reinterpret_cast<const char*>(host.data()), host.size());
        }
        // The reference stays valid while more arrays are added, because unordered_map does not
        // move its elements when it rehashes.
        return mEncoded.emplace(p.mPayload.get(), std::move(encoded)).first->second;
    }

    // Counts the type byte too: an Int32 is 1 + 4 = 5, a string 1 + 4 + its length, and an array 1
    // + 3 * 4 = 13 plus its data. Must match writeProperty().
    std::uint64_t propertySize(const Property& p)
    {
        switch (p.mType) {
        case Property::Int16:
            return 3;
        case Property::Int8:
        case Property::UInt8:
        case Property::Bool:
            return 2;
        case Property::Int32:
        case Property::Float:
            return 5;
        case Property::Double:
        case Property::Int64:
            return 9;
        case Property::String:
        case Property::Raw:
            return 5 + p.mTextLen;
        default:
            return 13 + (copiesVerbatim(p) ? p.payload()->dataLength : encodedArray(p).size());
        }
    }

    std::uint64_t propertiesSize(const Node& node)
    {
        std::uint64_t size = 0;
        for (const Property& p : node.mProperties)
            size += propertySize(p);
        return size;
    }

    // The size of the record with all its descendants. In the narrow layout, a childless node
    // without a block, with an 8-byte name and one Int32, takes 13 + 8 + 5 = 26 bytes; as the
    // first record, at offset 27, its end offset is 53.
    std::uint64_t nodeSize(const Node& node)
    {
        std::uint64_t size = headerLength() + node.mName.size() + propertiesSize(node);
        for (const Node& child : node.mChildren)
            size += nodeSize(child);
        if (writesNullRecord(node))
            size += headerLength();
        return size;
    }

    void writeNode(const Node& node)
    {
        // The name length is stored in a single byte.
        if (node.mName.size() > 255)
            throw FormatError("node name longer than 255 bytes: " + node.mName.substr(0, 40) + "...");
        // Has to be taken before any byte of this record is written, because written() is then the
        // record's own start.
        const std::uint64_t end = mOut.written() + nodeSize(node);
        const std::uint64_t propsSize = propertiesSize(node);
        if (mWide) {
            number<std::uint64_t>(end);
            number<std::uint64_t>(node.mProperties.size());
            number<std::uint64_t>(propsSize);
        } else {
            // This one check covers all three fields: the properties lie before the end, and each
            // takes at least two bytes, so neither their size nor their count can exceed it.
            if (end > 0xffffffffu)
                throw FormatError("the document is too large for FBX version " + std::to_string(mDocument.mVersion)
                                  + " (save it as 7500 or later)");
            number<std::uint32_t>(static_cast<std::uint32_t>(end));
            number<std::uint32_t>(static_cast<std::uint32_t>(node.mProperties.size()));
            number<std::uint32_t>(static_cast<std::uint32_t>(propsSize));
        }
        mOut.put(static_cast<char>(node.mName.size()));
        mOut.write(node.mName);
        for (const Property& p : node.mProperties)
            writeProperty(p);
        for (const Node& child : node.mChildren)
            writeNode(child);
        if (writesNullRecord(node))
            nullRecord(node);
    }

    // Writes the type byte and then the value; the bytes must add up to what propertySize()
    // returned.
    void writeProperty(const Property& p)
    {
        mOut.put(static_cast<char>(p.mType));
        switch (p.mType) {
        case Property::Int16:
            number<std::int16_t>(static_cast<std::int16_t>(p.mValue.i));
            break;
        case Property::Int8:
        case Property::UInt8:
        case Property::Bool:
            mOut.put(static_cast<char>(p.mValue.i));
            break;
        case Property::Int32:
            number<std::int32_t>(static_cast<std::int32_t>(p.mValue.i));
            break;
        case Property::Float:
            number<float>(static_cast<float>(p.mValue.d));
            break;
        case Property::Double:
            number<double>(p.mValue.d);
            break;
        case Property::Int64:
            number<std::int64_t>(p.mValue.i);
            break;
        case Property::String:
        case Property::Raw:
            number<std::uint32_t>(p.mTextLen);
            mOut.write(p.mValue.text, p.mTextLen);
            break;
        default: {
            const auto& payload = *p.payload();
            number<std::uint32_t>(payload.count);
            number<std::uint32_t>(payload.encoding);
            // The same test as in propertySize(), so the length counted there is the length
            // written here.
            if (copiesVerbatim(p)) {
                number<std::uint32_t>(payload.dataLength);
                mOut.write(payload.source->data() + payload.dataOffset, payload.dataLength);
            } else {
                // writeNode() has already sized this property, so this finds the cached bytes.
                const std::string& encoded = encodedArray(p);
                number<std::uint32_t>(static_cast<std::uint32_t>(encoded.size()));
                mOut.write(encoded);
            }
            break;
        }
        }
    }

    // Writes the footer read with the document, or a new one. When the records before it changed
    // length, its zero padding is adjusted so that the version field keeps its 16-byte alignment.
    void writeFooter(const std::string& original, std::uint64_t originalOffset)
    {
        const std::uint64_t offset = mOut.written();
        std::string footer = original;
        if (!mDocument.mSource) {
            footer.assign(reinterpret_cast<const char*>(defaultFooterId), 16);
            // Puts the version on a multiple of 16, with 5 to 20 zeros before it. For offset 1000,
            // (1000 + 20) % 16 is 12, so pad is 4 and the version lands at 1000 + 16 + 4 + 4 =
            // 1024.
            const std::size_t pad = 16 - (offset + 16 + 4) % 16;
            footer.append(4 + pad, '\0');
            footer.append(footerFixedTail, '\0');
            std::memcpy(&footer[footer.size() - 16], footerMagic, 16);
        } else {
            const std::size_t size = footer.size();
            // True only for a footer that has the known layout and has moved by something other
            // than a multiple of 16. The size test comes first because the others index from the
            // end. The unsigned difference also works when the records shrank, as 2^64 is a
            // multiple of 16.
            const bool standard = size >= 16 + 4 + footerFixedTail && (offset - originalOffset) % 16 != 0
                                  && std::memcmp(footer.data() + size - 16, footerMagic, 16) == 0
                                  && isZero(footer, size - 136, size - 16)
                                  && isZero(footer, 16, size - footerFixedTail);
            if (!standard && mDocument.mVersion == mDocument.mReadVersion) {
                mOut.write(footer);
                return;
            }
            if (!standard) {
                // Only the version changed: put the new one in place if the footer has its slot.
                if (size >= footerFixedTail && std::memcmp(footer.data() + size - 16, footerMagic, 16) == 0) {
                    unsigned char version[4];
                    storeNumber<std::uint32_t>(version, mDocument.mVersion, mBig);
                    std::memcpy(&footer[size - footerFixedTail], version, 4);
                }
                mOut.write(footer);
                return;
            }
            const std::size_t padding = size - 16 - footerFixedTail;
            const long shift = static_cast<long>((offset - originalOffset) % 16);
            const std::size_t low = padding >= 5 ? 5 : 4;
            // Picks the padding in low to low + 15 that cancels the shift; adding 16 is needed
            // because % keeps the sign of a negative value. With padding 8 and shift 4, low is 5
            // and (3 - 4) becomes 15, giving 20: the version moves by 4 + 12 = 16 bytes and stays
            // aligned.
            const std::size_t newPadding =
                low + static_cast<std::size_t>(((static_cast<long>(padding - low) - shift) % 16 + 16) % 16);
            footer = footer.substr(0, 16) + std::string(newPadding, '\0') + footer.substr(size - footerFixedTail);
        }
        // Reached by new and re-padded footers alike; both end in the fixed tail, whose first four
        // bytes are the version.
        unsigned char version[4];
        storeNumber<std::uint32_t>(version, mDocument.mVersion, mBig);
        std::memcpy(&footer[footer.size() - footerFixedTail], version, 4);
        mOut.write(footer);
    }

    const Document& mDocument;
    BufferedSink mOut;
    bool mBig;
    bool mWide;
    // Keyed by payload address, so properties that share a payload share its encoding. The entries
    // are kept until the encoder is destroyed.
    std::unordered_map<const void*, std::string> mEncoded;
};

void BinaryWriter::write(const Document& document, Sink& sink)
{
    BinaryEncoder(document, sink).run();
}

} // namespace fbx

} // namespace vx
