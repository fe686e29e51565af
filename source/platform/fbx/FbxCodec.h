#pragma once

// The readers and writers behind Document; internal to this library.

#include "platform/fbx/FbxDocument.h"

namespace vx {

namespace fbx {

// Records nested deeper than this are refused: real files stay below ten levels, and the limit
// keeps a hostile file from exhausting the stack.
constexpr int maxNodeDepth = 64;

class BinaryReader
{
public:
    // Whether the bytes begin as a binary file does, or are a binary file cut short within its magic.
    static bool isBinary(std::string_view bytes);
    static void read(Document& document, const ReadOptions& options);
};

class BinaryWriter
{
public:
    static void write(const Document& document, Sink& sink);
};

class AsciiReader
{
public:
    static void read(Document& document, const ReadOptions& options);
};

class AsciiWriter
{
public:
    static void write(const Document& document, Sink& sink);
};

// Collects small writes and hands them to a sink in large pieces.
class BufferedSink
{
public:
    explicit BufferedSink(Sink& sink)
        : mSink(sink)
    {
        mBuffer.reserve(capacity);
    }
    ~BufferedSink() = default;

    void write(const char* data, std::size_t size)
    {
        if (mBuffer.size() + size > capacity) {
            flush();
            if (size > capacity / 2) {
                mSink.write(data, size);
                mWritten += size;
                return;
            }
        }
        mBuffer.append(data, size);
        mWritten += size;
    }
    void write(const std::string& text) { write(text.data(), text.size()); }
    void put(char c)
    {
        if (mBuffer.size() + 1 > capacity)
            flush();
        mBuffer.push_back(c);
        ++mWritten;
    }
    void flush()
    {
        if (!mBuffer.empty())
            mSink.write(mBuffer.data(), mBuffer.size());
        mBuffer.clear();
    }
    std::uint64_t written() const { return mWritten; }

private:
    static constexpr std::size_t capacity = 1 << 18;
    Sink& mSink;
    std::string mBuffer;
    std::uint64_t mWritten = 0;
};

} // namespace fbx

} // namespace vx
