/*
 * Brings documents in from a path or from memory and writes them out to a sink, a string, a
 * descriptor or a path. Both ways in end in read(), which keeps the bytes as the document's source
 * and picks the reader from their content; all ways out go through write(), which picks the writer
 * from the document's format. Failures of the system calls are thrown as FormatError with the name
 * of the file. LoadBudget keeps the count of the memory a load may take.
 */
#include "platform/fbx/FbxDocument.h"

#include "platform/fbx/FbxCodec.h"
#include "platform/fbx/FbxError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace fbx {

namespace {

// Meant for modes that already failed S_ISREG; what is neither folder, pipe nor device, such as a
// socket, gets the general wording.
std::string kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder, not a file";
    if (S_ISFIFO(mode))
        return "not a regular file (a pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "not a regular file (a device)";
    return "not a regular file";
}

// Owns an open descriptor and closes it on every way out of load(), exceptions included. It cannot
// be copied, since two owners would close the same number twice.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : mFd(fd)
    {
    }
    ~Descriptor() { ::close(mFd); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

private:
    int mFd;
};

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
    explicit StringSink(std::string& out)
        : mOut(out)
    {
    }
    void write(const char* data, std::size_t size) override { mOut.append(data, size); }

private:
    std::string& mOut;
};

// Borrows both the stream and the path, so they must outlive it. fwrite may only fill the stream's
// buffer, so a full disk can show up as late as the flush or close in writeAndClose().
class FileSink : public Sink
{
public:
    FileSink(std::FILE* file, const std::string& path)
        : mFile(file)
        , mPath(path)
    {
    }
    void write(const char* data, std::size_t size) override
    {
        if (size && std::fwrite(data, 1, size, mFile) != size)
            throw FormatError("cannot write " + mPath + ": " + std::strerror(errno));
    }

private:
    std::FILE* mFile;
    const std::string& mPath;
};

// Writes the document through the stream and closes it; errors name `name`.
void writeAndClose(const Document& document, File file, const std::string& name)
{
    // The stream is held by value, so an exception from here on still closes it.
    FileSink sink(file.get(), name);
    document.write(sink);
    if (std::fflush(file.get()) != 0)
        throw FormatError("cannot write " + name + ": " + std::strerror(errno));
    // fclose ends the stream even when it fails, so ownership is given up first; otherwise the
    // destructor would close it a second time. Closing by hand also lets the error be seen, which
    // FileCloser drops.
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0)
        throw FormatError("cannot write " + name + ": " + std::strerror(errno));
}

void checkAllArrays(const Node& node)
{
    for (const Property& p : node.properties())
        if (p.isArray())
            p.checkArray();
    for (const Node& child : node.children())
        checkAllArrays(child);
}

} // namespace

std::uint64_t loadBudget(std::uint64_t fileBytes)
{
    // Real models cost two to seven times their file's bytes (records with their values, arrays at
    // their decoded size); an empty record costs eleven, a compressed array up to a thousand.
    constexpr std::uint64_t floor = std::uint64_t(64) << 20;
    constexpr std::uint64_t perFileByte = 8;
    // A file of 10 MiB gets 64 + 8 * 10 = 144 MiB, and even a tiny one gets the full 64 MiB.
    return floor + perFileByte * fileBytes;
}

// A memoryBudget of 0 means no explicit limit was given, and the limit then follows from the
// file's size.
LoadBudget::LoadBudget(const ReadOptions& options, std::uint64_t fileBytes)
    : mPoll(options.stop)
    , mBudget(options.memoryBudget ? options.memoryBudget : loadBudget(fileBytes))
    , mFileBytes(fileBytes)
{
}

void LoadBudget::spend(std::uint64_t bytes, std::uint64_t offset, const char* what, std::uint64_t values)
{
    mPoll.step();
    // mSpent never exceeds mBudget, so the subtraction cannot wrap, whereas mSpent + bytes could
    // overflow for a huge claimed size. Spending exactly what is left is allowed; a refused amount
    // is not counted.
    if (bytes <= mBudget - mSpent) {
        mSpent += bytes;
        return;
    }
    throw FormatError(std::string(what) + (values ? " of " + std::to_string(values) + " values" : std::string())
                          + " at offset " + std::to_string(offset) + " would take the document past "
                          + std::to_string(mBudget >> 20) + " MiB of memory, the limit for a file of "
                          + std::to_string(mFileBytes) + " bytes",
                      offset);
}

Document::Document() = default;

Document::Document(Format format, std::uint32_t version)
    : mFormat(format)
    , mVersion(version)
{
}

Document Document::load(const std::string& path, const ReadOptions& options)
{
    // A name from a project or a dropped file may be a pipe or a device: only regular files are
    // opened, without waiting for a writer, and checked again once open.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        throw FormatError("cannot open " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw FormatError("cannot open " + path + ": " + kindOf(info.st_mode));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw FormatError("cannot open " + path + ": " + std::strerror(errno));
    const Descriptor file(fd);
    // Refills info from the open descriptor, so the type and size used below belong to the file
    // really opened, even if the path was replaced after stat.
    if (::fstat(fd, &info) != 0)
        throw FormatError("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw FormatError("cannot open " + path + ": " + kindOf(info.st_mode));
    const std::uint64_t cap = options.maxFileBytes;
    auto tooLarge = [&] {
        return FormatError(path + " is larger than the limit of " + std::to_string(cap) + " bytes");
    };
    if (std::uint64_t(info.st_size) > cap)
        throw tooLarge();
    // Read straight into the buffer the document keeps: a large file is neither copied nor
    // zero-filled first. One byte more than measured shows that the file ends where it was measured.
    ByteBuffer bytes(std::size_t(info.st_size) + 1);
    std::size_t used = 0;
    // In pieces, so that a stop is seen while a large file is read from a slow disk.
    constexpr std::size_t piece = std::size_t(16) << 20;
    const StopPoll poll(options.stop);
    for (;;) {
        poll.check();
        // A full buffer means the file grew after it was measured. It is enlarged before reading,
        // since a read of zero bytes would return 0 and pass for the end of the file. A file
        // measured at 1000 bytes starts with 1001 and grows to 1001 + 65536 = 66537, or to one
        // byte over the cap if that is less.
        if (used == bytes.size()) {
            if (used > cap)
                throw tooLarge();
            bytes.resize(std::size_t(
                std::min<std::uint64_t>(cap + 1, bytes.size() + std::max<std::size_t>(bytes.size() / 2, 1 << 16))));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, std::min(piece, bytes.size() - used));
        if (got < 0) {
            // A signal interrupted the read before any data came; the retry passes the stop check
            // again.
            if (errno == EINTR)
                continue;
            throw FormatError("cannot read " + path + ": " + std::strerror(errno));
        }
        if (got == 0)
            break;
        used += std::size_t(got);
    }
    if (used > cap)
        throw tooLarge();
    // Drops the extra byte, and the unfilled rest if the file turned out shorter than measured.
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
    // Has to be set before a reader is called, as the readers are given only the document and the
    // options.
    document.mSource = std::move(bytes);
    if (BinaryReader::isBinary(document.mSource->view()))
        BinaryReader::read(document, options);
    else
        AsciiReader::read(document, options);
    return document;
}

// The extension records form a tree of their own, which a walk from mRoot would not reach.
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

// The copy shares its file position with the caller's descriptor, so writing starts where that one
// stands and moves it along. Nothing is truncated.
void Document::save(int descriptor, const std::string& name) const
{
    // A stream of its own over a copy of the descriptor: closing it leaves the caller's open.
    const int copy = ::dup(descriptor);
    File file(copy >= 0 ? ::fdopen(copy, "wb") : nullptr);
    if (!file) {
        // Saved first because close may change errno. When fdopen fails, the copy belongs to no
        // stream and has to be closed here.
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        throw FormatError("cannot write " + name + ": " + std::strerror(error));
    }
    writeAndClose(*this, std::move(file), name);
}

// Writes a file beside the target and renames it over the target once it is complete, so a failed
// save leaves the old file as it was. Being in the same folder keeps the rename within one file
// system.
void Document::save(const std::string& path) const
{
    const std::string temporary = path + ".part";
    File file(std::fopen(temporary.c_str(), "wb"));
    if (!file)
        throw FormatError("cannot create " + temporary + ": " + std::strerror(errno));
    try {
        // Returns only after the stream is flushed and closed, so the rename below does not expose
        // a file with data still in the stream's buffer.
        writeAndClose(*this, std::move(file), temporary);
    } catch (...) {
        file.reset();
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept before remove, which may overwrite errno.
        const int error = errno;
        std::remove(temporary.c_str());
        throw FormatError("cannot replace " + path + ": " + std::strerror(error));
    }
}

} // namespace fbx

} // namespace vx
