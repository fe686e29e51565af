#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vx {

namespace fbx {

// A document that cannot be read or a value that is not what the caller asked for. The text names
// the place (byte offset, and for ASCII documents the line) so that a user can find the fault.
class FormatError : public std::runtime_error
{
public:
    static constexpr std::uint64_t noOffset = ~std::uint64_t(0);

    explicit FormatError(const std::string& message, std::uint64_t offset = noOffset)
        : std::runtime_error(message)
        , mOffset(offset)
    {
    }

    // Byte offset in the file the error refers to, or noOffset.
    std::uint64_t offset() const { return mOffset; }

private:
    std::uint64_t mOffset;
};

} // namespace fbx

} // namespace vx
