#include "platform/fbx/FbxDocument.h"

#include "platform/fbx/FbxCodec.h"
#include "platform/fbx/FbxError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace fbx {

namespace {

struct FileCloser
{
    void operator()(std::FILE* file) const
    {
        if (file)
            std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

class StringSink : public Sink
{
public:
    explicit StringSink(std::string& out) : mOut(out) {}
    void write(const char* data, std::size_t size) override { mOut.append(data, size); }

private:
    std::string& mOut;
};

class FileSink : public Sink
{
public:
    FileSink(std::FILE* file, const std::string& path) : mFile(file), mPath(path) {}
    void write(const char* data, std::size_t size) override
    {
        if (size && std::fwrite(data, 1, size, mFile) != size)
            throw FormatError("cannot write " + mPath + ": " + std::strerror(errno));
    }

private:
    std::FILE* mFile;
    const std::string& mPath;
};

void checkAllArrays(const Node& node)
{
    for (const Property& p : node.properties())
        if (p.isArray())
            p.checkArray();
    for (const Node& child : node.children())
        checkAllArrays(child);
}

} // namespace

Document::Document() = default;

Document::Document(Format format, std::uint32_t version) : mFormat(format), mVersion(version) {}

Document Document::load(const std::string& path, const ReadOptions& options)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw FormatError("cannot open " + path + ": " + std::strerror(errno));
    // Read straight into the buffer the document keeps: a large file is neither copied nor
    // zero-filled first.
    std::size_t expected = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(file.get());
        if (size > 0)
            expected = static_cast<std::size_t>(size);
        std::fseek(file.get(), 0, SEEK_SET);
    }
    ByteBuffer bytes(expected + 1); // one byte more shows that the file ends where it was measured
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() + std::max<std::size_t>(bytes.size() / 2, 1 << 16));
        const std::size_t got = std::fread(bytes.data() + used, 1, bytes.size() - used, file.get());
        used += got;
        if (got == 0)
            break;
    }
    if (std::ferror(file.get()))
        throw FormatError("cannot read " + path + ": " + std::strerror(errno));
    bytes.resize(used);
    return read(std::make_shared<const SourceBytes>(std::move(bytes)), options);
}

Document Document::parse(std::string bytes, const ReadOptions& options)
{
    return read(std::make_shared<const SourceBytes>(std::move(bytes)), options);
}

Document Document::read(SharedBytes bytes, const ReadOptions& options)
{
    Document document;
    document.mSource = std::move(bytes);
    if (BinaryReader::isBinary(document.mSource->view()))
        BinaryReader::read(document, options);
    else
        AsciiReader::read(document, options);
    return document;
}

void Document::checkArrays() const
{
    checkAllArrays(mRoot);
    checkAllArrays(mExtension);
}

void Document::write(Sink& sink) const
{
    if (mFormat == Format::Binary)
        BinaryWriter::write(*this, sink);
    else
        AsciiWriter::write(*this, sink);
}

std::string Document::toBytes() const
{
    std::string out;
    StringSink sink(out);
    write(sink);
    return out;
}

void Document::save(const std::string& path) const
{
    const std::string temporary = path + ".part";
    File file(std::fopen(temporary.c_str(), "wb"));
    if (!file)
        throw FormatError("cannot create " + temporary + ": " + std::strerror(errno));
    try {
        FileSink sink(file.get(), temporary);
        write(sink);
        if (std::fflush(file.get()) != 0)
            throw FormatError("cannot write " + temporary + ": " + std::strerror(errno));
        std::FILE* raw = file.release();
        if (std::fclose(raw) != 0)
            throw FormatError("cannot write " + temporary + ": " + std::strerror(errno));
    } catch (...) {
        file.reset();
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        throw FormatError("cannot replace " + path + ": " + std::strerror(error));
    }
}

} // namespace fbx
