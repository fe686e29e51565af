// ASCII FBX reading. The text form of the same node tree: "Name: value, value {" opens a node with
// children, a line "Name: values" is a leaf, "}" closes, ";" starts a comment. Strings are quoted
// (a quote inside is written "&quot;"); numbers are written as C numbers; 7.x writes arrays as
// "*count { a: v,v,... }" while 6.x writes long value lists, which may continue on the next line
// after a comma. Every node and value keeps its place in the text so that the writer can copy what
// did not change.

#include "platform/fbx/FbxCodec.h"
#include "platform/fbx/FbxError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace vx {

namespace fbx {

namespace {

// A character for a message: itself when printable, else its code.
std::string quoted(char c)
{
    if (static_cast<unsigned char>(c) >= ' ' && static_cast<unsigned char>(c) < 0x7f)
        return std::string("'") + c + "'";
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(c));
    return std::string("byte ") + code;
}

} // namespace

// Numbers of a list or array, stored as they are read in the narrowest type that holds them all:
// 32-bit whole numbers, widened in place to 64 bits or to doubles by the first number that needs it.
// The buffer becomes the array's storage as it is, so every number is written to memory once.
class NumberList
{
public:
    NumberList(std::size_t hint, LoadBudget& budget, std::uint64_t offset)
        : mHint(std::max<std::size_t>(hint, 16))
        , mBudget(budget)
        , mOffset(offset)
    {
    }
    // A list given up (or what store did not keep) gives its memory back.
    ~NumberList() { mBudget.refund(mBuffer.size()); }
    NumberList(const NumberList&) = delete;
    NumberList& operator=(const NumberList&) = delete;

    std::size_t size() const { return mCount; }

    void add(bool real, std::int64_t whole, double value)
    {
        if (real) {
            if (mKind != Real)
                widen(Real);
            put(value);
        } else if (mKind == Int32 && whole >= std::numeric_limits<std::int32_t>::min()
                   && whole <= std::numeric_limits<std::int32_t>::max()) {
            put(static_cast<std::int32_t>(whole));
        } else if (mKind == Real) {
            put(static_cast<double>(whole));
        } else {
            if (mKind == Int32)
                widen(Int64);
            put(whole);
        }
    }

    // Makes p an array of the narrowest type that holds every number.
    void store(Property& p);

private:
    enum Kind
    {
        Int32,
        Int64,
        Real
    };

    std::size_t width() const { return mKind == Int32 ? 4 : 8; }

    template <class T>
    void put(T value)
    {
        if (mCount == mAllocated)
            grow();
        std::memcpy(mBuffer.data() + mCount * sizeof(T), &value, sizeof(T));
        ++mCount;
    }

    void grow()
    {
        const std::size_t allocated = mAllocated ? mAllocated * 2 : mHint;
        reserveBytes(allocated * width());
        mAllocated = allocated;
    }

    void reserveBytes(std::size_t bytes)
    {
        if (bytes > mBuffer.size())
            mBudget.spend(bytes - mBuffer.size(), mOffset, "list of numbers");
        mBuffer.resize(bytes);
    }

    // From the end down, as each number's new place starts at or after its old one.
    void widen(Kind kind)
    {
        if (mAllocated)
            reserveBytes(mAllocated * 8);
        unsigned char* data = mBuffer.data();
        for (std::size_t i = mCount; i-- > 0;) {
            std::int64_t whole;
            if (mKind == Int32) {
                std::int32_t narrow;
                std::memcpy(&narrow, data + i * 4, 4);
                whole = narrow;
            } else {
                std::memcpy(&whole, data + i * 8, 8);
            }
            if (kind == Real) {
                const double real = static_cast<double>(whole);
                std::memcpy(data + i * 8, &real, 8);
            } else {
                std::memcpy(data + i * 8, &whole, 8);
            }
        }
        mKind = kind;
    }

    std::size_t mHint;
    LoadBudget& mBudget;
    std::uint64_t mOffset;
    ByteBuffer mBuffer;
    std::size_t mAllocated = 0;
    std::size_t mCount = 0;
    Kind mKind = Int32;
};

class AsciiParser
{
public:
    static constexpr std::size_t maxTupleSize = 16;

    AsciiParser(Document& document, const ReadOptions& options)
        : mDocument(document)
        , mText(document.mSource->data())
        , mSize(document.mSource->size())
        , mBudget(options, document.mSource->size())
    {
    }

    std::uint64_t loadCost() const { return mBudget.spent(); }

    void run()
    {
        Node& root = mDocument.mRoot;
        root.mHasSource = true;
        root.mHasBlock = false;
        parseChildren(root, 0, true);
        if (root.mChildren.empty())
            fail("no FBX records in the file", mPos);
        root.mTailBegin = root.mChildren.empty() ? 0 : root.mChildren.back().mEnd;
        root.mEnd = mSize;
        mDocument.mFormat = Document::Format::Ascii;
        mDocument.mVersion = detectVersion();
        mDocument.mReadVersion = mDocument.mVersion;
    }

private:
    [[noreturn]] void fail(const std::string& what, std::uint64_t at) const
    {
        const std::uint64_t line = 1 + std::count(mText, mText + std::min<std::uint64_t>(at, mSize), '\n');
        throw FormatError(what + " at line " + std::to_string(line) + " (offset " + std::to_string(at) + ")", at);
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
    static bool isNameChar(char c)
    {
        return static_cast<unsigned char>(c) > ' ' && c != ':' && c != ',' && c != '{' && c != '}' && c != '"'
               && c != ';' && c != 0x7f;
    }

    static bool isWordChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    }

    static bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

    // Whether a number starts at pos: digits, or infinity and not-a-number as C libraries spell
    // them ("inf", "-INF", "Infinity", "nan", "-nan(ind)", in any case). Other words are text.
    bool atNumber(std::uint64_t pos) const
    {
        if (pos >= mSize)
            return false;
        if (mText[pos] == '-' || mText[pos] == '+')
            ++pos;
        if (pos < mSize && isNumberStart(mText[pos]))
            return true;
        std::uint64_t end = pos;
        while (end < mSize && isWordChar(mText[end]) && end - pos < 9)
            ++end;
        std::string word(mText + pos, end - pos);
        std::transform(word.begin(), word.end(), word.begin(), [](char c) { return static_cast<char>(c | 0x20); });
        if (end < mSize && isWordChar(mText[end]))
            return false;
        return word == "inf" || word == "infinity" || word == "nan";
    }

    void skipBlanks()
    {
        while (mPos < mSize && isBlank(mText[mPos]))
            ++mPos;
    }

    // Whitespace, line ends and comments.
    void skipTrivia()
    {
        while (mPos < mSize) {
            const char c = mText[mPos];
            if (isSpace(c)) {
                ++mPos;
            } else if (c == ';') {
                const void* end = std::memchr(mText + mPos, '\n', mSize - mPos);
                mPos = end ? static_cast<const char*>(end) - mText + 1 : mSize;
            } else {
                break;
            }
        }
    }

    void parseChildren(Node& parent, int depth, bool top)
    {
        std::uint64_t gapBegin = parent.mBodyOpen;
        for (;;) {
            skipTrivia();
            if (mPos >= mSize) {
                if (!top)
                    fail("missing '}' closing node '" + parent.mName + "' opened", parent.mBegin);
                return;
            }
            if (mText[mPos] == '}') {
                if (top)
                    fail("unexpected '}'", mPos);
                return;
            }
            mBudget.spend(sizeof(Node), mPos, "record");
            parent.mChildren.emplace_back();
            Node& child = parent.mChildren.back();
            child.mGapBegin = gapBegin;
            parseNode(child, depth + 1);
            gapBegin = child.mEnd;
        }
    }

    void parseNode(Node& node, int depth)
    {
        if (depth > maxNodeDepth)
            fail("nodes nested deeper than " + std::to_string(maxNodeDepth), mPos);
        node.mHasSource = true;
        node.mBegin = mPos;
        while (mPos < mSize && isNameChar(mText[mPos]))
            ++mPos;
        if (mPos == node.mBegin || mPos >= mSize || mText[mPos] != ':') {
            if (mPos < mSize && mText[mPos] != ':')
                fail("expected a node name, found " + quoted(mText[mPos]), mPos);
            fail("expected a node name followed by ':'", node.mBegin);
        }
        node.mName.assign(mText + node.mBegin, mPos - node.mBegin);
        ++mPos;
        node.mNameEnd = mPos;
        parseProperties(node);
        if (node.mName == "P" || node.mName == "Property")
            checkTypedValueCount(node);
        skipBlanks();
        if (mPos < mSize && mText[mPos] == '{') {
            ++mPos;
            node.mBodyOpen = mPos;
            node.mHasBlock = true;
            parseChildren(node, depth, false);
            node.mTailBegin = node.mChildren.empty() ? node.mBodyOpen : node.mChildren.back().mEnd;
            ++mPos; // the '}' parseChildren stopped at
            node.mEnd = mPos;
        } else {
            node.mBodyOpen = node.mTailBegin = node.mEnd = node.mPropsEnd;
        }
    }

    // Writers that print numbers in a locale with decimal commas ("0,5") make lists that cannot
    // be told apart from two numbers. Typed property lines show it: more numbers than their type
    // holds. Such a file is refused rather than read with wrong values.
    void checkTypedValueCount(const Node& node) const
    {
        const auto& props = node.mProperties;
        std::size_t strings = 0;
        while (strings < props.size() && props[strings].mType == Property::String)
            ++strings;
        if (strings < 3 || props.size() == strings)
            return;
        const std::string_view type = props[1].text();
        std::size_t expected = 0;
        if (type == "Vector3D" || type == "Vector" || type == "ColorRGB" || type == "Color" || type == "Lcl Translation"
            || type == "Lcl Rotation" || type == "Lcl Scaling")
            expected = 3;
        else if (type == "double" || type == "int" || type == "bool" || type == "enum" || type == "KTime")
            expected = 1;
        // Each decimal comma adds one number at most. (User properties such as 3ds Max's
        // "Integer" and "Number" lines may hold three values; they are not checked.)
        const std::size_t numbers = props.size() - strings;
        if (expected == 0 || numbers <= expected || numbers > 2 * expected)
            return;
        for (std::size_t i = strings; i < props.size(); ++i)
            if (!props[i].isNumber())
                return;
        fail("property '" + std::string(props[0].text()) + "' of type " + std::string(type) + " holds "
                 + std::to_string(numbers) + " numbers where " + std::to_string(expected)
                 + " are expected (are decimal commas used?)",
             node.mBegin);
    }

    // Moves to the next value of a list; false at its end. After a comma the list goes on over
    // line ends and comments.
    bool nextValue(bool afterComma)
    {
        if (afterComma)
            skipTrivia();
        else
            skipBlanks();
        if (mPos >= mSize)
            return false;
        const char c = mText[mPos];
        if (c == '\n' || c == ';' || c == '{' || c == '}')
            return false;
        if (c == ',')
            fail("empty value", mPos);
        return true;
    }

    // After a value: passes the comma before the next one, if any.
    bool passComma()
    {
        skipBlanks();
        // FBX 6 writers wrap long lists with the comma at the start of the next line.
        std::uint64_t ahead = mPos;
        while (ahead < mSize && isSpace(mText[ahead]))
            ++ahead;
        if (ahead < mSize && mText[ahead] == ',') {
            mPos = ahead + 1;
            return true;
        }
        if (mPos < mSize && mText[mPos] != '\n' && mText[mPos] != ';' && mText[mPos] != '{' && mText[mPos] != '}')
            fail("expected ',' or the end of the line, found " + quoted(mText[mPos]), mPos);
        return false;
    }

    void parseProperties(Node& node)
    {
        node.mPropsEnd = node.mNameEnd;
        skipBlanks();
        // "Content: ," starts its list with a comma.
        const bool leadingComma = mPos < mSize && mText[mPos] == ',';
        if (leadingComma)
            ++mPos;
        else if (mPos < mSize && mText[mPos] == '\n')
            mPos = valuesOnNextLine(mPos);
        const std::uint64_t listStart = mPos;
        if (parseNumberList(node, leadingComma))
            return;
        mPos = listStart;
        std::uint64_t gapBegin = node.mNameEnd;
        bool afterComma = leadingComma;
        while (nextValue(afterComma)) {
            mBudget.spend(sizeof(Property), mPos, "value");
            node.mProperties.emplace_back();
            Property& p = node.mProperties.back();
            const std::uint64_t begin = mPos;
            parseValue(p);
            if (begin - gapBegin > std::numeric_limits<std::uint32_t>::max()
                || mPos - begin > std::numeric_limits<std::uint32_t>::max())
                fail("value too long", begin);
            p.mSrcBegin = begin;
            p.mSrcLen = static_cast<std::uint32_t>(mPos - begin);
            p.mGapLen = static_cast<std::uint32_t>(begin - gapBegin);
            p.mFlags |= Property::FromAscii;
            gapBegin = node.mPropsEnd = mPos;
            afterComma = passComma();
        }
    }

    // Blender 2.7x writes some values on the line after their name ("Key:" then a line break). The
    // next line holds this node's values when it does not begin with a node name ("Name:") or a
    // brace; returns where they start, or `lineEnd` when the node has no values.
    std::uint64_t valuesOnNextLine(std::uint64_t lineEnd) const
    {
        std::uint64_t ahead = lineEnd;
        while (ahead < mSize && isSpace(mText[ahead]))
            ++ahead;
        if (ahead >= mSize)
            return lineEnd;
        const char c = mText[ahead];
        if (c == '"' || c == '*' || c == ',')
            return c == ',' ? lineEnd : ahead;
        if (!isNameChar(c))
            return lineEnd;
        std::uint64_t end = ahead;
        while (end < mSize && isNameChar(mText[end]))
            ++end;
        return end < mSize && mText[end] == ':' ? lineEnd : ahead;
    }

    // FBX 6 writes arrays as lists of numbers ("Vertices: 1,2,3,..."). A list of more numbers than
    // any tuple holds (a 4x4 matrix has 16), and nothing else, becomes one array property, as
    // binary files hold it, kept in little memory; the writer gives it back as a list. False (and
    // nothing read) for any other list.
    bool parseNumberList(Node& node, bool afterComma)
    {
        NumberList numbers(0, mBudget, mPos);
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        while (nextValue(afterComma)) {
            if (!atNumber(mPos))
                return false;
            if (numbers.size() == 0)
                first = mPos;
            bool real = false;
            std::int64_t whole = 0;
            double value = 0;
            parseNumber(real, whole, value);
            numbers.add(real, whole, value);
            mBudget.step();
            last = mPos;
            afterComma = passComma();
        }
        if (numbers.size() <= maxTupleSize || last - first > std::numeric_limits<std::uint32_t>::max()
            || first - node.mNameEnd > std::numeric_limits<std::uint32_t>::max())
            return false;
        node.mProperties.emplace_back();
        Property& p = node.mProperties.back();
        numbers.store(p);
        p.mSrcBegin = first;
        p.mSrcLen = static_cast<std::uint32_t>(last - first);
        p.mGapLen = static_cast<std::uint32_t>(first - node.mNameEnd);
        p.mFlags |= Property::FromAscii | Property::PlainList;
        node.mPropsEnd = last;
        return true;
    }

    void parseValue(Property& p)
    {
        const char c = mText[mPos];
        if (c == '"') {
            parseString(p);
        } else if (c == '*') {
            parseArray(p);
        } else if (atNumber(mPos)) {
            bool real = false;
            std::int64_t whole = 0;
            double value = 0;
            parseNumber(real, whole, value);
            if (real) {
                p.mType = Property::Double;
                p.mValue.d = value;
            } else {
                p.mType = whole >= std::numeric_limits<std::int32_t>::min()
                                  && whole <= std::numeric_limits<std::int32_t>::max()
                              ? Property::Int32
                              : Property::Int64;
                p.mValue.i = whole;
            }
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            const std::uint64_t begin = mPos;
            while (mPos < mSize && isWordChar(mText[mPos]))
                ++mPos;
            // A word followed by ':' inside a list is text that holds colons ("Model::Name",
            // "C:\path"), not a node: a node name only ever starts a line.
            if (mPos < mSize && mText[mPos] == ':')
                while (mPos < mSize && (isNameChar(mText[mPos]) || mText[mPos] == ':'))
                    ++mPos;
            p.mFlags |= Property::BareWord;
            if (mPos - begin == 1) {
                p.mType = Property::Bool;
                p.mValue.i = static_cast<unsigned char>(c);
            } else {
                p.mType = Property::String;
                p.viewText(mDocument.mSource, mText + begin, mPos - begin);
            }
        } else {
            fail("unexpected " + quoted(c), mPos);
        }
    }

    void parseString(Property& p)
    {
        const std::uint64_t begin = mPos;
        const void* close = std::memchr(mText + begin + 1, '"', mSize - begin - 1);
        if (!close)
            fail("unterminated string", begin);
        const std::uint64_t end = static_cast<const char*>(close) - mText;
        p.mType = Property::String;
        const char* body = mText + begin + 1;
        const std::size_t length = end - begin - 1;
        if (!std::memchr(body, '&', length)) {
            p.viewText(mDocument.mSource, body, length);
        } else {
            std::string text;
            text.reserve(length);
            for (std::size_t i = 0; i < length; ++i) {
                if (body[i] == '&' && length - i >= 6 && std::memcmp(body + i, "&quot;", 6) == 0) {
                    text.push_back('"');
                    i += 5;
                } else {
                    text.push_back(body[i]);
                }
            }
            p.setText(std::move(text));
        }
        mPos = end + 1;
    }

    // A number as C writes it, plus the "1.#INF" / "-1.#IND" forms of some Windows writers.
    void parseNumber(bool& real, std::int64_t& whole, double& value)
    {
        const char* begin = mText + mPos;
        const char* end = mText + mSize;
        {
            // Whole numbers of up to 18 digits, by far the most common, without a library call.
            const char* at = begin;
            const bool negative = at < end && *at == '-';
            if (at < end && (*at == '-' || *at == '+'))
                ++at;
            const char* digits = at;
            std::uint64_t magnitude = 0;
            while (at < end && static_cast<unsigned>(*at - '0') < 10 && at - digits < 18) {
                magnitude = magnitude * 10 + static_cast<unsigned>(*at - '0');
                ++at;
            }
            if (at > digits
                && (at == end
                    || (*at != '.' && *at != 'e' && *at != 'E' && *at != '#'
                        && static_cast<unsigned>(*at - '0') >= 10))) {
                real = false;
                whole = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
                mPos = at - mText;
                return;
            }
        }
        const char* start = (*begin == '+') ? begin + 1 : begin;
        auto intResult = std::from_chars(start, end, whole);
        const char* after = intResult.ptr;
        if (intResult.ec == std::errc() && (after == end || (*after != '.' && *after != 'e' && *after != 'E'))) {
            real = false;
            mPos = after - mText;
            return;
        }
        auto realResult = std::from_chars(start, end, value);
        if (realResult.ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: parse for the position, keep the limit value.
            value = std::strtod(std::string(start, std::min<std::size_t>(end - start, 64)).c_str(), nullptr);
        } else if (realResult.ec != std::errc()) {
            fail("malformed number", mPos);
        }
        real = true;
        after = realResult.ptr;
        if (after < end && *after == '#') {
            const char* word = after + 1;
            while (after < end
                   && (*after == '#' || (*after >= 'A' && *after <= 'Z') || (*after >= 'a' && *after <= 'z')
                       || (*after >= '0' && *after <= '9')))
                ++after;
            const std::string tag(word, after);
            if (tag.compare(0, 3, "INF") == 0)
                value = std::copysign(std::numeric_limits<double>::infinity(), value);
            else if (tag.compare(0, 3, "IND") == 0 || tag.compare(0, 3, "NAN") == 0 || tag.compare(0, 4, "QNAN") == 0
                     || tag.compare(0, 4, "SNAN") == 0)
                value = std::numeric_limits<double>::quiet_NaN();
            else
                fail("malformed number", mPos);
        }
        mPos = after - mText;
    }

    void parseArray(Property& p)
    {
        const std::uint64_t begin = mPos;
        ++mPos;
        std::uint64_t declared = 0;
        auto countResult = std::from_chars(mText + mPos, mText + mSize, declared);
        if (countResult.ec != std::errc() || declared > std::numeric_limits<std::uint32_t>::max())
            fail("malformed array count", begin);
        mPos = countResult.ptr - mText;
        skipTrivia();
        if (mPos >= mSize || mText[mPos] != '{')
            fail("expected '{' after the array count", mPos);
        ++mPos;
        skipTrivia();
        if (mPos < mSize && mText[mPos] == '}') {
            // "*0 {}" without the "a:" line
            ++mPos;
        } else {
            if (mPos >= mSize || mText[mPos] != 'a')
                fail("expected 'a:' in the array", mPos);
            ++mPos;
            skipBlanks();
            if (mPos >= mSize || mText[mPos] != ':')
                fail("expected 'a:' in the array", mPos);
            ++mPos;
            readArrayValues(p, begin, declared);
        }
        if (p.mPayload == nullptr) {
            auto payload = std::make_shared<Property::Payload>();
            payload->decoded = true;
            p.mPayload = std::move(payload);
            p.mType = Property::Int32Array;
        }
        const std::uint32_t count = p.payload()->count;
        if (count != declared)
            fail("array declares " + std::to_string(declared) + " values but holds " + std::to_string(count)
                     + (count > declared ? " (are decimal commas used?)" : ""),
                 begin);
    }

    void readArrayValues(Property& p, std::uint64_t begin, std::uint64_t declared)
    {
        // The declared count only hints at the size: the text bounds what is reserved.
        NumberList numbers(static_cast<std::size_t>(std::min<std::uint64_t>(declared, (mSize - mPos) / 2 + 1)), mBudget,
                           begin);
        for (;;) {
            skipTrivia();
            if (mPos >= mSize)
                fail("unterminated array", begin);
            if (mText[mPos] == '}') {
                ++mPos;
                break;
            }
            if (!isNumberStart(mText[mPos]) && !atNumber(mPos))
                fail("unexpected " + quoted(mText[mPos]) + " in the array", mPos);
            bool real = false;
            std::int64_t whole = 0;
            double value = 0;
            parseNumber(real, whole, value);
            numbers.add(real, whole, value);
            if (mPos < mSize && mText[mPos] == ',') {
                ++mPos;
                continue;
            }
            skipTrivia();
            if (mPos < mSize && mText[mPos] == ',')
                ++mPos;
            else if (mPos < mSize && mText[mPos] != '}')
                fail("expected ',' between array values", mPos);
        }
        numbers.store(p);
    }

    // "; FBX 7.3.0 project file" on the first line, else FBXHeaderExtension/FBXVersion.
    std::uint32_t detectVersion() const
    {
        const char prefix[] = "; FBX ";
        if (mSize > sizeof prefix && std::memcmp(mText, prefix, sizeof prefix - 1) == 0) {
            unsigned parts[3] = {0, 0, 0};
            std::uint64_t pos = sizeof prefix - 1;
            for (int i = 0; i < 3 && pos < mSize; ++i) {
                auto result = std::from_chars(mText + pos, mText + mSize, parts[i]);
                if (result.ec != std::errc() || parts[i] > 9)
                    break;
                pos = result.ptr - mText;
                if (i == 2 || pos >= mSize || mText[pos] != '.') {
                    if (i >= 1)
                        return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10;
                    break;
                }
                ++pos;
            }
        }
        if (const Node* header = mDocument.mRoot.findChild("FBXHeaderExtension"))
            if (const Node* version = header->findChild("FBXVersion"))
                if (!version->properties().empty() && version->properties()[0].isNumber())
                    return static_cast<std::uint32_t>(version->properties()[0].mValue.i);
        return 0;
    }

    Document& mDocument;
    const char* mText;
    std::uint64_t mSize;
    std::uint64_t mPos = 0;
    LoadBudget mBudget;
};

void NumberList::store(Property& p)
{
    auto payload = std::make_shared<Property::Payload>();
    payload->decoded = true;
    payload->count = static_cast<std::uint32_t>(std::min<std::size_t>(mCount, 0xffffffffu));
    p.mType = mKind == Real ? Property::DoubleArray : mKind == Int64 ? Property::Int64Array : Property::Int32Array;
    const std::size_t kept = mCount * width();
    mBudget.refund(mBuffer.size() - kept);
    mBuffer.resize(kept);
    payload->values = std::move(mBuffer);
    mAllocated = mCount = 0;
    p.mPayload = std::move(payload);
}

void AsciiReader::read(Document& document, const ReadOptions& options)
{
    AsciiParser parser(document, options);
    parser.run();
    document.mLoadCost = parser.loadCost();
}

} // namespace fbx

} // namespace vx
