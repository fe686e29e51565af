#pragma once

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

namespace fbx {

// Bytes that are never zero-filled: decoded arrays and files are written over completely, and
// filling a large buffer twice (zeros, then values) costs as much as parsing what goes into it.
// A large buffer has a memory mapping of its own, on huge pages where the system offers them (a
// few hundred page faults instead of a quarter million for a 1 GB file), and grows by remapping,
// never by copying.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t size) { resize(size); }
    ByteBuffer(const unsigned char* data, std::size_t size)
    {
        resize(size);
        if (size)
            std::memcpy(mData, data, size);
    }
    ByteBuffer(ByteBuffer&& other) noexcept
        : mData(std::exchange(other.mData, nullptr))
        , mSize(std::exchange(other.mSize, 0))
        , mMapped(std::exchange(other.mMapped, 0))
    {
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept
    {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
        std::swap(mMapped, other.mMapped);
        return *this;
    }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer() { release(); }

    unsigned char* data() { return mData; }
    const unsigned char* data() const { return mData; }
    std::size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }

    // Keeps the first min(size, new size) bytes; bytes added are not initialised.
    void resize(std::size_t size)
    {
        if (size == mSize)
            return;
        if (size == 0) {
            release();
            return;
        }
        if (size >= largeSize) {
            const std::size_t mapped = (size + hugePage - 1) / hugePage * hugePage;
            if (mMapped) {
                void* moved = mremap(mData, mMapped, mapped, MREMAP_MAYMOVE);
                if (moved == MAP_FAILED)
                    throw std::bad_alloc();
                mData = static_cast<unsigned char*>(moved);
            } else {
                void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (memory == MAP_FAILED)
                    throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
                madvise(memory, mapped, MADV_HUGEPAGE);
#endif
                if (mSize)
                    std::memcpy(memory, mData, mSize);
                std::free(mData);
                mData = static_cast<unsigned char*>(memory);
            }
            mMapped = mapped;
        } else if (mMapped) {
            void* memory = std::malloc(size);
            if (!memory)
                throw std::bad_alloc();
            std::memcpy(memory, mData, size);
            munmap(mData, mMapped);
            mMapped = 0;
            mData = static_cast<unsigned char*>(memory);
        } else {
            void* grown = std::realloc(mData, size);
            if (!grown)
                throw std::bad_alloc();
            mData = static_cast<unsigned char*>(grown);
        }
        mSize = size;
    }

private:
    static constexpr std::size_t hugePage = std::size_t(2) << 20;
    static constexpr std::size_t largeSize = 2 * hugePage;

    void release()
    {
        if (mMapped)
            munmap(mData, mMapped);
        else
            std::free(mData);
        mData = nullptr;
        mSize = 0;
        mMapped = 0;
    }

    unsigned char* mData = nullptr;
    std::size_t mSize = 0;
    std::size_t mMapped = 0; // bytes of the buffer's own mapping, or 0 for memory from malloc
};

// The bytes a document was read from, whole: text handed in by a caller, or a file's bytes read
// straight into a buffer of their own.
class SourceBytes
{
public:
    explicit SourceBytes(std::string text)
        : mText(std::move(text))
        , mView(mText)
    {
    }
    explicit SourceBytes(ByteBuffer bytes)
        : mBuffer(std::move(bytes))
        , mView(reinterpret_cast<const char*>(mBuffer.data()), mBuffer.size())
    {
    }
    SourceBytes(const SourceBytes&) = delete;
    SourceBytes& operator=(const SourceBytes&) = delete;

    const char* data() const { return mView.data(); }
    std::size_t size() const { return mView.size(); }
    std::string_view view() const { return mView; }

private:
    std::string mText;
    ByteBuffer mBuffer;
    std::string_view mView;
};

} // namespace fbx

} // namespace vx
