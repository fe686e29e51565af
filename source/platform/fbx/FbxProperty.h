#pragma once

#include "platform/fbx/ByteBuffer.h"
#include "platform/fbx/FbxError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

namespace fbx {

using SharedBytes = std::shared_ptr<const SourceBytes>;

// One value of a node: a typed scalar, a string, raw bytes or an array. The type code is the
// one-letter code of the binary format; ASCII documents map their text onto the same codes
// (whole numbers to 'I' or 'L', other numbers to 'D', single-letter words to 'C', quoted text to
// 'S', "*N { a: ... }" and FBX 6 lists of more than 16 numbers to 'i', 'l' or 'd').
//
// Arrays of binary documents stay encoded (as read, zlib-compressed or raw) until a caller asks for
// their values; asking decodes them afresh each time and may throw FormatError when the stored data
// is corrupt. A value changed through a setter keeps its type code in binary documents (a float
// array stays float) and is written back in that type; ASCII values take the kind of the setter.
class Property
{
public:
    enum Type : char
    {
        Int8 = 'Z',
        UInt8 = 'B',
        Int16 = 'Y',
        Bool = 'C',
        Int32 = 'I',
        Float = 'F',
        Double = 'D',
        Int64 = 'L',
        FloatArray = 'f',
        DoubleArray = 'd',
        Int64Array = 'l',
        Int32Array = 'i',
        BoolArray = 'b',
        ByteArray = 'c', // raw bytes kept as an array (thumbnails, audio)
        String = 'S',
        Raw = 'R',
    };

    Property();

    static Property fromInt16(std::int16_t value);
    static Property fromBool(bool value);
    static Property fromChar(char value);
    static Property fromInt32(std::int32_t value);
    static Property fromInt64(std::int64_t value);
    static Property fromFloat(float value);
    static Property fromDouble(double value);
    static Property fromString(std::string value);
    static Property fromRaw(std::string bytes);
    static Property fromDoubles(const std::vector<double>& values);
    static Property fromFloats(const std::vector<float>& values);
    static Property fromInt32s(const std::vector<std::int32_t>& values);
    static Property fromInt64s(const std::vector<std::int64_t>& values);

    Type type() const { return mType; }
    bool isArray() const;
    bool isNumber() const; // a scalar number of any width, including 'C', 'Z' and 'B'
    bool isString() const { return mType == String; }
    bool isRaw() const { return mType == Raw; }

    // Scalars. Throw FormatError when the property is of another kind (an array or text), or when a
    // double does not fit the integer asked for.
    std::int64_t toInt64() const;
    std::int32_t toInt32() const;
    double toDouble() const;
    bool toBool() const;
    // Text of 'S' and bytes of 'R' (binary strings keep the "Name\x00\x01Class" form as it is).
    // The view stays valid as long as the property (or a copy of it) exists.
    std::string_view toString() const;

    // Arrays: the number of elements, and the elements converted to the type asked for.
    std::size_t arraySize() const;
    std::vector<double> toDoubles() const;
    std::vector<float> toFloats() const;
    std::vector<std::int32_t> toInt32s() const;
    std::vector<std::int64_t> toInt64s() const;
    // The same conversions into storage of the caller's, which holds arraySize() elements: for
    // callers that keep the values in containers of their own, without a vector between. A stop
    // check is asked every few MiB of a large array; once it answers true ReadStopped is thrown.
    void copyTo(double* out, const StopCheck& stop = {}) const;
    void copyTo(std::int64_t* out, const StopCheck& stop = {}) const;
    // Checks that an encoded array decodes; throws FormatError naming its offset if not.
    void checkArray() const;

    void setInt64(std::int64_t value);
    void setDouble(double value);
    void setBool(bool value);
    void setString(std::string value);
    void setDoubles(const std::vector<double>& values);
    void setInt32s(const std::vector<std::int32_t>& values);
    void setInt64s(const std::vector<std::int64_t>& values);

    // True once a setter has run on this property (it is then written from its value, not copied).
    bool isModified() const { return mFlags & Modified; }
    // Byte offset of the value in the file it was read from, or FormatError::noOffset.
    std::uint64_t offset() const;

    // Values compare equal when type and content match (encoding and source do not matter).
    bool operator==(const Property& other) const;
    bool operator!=(const Property& other) const { return !(*this == other); }

    // Splits an object name of either form, "Name\x00\x01Class" (binary) or "Class::Name" (ASCII),
    // into its name and class; a string of neither form is all name.
    static std::pair<std::string, std::string> splitObjectName(std::string_view value);

private:
    friend class BinaryReader;
    friend class BinaryParser;
    friend class AsciiParser;
    friend class NumberList;
    friend class BinaryWriter;
    friend class BinaryEncoder;
    friend class AsciiEncoder;
    friend class AsciiReader;
    friend class AsciiWriter;
    friend class Node;

    enum Flag : std::uint8_t
    {
        Modified = 1,
        FromAscii = 2, // read from an ASCII document: setters may change the number kind
        BareWord = 4,  // ASCII text written without quotes
        PlainList = 8, // ASCII array written as a plain list of numbers (FBX 6)
    };

    // Array content, shared between copies of a property and replaced (never changed) by setters.
    struct Payload
    {
        ByteBuffer values; // decoded array elements, host byte order
        bool decoded = false;
        std::uint32_t count = 0; // array elements
        // An array still encoded as read from a binary file:
        SharedBytes source;
        std::uint64_t headerOffset = 0; // offset of the array's count field in source
        std::uint64_t dataOffset = 0;
        std::uint32_t dataLength = 0;
        std::uint32_t encoding = 0; // 0 raw, 1 zlib
        bool bigEndian = false;
    };

    static std::size_t elementSize(Type type);
    void decodeInto(unsigned char* out, std::size_t bytes, const StopCheck* stop = nullptr) const;
    // Inflates an encoded array, checking that it holds exactly `bytes` bytes: into `out` when it
    // holds `bytes`, else through `out` as a window of `outSize` bytes that is overwritten.
    void inflateArray(unsigned char* out, std::size_t outSize, std::size_t bytes,
                      const StopCheck* stop = nullptr) const;
    template <class Out>
    std::vector<Out> arrayAs() const;
    template <class Out>
    void arrayInto(Out* out, const StopCheck* stop = nullptr) const;
    std::string describeKind() const;
    void setArrayBytes(Type asciiType, ByteBuffer hostBytes, std::uint32_t count);
    void markModified() { mFlags |= Modified; }
    const Payload* payload() const { return static_cast<const Payload*>(mPayload.get()); }
    std::string_view text() const { return std::string_view(mValue.text, mTextLen); }
    void setText(std::string text);
    // Text that lives in bytes owned elsewhere (usually the file the document was read from).
    void viewText(std::shared_ptr<const void> owner, const char* data, std::size_t size);
    bool hasSource() const { return mSrcLen != 0; }
    std::uint64_t srcEnd() const { return mSrcBegin + mSrcLen; }

    Type mType = Int32;
    std::uint8_t mFlags = 0;
    // Where the value was read: ASCII text [mSrcBegin, mSrcBegin + mSrcLen), preceded by mGapLen
    // bytes of separators and comments; for binary, the offset of the type code.
    std::uint32_t mSrcLen = 0;
    std::uint32_t mGapLen = 0;
    std::uint32_t mTextLen = 0;
    std::uint64_t mSrcBegin = 0;
    union
    {
        std::int64_t i;
        double d;
        const char* text; // 'S', 'R'
    } mValue{};
    // What the value's content lives in: an array's Payload, or the bytes a string points into.
    std::shared_ptr<const void> mPayload;
};

} // namespace fbx

} // namespace vx
