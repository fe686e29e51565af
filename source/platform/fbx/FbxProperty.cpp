/*
 * Stores one typed value: a number directly in mValue, text or an array behind the shared
 * mPayload. Getters convert to the type asked for and throw FormatError when the kind is wrong or
 * an integer result would lose something. Array reads go through arrayInto to decodeInto, which
 * copies, inflates or swaps bytes as the payload needs; checkArray runs the same inflating code
 * without keeping the result. Setters keep a binary property's type where it fits the kind of
 * value, but choose it anew for values from ASCII, and finish with markModified.
 */
#include "platform/fbx/FbxProperty.h"

#include "platform/fbx/ByteOrder.h"
#include "platform/fbx/FbxError.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx {

namespace fbx {

namespace {

// Empty for a property without a source, so the messages built with it read well either way.
std::string offsetText(std::uint64_t offset)
{
    return offset == FormatError::noOffset ? std::string() : " at offset " + std::to_string(offset);
}

// For a std::uint8_t, 255.0 gives 255, while 256.0, -1.0 and 2.5 throw.
template <class Int>
Int checkedWhole(double value, std::uint64_t offset)
{
    // Accept exactly the doubles that convert without loss; NaN fails both comparisons.
    if (!(value >= static_cast<double>(std::numeric_limits<Int>::min())
          && value <= static_cast<double>(std::numeric_limits<Int>::max()))
        || std::trunc(value) != value)
        throw FormatError("value " + std::to_string(value) + offsetText(offset) + " is not a whole number in range",
                          offset);
    return static_cast<Int>(value);
}

template <class Int>
Int checkedNarrow(std::int64_t value, std::uint64_t offset)
{
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        throw FormatError("value " + std::to_string(value) + offsetText(offset) + " is out of range", offset);
    return static_cast<Int>(value);
}

// Takes the elements as they lie in memory, in host byte order, which is what setArrayBytes
// expects.
template <class T>
ByteBuffer toBytes(const std::vector<T>& values)
{
    return ByteBuffer(reinterpret_cast<const unsigned char*>(values.data()), values.size() * sizeof(T));
}

} // namespace

Property::Property() = default;

Property Property::fromInt16(std::int16_t value)
{
    Property p;
    p.mType = Int16;
    p.mValue.i = value;
    return p;
}

Property Property::fromBool(bool value)
{
    Property p;
    p.mType = Bool;
    p.mValue.i = value ? 1 : 0;
    return p;
}

// Keeps the character code as the value of a Bool, so 'T' is stored as 84; toBool and setBool know
// these letters.
Property Property::fromChar(char value)
{
    Property p;
    p.mType = Bool;
    p.mValue.i = static_cast<unsigned char>(value);
    return p;
}

Property Property::fromInt32(std::int32_t value)
{
    Property p;
    p.mType = Int32;
    p.mValue.i = value;
    return p;
}

Property Property::fromInt64(std::int64_t value)
{
    Property p;
    p.mType = Int64;
    p.mValue.i = value;
    return p;
}

Property Property::fromFloat(float value)
{
    Property p;
    p.mType = Float;
    p.mValue.d = value;
    return p;
}

Property Property::fromDouble(double value)
{
    Property p;
    p.mType = Double;
    p.mValue.d = value;
    return p;
}

void Property::setText(std::string text)
{
    // The string sits in a shared allocation that does not move when its pointer is passed on, so
    // the data pointer taken next stays valid, even for a short string kept inside the string
    // object.
    auto owned = std::make_shared<const std::string>(std::move(text));
    viewText(owned, owned->data(), owned->size());
}

// The text is not copied: mValue.text points into memory that owner keeps alive. Replacing
// mPayload without setting the text again would leave that pointer dangling.
void Property::viewText(std::shared_ptr<const void> owner, const char* data, std::size_t size)
{
    mValue.text = data;
    mTextLen = static_cast<std::uint32_t>(size);
    mPayload = std::move(owner);
}

Property Property::fromString(std::string value)
{
    Property p;
    p.mType = String;
    p.setText(std::move(value));
    return p;
}

Property Property::fromRaw(std::string bytes)
{
    Property p = fromString(std::move(bytes));
    p.mType = Raw;
    return p;
}

// Installs values that are already decoded and in host order. It makes a new payload instead of
// changing the old one, which other holders of the pointer may still read.
void Property::setArrayBytes(Type type, ByteBuffer hostBytes, std::uint32_t count)
{
    auto payload = std::make_shared<Payload>();
    // Keep the encoding of the array this replaces; a new array is compressed when that pays.
    if (mPayload && isArray())
        payload->encoding = this->payload()->encoding;
    else
        payload->encoding = hostBytes.size() > 128 ? 1 : 0;
    payload->values = std::move(hostBytes);
    payload->decoded = true;
    payload->count = count;
    mType = type;
    mPayload = std::move(payload);
}

Property Property::fromDoubles(const std::vector<double>& values)
{
    Property p;
    p.setArrayBytes(DoubleArray, toBytes(values), static_cast<std::uint32_t>(values.size()));
    return p;
}

Property Property::fromFloats(const std::vector<float>& values)
{
    Property p;
    p.setArrayBytes(FloatArray, toBytes(values), static_cast<std::uint32_t>(values.size()));
    return p;
}

Property Property::fromInt32s(const std::vector<std::int32_t>& values)
{
    Property p;
    p.setArrayBytes(Int32Array, toBytes(values), static_cast<std::uint32_t>(values.size()));
    return p;
}

Property Property::fromInt64s(const std::vector<std::int64_t>& values)
{
    Property p;
    p.setArrayBytes(Int64Array, toBytes(values), static_cast<std::uint32_t>(values.size()));
    return p;
}

bool Property::isArray() const
{
    switch (mType) {
    case FloatArray:
    case DoubleArray:
    case Int64Array:
    case Int32Array:
    case BoolArray:
    case ByteArray:
        return true;
    default:
        return false;
    }
}

bool Property::isNumber() const
{
    switch (mType) {
    case Int8:
    case UInt8:
    case Int16:
    case Bool:
    case Int32:
    case Float:
    case Double:
    case Int64:
        return true;
    default:
        return false;
    }
}

// Bytes per element once decoded; 0 for a type that is no array.
std::size_t Property::elementSize(Type type)
{
    switch (type) {
    case FloatArray:
    case Int32Array:
        return 4;
    case DoubleArray:
    case Int64Array:
        return 8;
    case BoolArray:
    case ByteArray:
        return 1;
    default:
        return 0;
    }
}

// A source length of zero means the property has no place in a file, as after insertion into a
// node.
std::uint64_t Property::offset() const
{
    if (mSrcLen != 0)
        return mSrcBegin;
    return FormatError::noOffset;
}

std::string Property::describeKind() const
{
    if (isArray())
        return "an array";
    if (mType == String)
        return "a string";
    if (mType == Raw)
        return "raw bytes";
    return "a number";
}

// A Float or Double must hold a whole number: 3.0 gives 3 and 3.5 throws. The other numeric types
// return their stored integer.
std::int64_t Property::toInt64() const
{
    switch (mType) {
    case Float:
    case Double:
        return checkedWhole<std::int64_t>(mValue.d, offset());
    default:
        if (isNumber())
            return mValue.i;
    }
    throw FormatError("expected a number" + offsetText(offset()) + ", found " + describeKind(), offset());
}

// Goes through toInt64, so a fraction is refused there and a whole value such as 3000000000 here,
// by the narrowing.
std::int32_t Property::toInt32() const
{
    return checkedNarrow<std::int32_t>(toInt64(), offset());
}

double Property::toDouble() const
{
    if (mType == Float || mType == Double)
        return mValue.d;
    if (isNumber())
        return static_cast<double>(mValue.i);
    throw FormatError("expected a number" + offsetText(offset()) + ", found " + describeKind(), offset());
}

bool Property::toBool() const
{
    if (mType == Bool)
        return mValue.i != 0 && mValue.i != 'F' && mValue.i != 'N';
    return toDouble() != 0.0;
}

// The view does not own its characters; copy them before changing or destroying the property.
std::string_view Property::toString() const
{
    if (mType != String && mType != Raw)
        throw FormatError("expected a string" + offsetText(offset()) + ", found " + describeKind(), offset());
    return text();
}

// The count comes from the payload, so asking for it decodes nothing.
std::size_t Property::arraySize() const
{
    if (!isArray())
        throw FormatError("expected an array" + offsetText(offset()) + ", found " + describeKind(), offset());
    return payload()->count;
}

// Writes the elements to out in host byte order. The result is not stored in the payload, so each
// read of a compressed array inflates it again. The caller passes count times element size as
// bytes.
void Property::decodeInto(unsigned char* out, std::size_t bytes, const StopCheck* stop) const
{
    const Payload& p = *payload();
    // Decoded values are in host order already and must not reach the swap at the end. The tests
    // for zero bytes keep a possibly null pointer of an empty buffer away from memcpy.
    if (p.decoded) {
        if (bytes)
            std::memcpy(out, p.values.data(), bytes);
        return;
    }
    if (p.encoding == 0) {
        if (bytes)
            std::memcpy(out, p.source->data() + p.dataOffset, bytes);
    } else {
        inflateArray(out, bytes, bytes, stop);
    }
    // Swapping comes after inflating, because the file's byte order applies to the elements and
    // not to the compressed stream.
    if (p.bigEndian)
        swapElements(out, bytes, elementSize(mType));
}

// Inflates exactly bytes bytes and fails if the stream holds more, fewer or damaged data. With
// outSize at least bytes, out receives the whole array; with a smaller one it is a window that
// each piece overwrites, which is enough to check the data.
void Property::inflateArray(unsigned char* out, std::size_t outSize, std::size_t bytes, const StopCheck* stop) const
{
    const Payload& p = *payload();
    const std::string where = " at offset " + std::to_string(p.headerOffset);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw FormatError("cannot start decompressing the array" + where, p.headerOffset);
    stream.next_in = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(p.source->data())
                                                + p.dataOffset);
    stream.avail_in = p.dataLength;
    const bool whole = outSize >= bytes;
    // zlib counts in 32 bits: a larger array is inflated in pieces; with a stop check, in pieces of a
    // few milliseconds' work.
    const bool stoppable = stop && *stop;
    const std::size_t maxPiece = stoppable ? std::size_t(4) << 20 : std::size_t(1) << 30;
    std::size_t produced = 0;
    int status = Z_OK;
    while (status == Z_OK && produced < bytes) {
        if (stoppable && (*stop)()) {
            inflateEnd(&stream);
            throw ReadStopped();
        }
        // For 20000 doubles (160000 bytes) and a window of 65536, the pieces are 65536, 65536 and
        // 28928 bytes. Never asking for more than the remainder keeps the output within the
        // declared size.
        const std::size_t piece = std::min({maxPiece, whole ? bytes - produced : outSize, bytes - produced});
        stream.next_out = whole ? out + produced : out;
        stream.avail_out = static_cast<uInt>(piece);
        status = inflate(&stream, Z_NO_FLUSH);
        produced += piece - stream.avail_out;
    }
    // Offers room for one more byte: if zlib fills it, the array is longer than declared; if not,
    // this call lets it read the end of the stream and its checksum. An empty array skips the loop
    // and is checked here alone.
    if (status == Z_OK) {
        // The declared size is reached before the stream's end: see whether it really holds more.
        unsigned char extra;
        stream.next_out = &extra;
        stream.avail_out = 1;
        status = inflate(&stream, Z_NO_FLUSH);
        if (stream.avail_out == 0) {
            // The stream has no owner that would release it, so inflateEnd must run before every
            // throw from here back to inflateInit.
            inflateEnd(&stream);
            throw FormatError("compressed array" + where + " holds more than its declared " + std::to_string(p.count)
                                  + " values",
                              p.headerOffset);
        }
    }
    inflateEnd(&stream);
    // Damage is reported first, as it may also have cut the output short. When the input merely
    // runs out, zlib answers Z_BUF_ERROR, which passes this test and ends as too few values or, if
    // only the end of the stream is missing, as truncated.
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_STREAM_ERROR)
        throw FormatError("corrupt compressed array" + where, p.headerOffset);
    if (produced < bytes)
        throw FormatError("compressed array" + where + " holds fewer than its declared " + std::to_string(p.count)
                              + " values",
                          p.headerOffset);
    if (status != Z_STREAM_END)
        throw FormatError("truncated compressed array" + where, p.headerOffset);
}

// Allocates for the declared count before decoding, so a corrupt array is found only after that
// memory is taken.
template <class Out>
std::vector<Out> Property::arrayAs() const
{
    std::vector<Out> out(arraySize());
    arrayInto(out.data());
    return out;
}

// Fills out with arraySize() converted elements; the caller provides that room. When the element
// type matches, it decodes straight into out, otherwise through a temporary buffer of the array's
// decoded size.
template <class Out>
void Property::arrayInto(Out* out, const StopCheck* stop) const
{
    const std::size_t n = arraySize();
    const std::size_t size = elementSize(mType);
    const bool same = (std::is_same<Out, double>::value && mType == DoubleArray)
                      || (std::is_same<Out, float>::value && mType == FloatArray)
                      || (std::is_same<Out, std::int32_t>::value && mType == Int32Array)
                      || (std::is_same<Out, std::int64_t>::value && mType == Int64Array);
    if (same) {
        decodeInto(reinterpret_cast<unsigned char*>(out), n * size, stop);
        return;
    }
    ByteBuffer bytes(n * size);
    decodeInto(bytes.data(), bytes.size(), stop);
    const unsigned char* at = bytes.data();
    // Asks the stop check once per 1048576 elements here; decoding before this loop asks on its
    // own schedule. A null stop never ends the loop.
    StopPoll poll(stop, 1 << 20);
    for (std::size_t i = 0; i < n; ++i, at += size) {
        poll.step();
        switch (mType) {
        case FloatArray:
        case DoubleArray: {
            // Both widths are widened to double first, so one conversion serves them. memcpy reads
            // the element from plain bytes without relying on alignment.
            double v;
            if (mType == FloatArray) {
                float f;
                std::memcpy(&f, at, 4);
                v = f;
            } else {
                std::memcpy(&v, at, 8);
            }
            // A floating target takes the nearest value, while an integer target throws on a
            // fraction: 2.5 cannot be read as an integer.
            if constexpr (std::is_floating_point<Out>::value)
                out[i] = static_cast<Out>(v);
            else
                out[i] = checkedWhole<Out>(v, offset());
            break;
        }
        case Int32Array:
        case Int64Array: {
            // Widened to 64 bits so that one range check covers both sources. A floating target
            // may round: 16777217 becomes 16777216 as a float.
            std::int64_t v;
            if (mType == Int32Array) {
                std::int32_t w;
                std::memcpy(&w, at, 4);
                v = w;
            } else {
                std::memcpy(&v, at, 8);
            }
            if constexpr (std::is_floating_point<Out>::value)
                out[i] = static_cast<Out>(v);
            else
                out[i] = checkedNarrow<Out>(v, offset());
            break;
        }
        default:
            // Bool and byte arrays hold one unsigned byte per element, so values run from 0 to
            // 255.
            out[i] = static_cast<Out>(*at);
            break;
        }
    }
}

std::vector<double> Property::toDoubles() const
{
    return arrayAs<double>();
}
std::vector<float> Property::toFloats() const
{
    return arrayAs<float>();
}
std::vector<std::int32_t> Property::toInt32s() const
{
    return arrayAs<std::int32_t>();
}
std::vector<std::int64_t> Property::toInt64s() const
{
    return arrayAs<std::int64_t>();
}
// out must have room for arraySize() values. When stop ends the copy with ReadStopped, out may be
// partly filled.
void Property::copyTo(double* out, const StopCheck& stop) const
{
    arrayInto(out, &stop);
}
void Property::copyTo(std::int64_t* out, const StopCheck& stop) const
{
    arrayInto(out, &stop);
}

// Does nothing for scalars, text, arrays already decoded and uncompressed arrays, as it tests the
// compressed stream and nothing else.
void Property::checkArray() const
{
    if (!isArray() || payload()->decoded || payload()->encoding == 0)
        return;
    // Inflated through a small window: checking a file's arrays costs no memory of their size.
    unsigned char window[1 << 16];
    // The full decoded size is passed as the target while the window is smaller, which makes
    // inflateArray reuse the window.
    inflateArray(window, sizeof window, std::size_t(payload()->count) * elementSize(mType));
}

// A binary number keeps its type and throws when the value does not fit, before anything is
// changed: 300 into a UInt8 leaves the old value. From ASCII the type follows the value: 7 gives
// Int32 and 3000000000 gives Int64.
void Property::setInt64(std::int64_t value)
{
    const bool ascii = mFlags & FromAscii;
    if (ascii || !isNumber()) {
        mType = ascii && value >= std::numeric_limits<std::int32_t>::min()
                        && value <= std::numeric_limits<std::int32_t>::max()
                    ? Int32
                    : Int64;
        // Drops the text or array this property held, since a number does not use the payload.
        mPayload.reset();
    }
    switch (mType) {
    case Int8:
        mValue.i = checkedNarrow<std::int8_t>(value, offset()); // NOLINT(bugprone-signed-char-misuse) signed byte
        break;
    case UInt8:
        mValue.i = checkedNarrow<std::uint8_t>(value, offset());
        break;
    case Int16:
        mValue.i = checkedNarrow<std::int16_t>(value, offset());
        break;
    case Int32:
        mValue.i = checkedNarrow<std::int32_t>(value, offset());
        break;
    case Float:
    case Double:
        mValue.d = static_cast<double>(value);
        break;
    default:
        mValue.i = value;
        break;
    }
    // A number is no bare word, so the mark left by an earlier text value must go.
    mFlags &= ~BareWord;
    markModified();
}

// A value from ASCII always becomes a Double. A binary number keeps its type, so an integer
// property accepts 4.0 but throws on 4.5.
void Property::setDouble(double value)
{
    const bool ascii = mFlags & FromAscii;
    if (ascii || !isNumber()) {
        mType = Double;
        mPayload.reset();
    }
    switch (mType) {
    case Float:
        mValue.d = static_cast<float>(value);
        break;
    case Double:
        mValue.d = value;
        break;
    case Int8:
        mValue.i = checkedWhole<std::int8_t>(value, offset()); // NOLINT(bugprone-signed-char-misuse) signed byte
        break;
    case UInt8:
        mValue.i = checkedWhole<std::uint8_t>(value, offset());
        break;
    case Int16:
        mValue.i = checkedWhole<std::int16_t>(value, offset());
        break;
    case Int32:
        mValue.i = checkedWhole<std::int32_t>(value, offset());
        break;
    case Bool:
        // Stores 1 or 0, which also replaces a letter held before.
        mValue.i = value != 0.0;
        break;
    default:
        mValue.i = checkedWhole<std::int64_t>(value, offset());
        break;
    }
    mFlags &= ~BareWord;
    markModified();
}

void Property::setBool(bool value)
{
    // Some flags are spelled as letters ("Shading: T", "Y"/"N"), in ASCII and binary alike: keep
    // the spelling.
    const bool letters = mType == Bool && (mValue.i == 'T' || mValue.i == 'F');
    // The type is tested as well, because an Int32 of 84 is a number and not the letter 'T'. With
    // letters, setting false turns 'T' into 'F', and setting true turns 'N' into 'Y'.
    const bool yesNo = mType == Bool && (mValue.i == 'Y' || mValue.i == 'N');
    if (letters || yesNo) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): ASCII letters
        mValue.i = letters ? (value ? 'T' : 'F') : (value ? 'Y' : 'N');
    } else {
        // Anything but a Bool may still hold text or an array, which is released here.
        if (mType != Bool)
            mPayload.reset();
        // ASCII has no boolean type apart from letters: write 1 or 0.
        mType = (mFlags & FromAscii) ? Int32 : Bool;
        mValue.i = value ? 1 : 0;
    }
    mFlags &= ~BareWord;
    markModified();
}

// Raw stays Raw; any other type becomes String. The old payload needs no reset, as setText
// replaces it.
void Property::setString(std::string value)
{
    if (mType != String && mType != Raw)
        mType = String;
    // The text stays a bare word only if it was one and is still made of ASCII letters, digits and
    // underscores: "abc_1" qualifies, while "a b" and empty text lose the mark.
    bool bare = (mFlags & BareWord) && !value.empty();
    for (char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            bare = false;
    if (!bare)
        mFlags &= ~BareWord;
    setText(std::move(value));
    markModified();
}

// Keeps the element type of a binary array and converts the values to it; from ASCII, or over
// something that is no array, the result is a DoubleArray. Values are converted before
// setArrayBytes runs, so one that does not fit throws with the old array still in place.
void Property::setDoubles(const std::vector<double>& values)
{
    const auto count = static_cast<std::uint32_t>(values.size());
    if ((mFlags & FromAscii) || !isArray()) {
        setArrayBytes(DoubleArray, toBytes(values), count);
    } else {
        switch (mType) {
        case FloatArray:
            // Values are rounded to float here without an error, unlike the integer cases below,
            // which throw on a fraction or a value out of range.
            setArrayBytes(mType, toBytes(std::vector<float>(values.begin(), values.end())), count);
            break;
        case DoubleArray:
            setArrayBytes(mType, toBytes(values), count);
            break;
        case Int32Array: {
            std::vector<std::int32_t> ints(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                ints[i] = checkedWhole<std::int32_t>(values[i], offset());
            setArrayBytes(mType, toBytes(ints), count);
            break;
        }
        case Int64Array: {
            std::vector<std::int64_t> ints(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                ints[i] = checkedWhole<std::int64_t>(values[i], offset());
            setArrayBytes(mType, toBytes(ints), count);
            break;
        }
        case ByteArray: {
            ByteBuffer bytes(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                bytes.data()[i] = checkedWhole<std::uint8_t>(values[i], offset());
            setArrayBytes(mType, std::move(bytes), count);
            break;
        }
        // What remains is BoolArray, where any nonzero value is stored as 1.
        default: {
            ByteBuffer bools(values.size());
            for (std::size_t i = 0; i < values.size(); ++i)
                bools.data()[i] = values[i] != 0.0;
            setArrayBytes(mType, std::move(bools), count);
            break;
        }
        }
    }
    markModified();
}

// Like setDoubles, but the ASCII type depends on the values: {1, 2} gives an Int32Array, while a
// single 3000000000 makes the whole list an Int64Array. An empty ASCII list counts as fitting and
// gives an Int32Array.
void Property::setInt64s(const std::vector<std::int64_t>& values)
{
    const auto count = static_cast<std::uint32_t>(values.size());
    const bool ascii = mFlags & FromAscii;
    // Held in a local instead of mType, because setArrayBytes must still see the old type to
    // decide whether the old encoding carries over.
    Type type = (ascii || !isArray()) ? Int64Array : mType;
    if (ascii) {
        bool fits = true;
        for (std::int64_t v : values)
            fits = fits && v >= std::numeric_limits<std::int32_t>::min()
                   && v <= std::numeric_limits<std::int32_t>::max();
        type = fits ? Int32Array : Int64Array;
    }
    switch (type) {
    case FloatArray:
        // Large integers lose digits here without an error: from 16777217 on, a float cannot hold
        // every whole number.
        setArrayBytes(type, toBytes(std::vector<float>(values.begin(), values.end())), count);
        break;
    case DoubleArray:
        setArrayBytes(type, toBytes(std::vector<double>(values.begin(), values.end())), count);
        break;
    case Int32Array: {
        std::vector<std::int32_t> ints(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            ints[i] = checkedNarrow<std::int32_t>(values[i], offset());
        setArrayBytes(type, toBytes(ints), count);
        break;
    }
    case Int64Array:
        setArrayBytes(type, toBytes(values), count);
        break;
    case ByteArray: {
        ByteBuffer bytes(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            bytes.data()[i] = checkedNarrow<std::uint8_t>(values[i], offset());
        setArrayBytes(type, std::move(bytes), count);
        break;
    }
    default: {
        ByteBuffer bools(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            bools.data()[i] = values[i] != 0;
        setArrayBytes(type, std::move(bools), count);
        break;
    }
    }
    markModified();
}

// Widens the values and shares the type choice of setInt64s, so a binary Int64Array stays one.
void Property::setInt32s(const std::vector<std::int32_t>& values)
{
    setInt64s(std::vector<std::int64_t>(values.begin(), values.end()));
}

// Types must match before values are looked at. Arrays are compared as decoded bytes, so
// compression and file byte order do not matter, but 0.0 and -0.0 differ. Comparing decodes both
// arrays in full and can throw FormatError on a corrupt one.
bool Property::operator==(const Property& other) const
{
    if (mType != other.mType)
        return false;
    if (isNumber())
        return mValue.i == other.mValue.i;
    if (mType == String || mType == Raw)
        return text() == other.text();
    // Comparing the counts first avoids decoding arrays that cannot be equal, and lets one byte
    // count serve both buffers.
    if (arraySize() != other.arraySize())
        return false;
    const std::size_t bytes = arraySize() * elementSize(mType);
    ByteBuffer a(bytes), b(bytes);
    decodeInto(a.data(), bytes);
    other.decodeInto(b.data(), bytes);
    return bytes == 0 || std::memcmp(a.data(), b.data(), bytes) == 0;
}

// Returns the part before the binary separator, or after the ASCII one, as first:
// "Cube\x00\x01Model" and "Model::Cube" both give {"Cube", "Model"}. Without a separator the whole
// text is first and second is empty.
std::pair<std::string, std::string> Property::splitObjectName(std::string_view value)
{
    // The length 2 is given because the separator starts with a zero byte, which would end a plain
    // C string at once.
    const std::size_t binary = value.find(std::string_view("\x00\x01", 2));
    if (binary != std::string_view::npos)
        return {std::string(value.substr(0, binary)), std::string(value.substr(binary + 2))};
    // Splits at the first "::", so "A::B::C" gives {"B::C", "A"}.
    const std::size_t ascii = value.find("::");
    if (ascii != std::string_view::npos)
        return {std::string(value.substr(ascii + 2)), std::string(value.substr(0, ascii))};
    return {std::string(value), std::string()};
}

} // namespace fbx

} // namespace vx
