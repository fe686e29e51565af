#pragma once

#include "platform/fbx/FbxError.h"
#include "platform/fbx/FbxNode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace vx {

namespace fbx {

struct ReadOptions
{
    // Decode every compressed array while reading, so that corrupt data fails the read rather than
    // the first access. Costs the time of inflating everything.
    bool checkArrays = false;
    // Files larger than this are not read.
    std::uint64_t maxFileBytes = std::uint64_t(4) << 30;
    // Memory the document may take beyond its file's bytes (its records, values and the decoded
    // size of its arrays, as loadCost counts them); 0 for loadBudget of the file's size.
    std::uint64_t memoryBudget = 0;
    // Asked every few thousand records, values and array values, and between pieces of the file's
    // bytes; once it answers true the read throws ReadStopped. Arrays decoded later take their own.
    StopCheck stop = nullptr;
};

// The memory a document read from a file of that size may take: 64 MiB and eight bytes for each
// byte of the file. Real models need two to seven times their file's size (records with their values,
// arrays at their decoded size); counts in a file can claim far more (a compressed array may declare a
// thousand times its bytes, an empty record of 14 bytes costs a node of 152): such a file is refused
// before that memory is taken.
std::uint64_t loadBudget(std::uint64_t fileBytes);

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
    enum class Format
    {
        Binary,
        Ascii
    };

    Document();
    Document(Format format, std::uint32_t version);

    // Throw FormatError on an unreadable file or malformed content; the text names the offset;
    // ReadStopped when the options' stop check asked to stop.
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

    // The memory the read counted against its budget: records and values, and every array at its
    // decoded size, whether or not it has been decoded yet.
    std::uint64_t loadCost() const { return mLoadCost; }

    // Decodes every array of the document once; throws FormatError at the first corrupt one.
    void checkArrays() const;

    // Writes to a temporary file beside path and renames it over path only when all went well.
    void save(const std::string& path) const;
    // Writes into a file the caller opened (through a folder's descriptor, say) at its current
    // offset; errors name `name`. The caller syncs and closes it.
    void save(int descriptor, const std::string& name) const;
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
    std::string mHeaderTail; // the two bytes after the magic (0x1A, byte order)
    std::uint64_t mFooterOffset = 0;
    std::string mFooter; // bytes after the top-level null record (up to the extension)
    bool mHasExtension = false;
    std::string mExtensionFooter;
    std::uint64_t mLoadCost = 0;
};

// Counts what a reader builds against the budget of its read and refuses the document, naming the
// offset, once the budget is spent; internal to the readers.
class LoadBudget
{
public:
    LoadBudget(const ReadOptions& options, std::uint64_t fileBytes);
    // `what` names the item for the error ("record"); an array also gives its number of values.
    void spend(std::uint64_t bytes, std::uint64_t offset, const char* what, std::uint64_t values = 0);
    void refund(std::uint64_t bytes) { mSpent -= std::min(bytes, mSpent); }
    std::uint64_t spent() const { return mSpent; }
    // One more item read (a value of a list, say) that is not counted on its own.
    void step() { mPoll.step(); }

private:
    StopPoll mPoll;
    std::uint64_t mBudget;
    std::uint64_t mFileBytes;
    std::uint64_t mSpent = 0;
};

} // namespace fbx

} // namespace vx
