// Binary FBX reading. Layout (public description of the format, Blender Foundation, 2013): a 27-byte
// header ("Kaydara FBX Binary  \0", 0x1A, a byte-order byte, the version as uint32), then node
// records: end offset, property count, property list length (uint32 each, uint64 from version
// 7500), name length (uint8), name, properties, children and a null record closing the children.
// A null record of the same size ends the top-level list; a footer follows. FBX 6 files carry a
// second record section after the footer.

#include "platform/fbx/ByteOrder.h"
#include "platform/fbx/FbxCodec.h"
#include "platform/fbx/FbxError.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace fbx {

namespace {

const char binaryMagic[] = "Kaydara FBX Binary  "; // followed by its terminating zero: 21 bytes
constexpr std::size_t headerSize = 27;
const unsigned char footerMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                       0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

// Deflate cannot expand data by more than about 1032:1; an array that claims more values than its
// compressed bytes can hold is refused before anything is allocated for it.
constexpr std::uint64_t maxInflateRatio = 1032;

std::string at(std::uint64_t offset)
{
    return " at offset " + std::to_string(offset);
}

struct RecordHeader
{
    std::uint64_t end = 0;
    std::uint64_t propertyCount = 0;
    std::uint64_t propertyBytes = 0;
    std::uint8_t nameLength = 0;
};

} // namespace

class BinaryParser
{
public:
    BinaryParser(Document& document, bool bigEndian, bool wide, const ReadOptions& options)
        : mDocument(document)
        , mData(reinterpret_cast<const unsigned char*>(document.mSource->data()))
        , mSize(document.mSource->size())
        , mBig(bigEndian)
        , mWide(wide)
        , mBudget(options, document.mSource->size())
    {
    }

    std::uint64_t loadCost() const { return mBudget.spent(); }

    std::size_t headerLength() const { return mWide ? 25 : 13; }

    template <class T>
    T number(std::uint64_t pos) const
    {
        return loadNumber<T>(mData + pos, mBig);
    }

    void need(std::uint64_t pos, std::uint64_t bytes, std::uint64_t limit, const char* what) const
    {
        if (pos > limit || bytes > limit - pos)
            throw FormatError(std::string("truncated ") + what + at(pos), pos);
    }

    RecordHeader header(std::uint64_t pos, std::uint64_t limit) const
    {
        need(pos, headerLength(), limit, "record header");
        RecordHeader h;
        if (mWide) {
            h.end = number<std::uint64_t>(pos);
            h.propertyCount = number<std::uint64_t>(pos + 8);
            h.propertyBytes = number<std::uint64_t>(pos + 16);
            h.nameLength = mData[pos + 24];
        } else {
            h.end = number<std::uint32_t>(pos);
            h.propertyCount = number<std::uint32_t>(pos + 4);
            h.propertyBytes = number<std::uint32_t>(pos + 8);
            h.nameLength = mData[pos + 12];
        }
        return h;
    }

    // A record with a zero end offset is a null record: a real record ends after it starts. Its
    // other fields should be zero too; Maya leaves other bytes in some, which is read where a null
    // record must stand anyway (closing its parent's children, or the top-level list) and kept for
    // writing back.
    bool isNullRecord(std::uint64_t pos, const RecordHeader& h, std::uint64_t limit, int depth, Node& parent) const
    {
        if (h.end != 0)
            return false;
        for (std::size_t i = 0; i < headerLength(); ++i) {
            if (mData[pos + i] != 0) {
                if (depth > 1 && pos + headerLength() != limit)
                    throw FormatError("malformed null record" + at(pos), pos);
                parent.mNullRecordAt = pos;
                break;
            }
        }
        return true;
    }

    // Reads records until a null record or the limit; returns the position after the list.
    std::uint64_t readList(Node& parent, std::uint64_t pos, std::uint64_t limit, int depth, bool& nullRecord)
    {
        nullRecord = false;
        while (pos < limit) {
            const RecordHeader h = header(pos, limit);
            if (isNullRecord(pos, h, limit, depth, parent)) {
                nullRecord = true;
                return pos + headerLength();
            }
            mBudget.spend(sizeof(Node) + (h.nameLength > 15 ? h.nameLength : 0), pos, "record");
            parent.mChildren.emplace_back();
            pos = readNode(parent.mChildren.back(), pos, h, limit, depth);
        }
        return pos;
    }

    std::uint64_t readNode(Node& node, std::uint64_t pos, const RecordHeader& h, std::uint64_t limit, int depth)
    {
        if (depth > maxNodeDepth)
            throw FormatError("records nested deeper than " + std::to_string(maxNodeDepth) + at(pos), pos);
        // A record that runs past the last byte says the file was cut short, whatever its parent.
        if (h.end > mSize && h.end > pos)
            throw FormatError("the file is cut short: record" + at(pos) + " ends at " + std::to_string(h.end)
                                  + ", past the file's end at " + std::to_string(mSize),
                              pos);
        if (h.end <= pos || h.end > limit)
            throw FormatError("record" + at(pos) + " ends at " + std::to_string(h.end)
                                  + ", outside its parent (which ends at " + std::to_string(limit) + ")",
                              pos);
        const std::uint64_t nameStart = pos + headerLength();
        if (h.end < nameStart || h.nameLength > h.end - nameStart || h.propertyBytes > h.end - nameStart - h.nameLength)
            throw FormatError("name and properties of the record" + at(pos) + " overrun its end", pos);
        node.mHasSource = true;
        node.mBegin = pos;
        node.mName.assign(reinterpret_cast<const char*>(mData + nameStart), h.nameLength);
        std::uint64_t p = nameStart + h.nameLength;
        const std::uint64_t propsEnd = p + h.propertyBytes;
        // Every property takes at least two bytes, so the list length bounds the count.
        node.mProperties.reserve(static_cast<std::size_t>(std::min(h.propertyCount, h.propertyBytes / 2)));
        for (std::uint64_t i = 0; i < h.propertyCount; ++i) {
            if (p >= propsEnd)
                throw FormatError("record" + at(pos) + " declares " + std::to_string(h.propertyCount)
                                      + " properties but its property list holds only " + std::to_string(i),
                                  pos);
            mBudget.spend(sizeof(Property), p, "value");
            node.mProperties.emplace_back();
            p = readProperty(node.mProperties.back(), p, propsEnd);
        }
        if (p != propsEnd) {
            throw FormatError("property list of the record" + at(pos) + " is " + std::to_string(h.propertyBytes)
                                  + " bytes long but its properties fill "
                                  + std::to_string(p - (propsEnd - h.propertyBytes)),
                              pos);
        }
        bool nullRecord = false;
        p = readList(node, p, h.end, depth + 1, nullRecord);
        if (p != h.end)
            throw FormatError("record" + at(pos) + " has " + std::to_string(h.end - p) + " bytes after its null record",
                              p);
        node.mHasBlock = nullRecord;
        node.mChildrenWithoutBlock = !nullRecord && !node.mChildren.empty();
        return h.end;
    }

    std::uint64_t readProperty(Property& property, std::uint64_t pos, std::uint64_t limit)
    {
        const char type = static_cast<char>(mData[pos]);
        property.mSrcBegin = pos;
        property.mSrcLen = 1;
        std::uint64_t p = pos + 1;
        auto scalar = [&](std::size_t width) {
            need(p, width, limit, "property value");
            p += width;
        };
        switch (type) {
        case 'Y':
            scalar(2);
            property.mValue.i = number<std::int16_t>(pos + 1);
            break;
        case 'C':
        case 'B':
            scalar(1);
            property.mValue.i = mData[pos + 1];
            break;
        case 'Z':
            scalar(1);
            // A signed byte: its sign is meant.
            property.mValue.i = static_cast<std::int8_t>(mData[pos + 1]); // NOLINT(bugprone-signed-char-misuse)
            break;
        case 'I':
            scalar(4);
            property.mValue.i = number<std::int32_t>(pos + 1);
            break;
        case 'F':
            scalar(4);
            property.mValue.d = number<float>(pos + 1);
            break;
        case 'D':
            scalar(8);
            property.mValue.d = number<double>(pos + 1);
            break;
        case 'L':
            scalar(8);
            property.mValue.i = number<std::int64_t>(pos + 1);
            break;
        case 'S':
        case 'R': {
            need(p, 4, limit, "string length");
            const std::uint32_t length = number<std::uint32_t>(p);
            p += 4;
            need(p, length, limit, type == 'S' ? "string" : "raw data");
            property.viewText(mDocument.mSource, reinterpret_cast<const char*>(mData + p), length);
            p += length;
            break;
        }
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'b':
        case 'c': {
            need(p, 12, limit, "array header");
            auto payload = std::make_shared<Property::Payload>();
            payload->count = number<std::uint32_t>(p);
            payload->encoding = number<std::uint32_t>(p + 4);
            payload->dataLength = number<std::uint32_t>(p + 8);
            payload->headerOffset = pos;
            payload->dataOffset = p + 12;
            payload->source = mDocument.mSource;
            payload->bigEndian = mBig;
            const std::uint64_t bytes = std::uint64_t(payload->count)
                                        * Property::elementSize(static_cast<Property::Type>(type));
            need(p + 12, payload->dataLength, limit, "array");
            if (payload->encoding == 0) {
                if (payload->dataLength != bytes) {
                    throw FormatError("array" + at(pos) + " of " + std::to_string(payload->count) + " values needs "
                                          + std::to_string(bytes) + " bytes but holds "
                                          + std::to_string(payload->dataLength),
                                      pos);
                }
            } else if (payload->encoding == 1) {
                if (bytes > std::uint64_t(payload->dataLength) * maxInflateRatio + 64) {
                    throw FormatError("compressed array" + at(pos) + " declares " + std::to_string(payload->count)
                                          + " values, more than its " + std::to_string(payload->dataLength)
                                          + " bytes can hold",
                                      pos);
                }
            } else {
                throw FormatError("array" + at(pos) + " has unknown encoding " + std::to_string(payload->encoding),
                                  pos);
            }
            // Counted at the size it decodes to: whoever reads the array holds that much.
            mBudget.spend(bytes + sizeof(Property::Payload), pos, "array", payload->count);
            p += 12 + payload->dataLength;
            property.mPayload = std::move(payload);
            break;
        }
        default:
            throw FormatError("unknown property type " + std::to_string(static_cast<unsigned char>(type)) + at(pos),
                              pos);
        }
        property.mType = static_cast<Property::Type>(type);
        return p;
    }

    void readDocument()
    {
        Document& d = mDocument;
        bool nullRecord = false;
        std::uint64_t pos = readList(d.mRoot, headerSize, mSize, 1, nullRecord);
        // Without the closing null record the file was cut short, even if it ends between records.
        if (!nullRecord)
            throw FormatError("truncated file: the record list has no end" + at(pos), pos);
        d.mFooterOffset = pos;
        d.mFooter.assign(reinterpret_cast<const char*>(mData + pos), mSize - pos);

        // FBX 6 files follow the footer with a second record section (closed by a null record) and a
        // second footer; it is looked for in every version, so that converted files read back.
        // Anything else after the footer stays raw bytes.
        const std::string magic(reinterpret_cast<const char*>(footerMagic), sizeof footerMagic);
        const std::size_t found = d.mFooter.find(magic);
        if (found == std::string::npos)
            return;
        const std::uint64_t sectionStart = pos + found + sizeof footerMagic;
        if (sectionStart + headerLength() > mSize)
            return;
        Node extension;
        bool extensionNull = false;
        std::uint64_t end;
        try {
            end = readList(extension, sectionStart, mSize, 1, extensionNull);
        } catch (const FormatError&) {
            return; // not records after all: keep the bytes as they are
        }
        if (!extensionNull || extension.mChildren.empty())
            return;
        d.mExtension = std::move(extension);
        d.mHasExtension = true;
        d.mFooter.resize(found + sizeof footerMagic);
        d.mExtensionFooter.assign(reinterpret_cast<const char*>(mData + end), mSize - end);
    }

private:
    Document& mDocument;
    const unsigned char* mData;
    std::uint64_t mSize;
    bool mBig;
    bool mWide;
    LoadBudget mBudget;
};

// A file that ends within the magic is a binary file cut short, not text, once it holds the magic's first
// word and the space after it: no text FBX begins "Kaydara " (a name is followed by ':').
constexpr std::size_t shortestCutMagic = 8;

bool BinaryReader::isBinary(std::string_view bytes)
{
    const std::size_t compared = std::min(bytes.size(), sizeof binaryMagic);
    return compared >= shortestCutMagic && std::memcmp(bytes.data(), binaryMagic, compared) == 0;
}

void BinaryReader::read(Document& document, const ReadOptions& options)
{
    const std::string_view bytes = document.mSource->view();
    if (bytes.size() < headerSize) {
        throw FormatError("the file is cut short: truncated header at offset " + std::to_string(bytes.size())
                              + ", the file has only " + std::to_string(bytes.size()) + " of its "
                              + std::to_string(headerSize) + " bytes",
                          bytes.size());
    }
    document.mFormat = Document::Format::Binary;
    document.mHeaderTail = std::string(bytes.substr(sizeof binaryMagic, 2));
    document.mBigEndian = bytes[22] != 0;
    document.mVersion = loadNumber<std::uint32_t>(reinterpret_cast<const unsigned char*>(bytes.data()) + 23,
                                                  document.mBigEndian);
    document.mReadVersion = document.mVersion;
    BinaryParser parser(document, document.mBigEndian, document.mVersion >= 7500, options);
    parser.readDocument();
    document.mLoadCost = parser.loadCost();
    if (options.checkArrays)
        document.checkArrays();
}

} // namespace fbx

} // namespace vx
