#pragma once

#include <cstdint>
#include <cstring>

namespace vx {

namespace fbx {

// Loads and stores of numbers in a file's byte order (FBX is little-endian unless its header says
// otherwise); the host is assumed little-endian, as every platform we build for is.
template <class T>
inline T loadNumber(const unsigned char* at, bool bigEndian)
{
    T value;
    if (!bigEndian) {
        std::memcpy(&value, at, sizeof(T));
        return value;
    }
    unsigned char swapped[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        swapped[i] = at[sizeof(T) - 1 - i];
    std::memcpy(&value, swapped, sizeof(T));
    return value;
}

template <class T>
inline void storeNumber(unsigned char* at, T value, bool bigEndian)
{
    std::memcpy(at, &value, sizeof(T));
    if (bigEndian) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) {
            unsigned char t = at[i];
            at[i] = at[sizeof(T) - 1 - i];
            at[sizeof(T) - 1 - i] = t;
        }
    }
}

// Reverses every element of size elementSize in place.
inline void swapElements(unsigned char* data, std::size_t bytes, std::size_t elementSize)
{
    if (elementSize < 2)
        return;
    for (std::size_t at = 0; at + elementSize <= bytes; at += elementSize) {
        for (std::size_t i = 0; i < elementSize / 2; ++i) {
            unsigned char t = data[at + i];
            data[at + i] = data[at + elementSize - 1 - i];
            data[at + elementSize - 1 - i] = t;
        }
    }
}

} // namespace fbx

} // namespace vx
