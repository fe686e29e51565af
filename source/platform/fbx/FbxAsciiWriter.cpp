// ASCII FBX writing. Text that belongs to an unchanged part of a document read from a file is
// copied from that file (so comments, spacing and the spelling of numbers survive); changed values
// and new nodes are written in the layout FBX SDK files use (tabs, "*N { a: ... }" arrays in 7.x).

#include "platform/fbx/Base64.h"
#include "platform/fbx/FbxCodec.h"
#include "platform/fbx/FbxError.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vx {

namespace fbx {

// Writes a Document as ASCII FBX by walking its node tree depth first, deciding piece by piece
// whether to copy a byte range of the source text or generate new text. The top level handles
// header, gaps and tail, then recursion writes each node's name, properties, opening brace,
// children and closing brace. Offsets stored in nodes and properties index the text at mText, and
// output goes through one buffer in document order. The encoder keeps a reference to the document,
// which must outlive it.
class AsciiEncoder
{
public:
    AsciiEncoder(const Document& document, Sink& sink)
        : mDocument(document)
        , mOut(sink)
    {
        // Without a source mText stays null, which turns off copying throughout the encoder.
        if (document.mSource)
            mText = document.mSource->data();
    }

    void run()
    {
        const Node& root = mDocument.mRoot;
        const bool fromText = mText && root.mHasSource;
        if (!fromText) {
            // Version 7400 gives "7.4.0"; the last digit is dropped.
            const unsigned v = mDocument.mVersion;
            mOut.write("; FBX " + std::to_string(v / 1000) + "." + std::to_string(v / 100 % 10) + "."
                       + std::to_string(v / 10 % 10) + " project file\n");
        }
        for (const Node& child : root.mChildren) {
            if (fromText && child.mHasSource)
                copy(child.mGapBegin, child.mBegin);
            else
                mOut.write("\n", 1);
            writeNode(child, 0);
        }
        if (fromText)
            copy(root.mTailBegin, root.mEnd);
        else
            mOut.put('\n');
        mOut.flush();
    }

private:
    void copy(std::uint64_t from, std::uint64_t to)
    {
        // Besides skipping empty ranges, the test keeps the unsigned difference from wrapping to a
        // huge length.
        if (to > from)
            mOut.write(mText + from, to - from);
    }

    void indent(int depth)
    {
        for (int i = 0; i < depth; ++i)
            mOut.put('\t');
    }

    void writeNode(const Node& node, int depth)
    {
        // Decided per node, so a new node is generated while its siblings are still copied.
        const bool src = node.mHasSource && mText;
        // No colon is added after a copied name, so the source text has to supply it.
        if (src && !node.mNameChanged) {
            copy(node.mBegin, node.mNameEnd);
        } else {
            mOut.write(node.mName);
            mOut.put(':');
        }
        const Property* previous = nullptr;
        for (const Property& p : node.mProperties) {
            // A modified property from the file keeps its original separator and only its value is
            // rewritten. New values "a", 1 and 2 come out as "a", 1,2 because the separator
            // depends on the type before it.
            const bool pSrc = src && p.hasSource();
            if (pSrc)
                copy(p.mSrcBegin - p.mGapLen, p.mSrcBegin);
            else if (!previous)
                mOut.put(' ');
            else
                mOut.write(previous->mType == Property::String ? ", " : ",");
            if (pSrc && !p.isModified())
                copy(p.mSrcBegin, p.srcEnd());
            else
                writeValue(p, depth);
            previous = &p;
        }
        const bool block = node.hasBlock();
        // A block found in the source keeps its own opening text, even if its children are gone.
        // This condition must match the one for the closing text below, or braces would not pair.
        if (src && node.mHasBlock) {
            copy(node.mPropsEnd, node.mBodyOpen);
        } else if (block) {
            mOut.write(node.mProperties.empty() ? "  {" : " {");
        }
        for (const Node& child : node.mChildren) {
            if (src && child.mHasSource) {
                copy(child.mGapBegin, child.mBegin);
            } else {
                mOut.put('\n');
                indent(depth + 1);
            }
            writeNode(child, depth + 1);
        }
        // The tail holds what follows the last child, closing brace included.
        if (src && node.mHasBlock) {
            copy(node.mTailBegin, node.mEnd);
        } else if (block) {
            mOut.put('\n');
            indent(depth);
            mOut.put('}');
        }
    }

    template <class T>
    void integer(T value)
    {
        // The longest 64-bit value takes 20 characters; to_chars adds no terminating zero, so the
        // length comes from result.ptr.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        mOut.write(buffer, result.ptr - buffer);
    }

    // T sets the precision: 0.1f prints as 0.1, but widened to double it would print as
    // 0.10000000149011612.
    template <class T>
    void real(T value)
    {
        // Shortest text that reads back to the same value; NaN and infinities as C prints them.
        if (std::isnan(value)) {
            mOut.write("nan");
            return;
        }
        if (std::isinf(value)) {
            mOut.write(value < 0 ? "-inf" : "inf");
            return;
        }
        char buffer[40];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        mOut.write(buffer, result.ptr - buffer);
    }

    // Writes the runs between quotes whole: for a"b it emits a, then &quot;, then b as the final
    // run.
    void writeString(std::string_view text)
    {
        mOut.put('"');
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '"') {
                mOut.write(text.data() + from, i - from);
                mOut.write("&quot;");
                from = i + 1;
            }
        }
        mOut.write(text.data() + from, text.size() - from);
        mOut.put('"');
    }

    void writeValue(const Property& p, int depth)
    {
        switch (p.mType) {
        case Property::Bool: {
            // The value may be a letter code or a number: 84 is written as T, 1 as the digit 1.
            const auto c = static_cast<char>(p.mValue.i);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                mOut.put(c);
            else
                integer(p.mValue.i);
            break;
        }
        case Property::Int8:
        case Property::UInt8:
        case Property::Int16:
        case Property::Int32:
        case Property::Int64:
            integer(p.mValue.i);
            break;
        case Property::Float:
            real(static_cast<float>(p.mValue.d));
            break;
        case Property::Double:
            real(p.mValue.d);
            break;
        case Property::String:
            if (p.mFlags & Property::BareWord)
                mOut.write(p.mValue.text, p.mTextLen);
            else
                writeString(p.text());
            break;
        case Property::Raw:
            // Base64 contains no quotes, so the escaping in writeString leaves it unchanged.
            writeString(encodeBase64(p.text()));
            break;
        default:
            // Array types land here, as would any scalar type added without its own case.
            writeArray(p, depth);
            break;
        }
    }

    // In version 6100, three values give 1,2,3 but a single one gives the "*1 { a: ... }" form.
    // PlainList forces the plain form whatever the version or count.
    void writeArray(const Property& p, int depth)
    {
        // FBX 6 writes arrays as plain lists of numbers; such a list cannot say "empty" or "one
        // value", so those take the 7.x form "*N { a: ... }" (which this reader takes in any version).
        const bool plain = (p.mFlags & Property::PlainList)
                           || (mDocument.mVersion != 0 && mDocument.mVersion < 7000 && p.arraySize() >= 2);
        if (!plain) {
            mOut.put('*');
            integer(p.arraySize());
            mOut.write(" {\n");
            // The depth is the owning node's, so "a:" sits one tab deeper and the closing brace
            // lines up with the node.
            indent(depth + 1);
            mOut.write("a: ");
        }
        switch (p.mType) {
        case Property::DoubleArray:
            list(p.toDoubles(), [this](double v) { real(v); });
            break;
        case Property::FloatArray:
            list(p.toFloats(), [this](float v) { real(v); });
            break;
        default:
            list(p.toInt64s(), [this](std::int64_t v) { integer(v); });
            break;
        }
        if (!plain) {
            mOut.put('\n');
            indent(depth);
            mOut.put('}');
        }
    }

    // Commas go before every value but the first, so an empty array writes nothing here.
    template <class T, class F>
    void list(const std::vector<T>& values, F write)
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                mOut.put(',');
            write(values[i]);
        }
    }

    const Document& mDocument;
    BufferedSink mOut;
    const char* mText = nullptr;
};

void AsciiWriter::write(const Document& document, Sink& sink)
{
    AsciiEncoder(document, sink).run();
}

} // namespace fbx

} // namespace vx
