#pragma once

#include "platform/fbx/FbxNode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fbx {

struct ReadOptions
{
    // Decode every compressed array while reading, so that corrupt data fails the read rather than
    // the first access. Costs the time of inflating everything.
    bool checkArrays = false;
};

// Receives the bytes a writer produces.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual void write(const char* data, std::size_t size) = 0;
};

// A whole FBX file, binary or ASCII, as a node tree. Reading keeps the file's bytes, so that saving
// an unchanged document reproduces the file exactly, and a changed one keeps everything it did not
// change (layout and comments of ASCII files, encoding of untouched binary arrays, the footer).
class Document
{
public:
    enum class Format { Binary, Ascii };

    Document();
    Document(Format format, std::uint32_t version);

    // Throw FormatError on an unreadable file or malformed content; the text names the offset.
    static Document load(const std::string& path, const ReadOptions& options = {});
    static Document parse(std::string bytes, const ReadOptions& options = {});

    Format format() const { return mFormat; }
    // 7400 for FBX 7.4 and so on; ASCII documents take it from their first comment or header.
    std::uint32_t version() const { return mVersion; }
    // A binary document may be written in another version (record headers are 64-bit from 7500)
    // or byte order.
    void setVersion(std::uint32_t version) { mVersion = version; }
    bool isBigEndian() const { return mBigEndian; }
    void setBigEndian(bool bigEndian) { mBigEndian = bigEndian; }

    Node& root() { return mRoot; }
    const Node& root() const { return mRoot; }
    // Records after the footer of FBX 6 binary files (a second header section), else empty.
    Node& extension() { return mExtension; }
    const Node& extension() const { return mExtension; }

    // Decodes every array of the document once; throws FormatError at the first corrupt one.
    void checkArrays() const;

    // Writes to a temporary file beside path and renames it over path only when all went well.
    void save(const std::string& path) const;
    std::string toBytes() const;
    void write(Sink& sink) const;

private:
    static Document read(SharedBytes bytes, const ReadOptions& options);

    friend class BinaryReader;
    friend class BinaryParser;
    friend class AsciiParser;
    friend class NumberList;
    friend class BinaryWriter;
    friend class BinaryEncoder;
    friend class AsciiEncoder;
    friend class AsciiReader;
    friend class AsciiWriter;

    Format mFormat = Format::Binary;
    std::uint32_t mVersion = 7400;
    bool mBigEndian = false;
    Node mRoot;
    Node mExtension;
    SharedBytes mSource; // bytes the document was read from, for unchanged parts
    // Binary layout kept for exact output.
    std::uint32_t mReadVersion = 0;
    std::string mHeaderTail;    // the two bytes after the magic (0x1A, byte order)
    std::uint64_t mFooterOffset = 0;
    std::string mFooter;        // bytes after the top-level null record (up to the extension)
    bool mHasExtension = false;
    std::string mExtensionFooter;
};

} // namespace fbx
