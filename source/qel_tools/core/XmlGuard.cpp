#include "qel_tools/core/XmlGuard.h"

#include "qel_tools/core/Error.h"

#include <QStringConverter>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace vx {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What ends a name inside a tag. Anything else counts as part of the name, so that bytes Qt would
// refuse only make a name longer here, never shorter.
bool endsName(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<' || c == '?';
}

// Bytes per character of an encoding's markup: 1 where "<" is one byte as in ASCII.
int unitWidth(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16:
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32:
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

// One pass over text whose markup characters are single ASCII bytes (UTF-8, Latin-1, or UTF-16/32
// turned into UTF-8 first). Every step moves forward; searches for a token's end start where the
// token starts and the scan resumes past it, so the whole look is linear in the bytes.
class Scan
{
public:
    Scan(const QByteArray& text, int width, const XmlLimits& limits)
        : mText(text)
        , mData(text.constData())
        , mSize(text.size())
        , mWidth(width)
        , mLimits(limits)
    {
    }

    XmlGuard::Finding run()
    {
        qsizetype i = 0;
        if (mSize >= 3 && std::memcmp(mData, "\xEF\xBB\xBF", 3) == 0)
            i = 3;
        const qsizetype documentStart = i;
        while (i < mSize && !mFinding) {
            const void* found = std::memchr(mData + i, '<', size_t(mSize - i));
            const qsizetype tag = found ? static_cast<const char*>(found) - mData : mSize;
            if (tag - i > mLimits.maxValueBytes)
                return fail(XmlGuard::LongValue, longValue(XmlGuard::tr("a text")), i);
            if (!found)
                break;
            i = token(tag, documentStart);
        }
        return mFinding;
    }

private:
    // Checks the token at `tag` and returns where the scan goes on; a fault is kept in mFinding.
    qsizetype token(qsizetype tag, qsizetype documentStart)
    {
        if (startsWith(tag, "<!--"))
            return skipTo(tag + 4, "-->", XmlGuard::tr("a comment"), tag);
        if (startsWith(tag, "<![CDATA["))
            return skipTo(tag + 9, "]]>", XmlGuard::tr("a CDATA section"), tag);
        if (startsWith(tag, "<!DOCTYPE") && mLimits.allowPlainDocumentType && !mRootSeen && !mTypeSeen)
            return plainDocumentType(tag);
        if (startsWith(tag, "<!DOCTYPE")) {
            fail(XmlGuard::DocumentType,
                 XmlGuard::tr("a document type declaration, whose entities could expand the text many times over"),
                 tag);
            return mSize;
        }
        if (startsWith(tag, "<!")) {
            fail(XmlGuard::MarkupDeclaration, XmlGuard::tr("a markup declaration (\"<!\")"), tag);
            return mSize;
        }
        if (startsWith(tag, "<?"))
            return processingInstruction(tag, tag == documentStart);
        if (startsWith(tag, "</"))
            return endTag(tag);
        return startTag(tag);
    }

    bool startsWith(qsizetype at, const char* literal) const
    {
        const qsizetype length = qsizetype(std::strlen(literal));
        return mSize - at >= length && std::memcmp(mData + at, literal, size_t(length)) == 0;
    }

    qsizetype nameEnd(qsizetype at) const
    {
        while (at < mSize && !endsName(mData[at]))
            ++at;
        return at;
    }

    QString longValue(const QString& what) const
    {
        return XmlGuard::tr("%1 longer than %2 bytes").arg(what).arg(mLimits.maxValueBytes);
    }

    // Checks the name from `at` and returns its end; a fault is kept in mFinding.
    qsizetype name(qsizetype at)
    {
        const qsizetype end = nameEnd(at);
        if (end - at > mLimits.maxNameBytes)
            fail(XmlGuard::LongName, XmlGuard::tr("a name longer than %1 bytes").arg(mLimits.maxNameBytes), at);
        return end;
    }

    // Past the terminator searched from `from`, or the end when there is none (Qt's reader then names
    // the unterminated token). The content must be within the value limit.
    qsizetype skipTo(qsizetype from, const char* terminator, const QString& what, qsizetype token)
    {
        const qsizetype end = mText.indexOf(terminator, from);
        if ((end < 0 ? mSize : end) - from > mLimits.maxValueBytes) {
            fail(XmlGuard::LongValue, longValue(what), token);
            return mSize;
        }
        return end < 0 ? mSize : end + qsizetype(std::strlen(terminator));
    }

    qsizetype plainDocumentType(qsizetype tag)
    {
        mTypeSeen = true;
        // A name and two quoted identifiers: a few times a name's length is plenty.
        const qsizetype maxBytes = 4 * mLimits.maxNameBytes;
        char quote = 0;
        for (qsizetype k = tag + 9; k < mSize; ++k) {
            if (k - tag > maxBytes) {
                fail(XmlGuard::LongName, XmlGuard::tr("a document type longer than %1 bytes").arg(maxBytes), tag);
                return mSize;
            }
            const char c = mData[k];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                fail(XmlGuard::DocumentType, XmlGuard::tr("a document type that declares entities or attributes"), tag);
                return mSize;
            } else if (c == '>') {
                return k + 1;
            }
        }
        return mSize;
    }

    qsizetype processingInstruction(qsizetype tag, bool atStart)
    {
        const qsizetype targetEnd = name(tag + 2);
        const qsizetype end = skipTo(tag + 2, "?>", XmlGuard::tr("a processing instruction"), tag);
        if (!mFinding && atStart && targetEnd - tag == 5 && startsWith(tag + 2, "xml"))
            checkDeclaredEncoding(tag, QByteArrayView(mData + targetEnd, end - targetEnd));
        return end;
    }

    // The declaration's encoding must write "<" as the bytes do: Qt's reader switches to it, and text
    // read in another width than this look's could hide markup from it.
    void checkDeclaredEncoding(qsizetype tag, QByteArrayView declaration)
    {
        const qsizetype key = declaration.indexOf(QByteArrayView("encoding"));
        if (key < 0)
            return;
        qsizetype k = key + 8;
        while (k < declaration.size() && (isSpace(declaration[k]) || declaration[k] == '='))
            ++k;
        if (k >= declaration.size() || (declaration[k] != '"' && declaration[k] != '\''))
            return;
        const qsizetype close = declaration.indexOf(declaration[k], k + 1);
        if (close < 0)
            return;
        const QByteArray name = declaration.sliced(k + 1, close - k - 1).toByteArray();
        const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(name.constData());
        const QString shown = QString::fromLatin1(name.left(40));
        if (!encoding) {
            if (QStringDecoder(name.constData()).isValid())
                fail(XmlGuard::Encoding, XmlGuard::tr("the encoding '%1', which is not read").arg(shown), tag);
        } else if (unitWidth(*encoding) != mWidth) {
            fail(XmlGuard::Encoding, XmlGuard::tr("the encoding '%1', in which the bytes are not written").arg(shown),
                 tag);
        }
    }

    qsizetype endTag(qsizetype tag)
    {
        const qsizetype end = name(tag + 2);
        mDepth = std::max(0, mDepth - 1);
        const void* close = end < mSize ? std::memchr(mData + end, '>', size_t(mSize - end)) : nullptr;
        return close ? static_cast<const char*>(close) - mData + 1 : mSize;
    }

    qsizetype startTag(qsizetype tag)
    {
        qsizetype k = name(tag + 1);
        int attributes = 0;
        while (!mFinding) {
            while (k < mSize && isSpace(mData[k]))
                ++k;
            if (k >= mSize)
                return mSize;
            const char c = mData[k];
            if (c == '>' || (c == '/' && k + 1 < mSize && mData[k + 1] == '>')) {
                elementOpened(tag, attributes, c == '>');
                return k + (c == '>' ? 1 : 2);
            }
            if (c == '"' || c == '\'') {
                const void* close = std::memchr(mData + k + 1, c, size_t(mSize - k - 1));
                const qsizetype end = close ? static_cast<const char*>(close) - mData : mSize;
                if (end - k - 1 > mLimits.maxValueBytes)
                    fail(XmlGuard::LongValue, longValue(XmlGuard::tr("an attribute value")), tag);
                k = end + 1;
            } else if (c == '=' || c == '/' || c == '?') {
                ++k;
            } else if (c == '<') {
                return k; // not well-formed: Qt's reader stops here
            } else {
                k = name(k);
                if (++attributes > mLimits.maxAttributes)
                    fail(XmlGuard::TooManyAttributes,
                         XmlGuard::tr("an element with more than %1 attributes").arg(mLimits.maxAttributes), tag);
            }
        }
        return mSize;
    }

    void elementOpened(qsizetype tag, int attributes, bool open)
    {
        mRootSeen = true;
        mAttributePairs += qint64(attributes) * (attributes - 1) / 2;
        if (mAttributePairs > XmlGuard::kMaxAttributePairs) {
            fail(XmlGuard::TooManyAttributePairs,
                 XmlGuard::tr("elements whose attributes, compared in pairs within each element, make more than "
                              "%1 comparisons")
                     .arg(XmlGuard::kMaxAttributePairs),
                 tag);
        } else if (open && ++mDepth > mLimits.maxDepth) {
            fail(XmlGuard::TooDeep, XmlGuard::tr("elements nested deeper than %1 levels").arg(mLimits.maxDepth), tag);
        }
    }

    XmlGuard::Finding fail(XmlGuard::Fault fault, const QString& reason, qsizetype at)
    {
        if (!mFinding) {
            mFinding.fault = fault;
            mFinding.reason = reason;
            mFinding.line = 1 + std::count(mData, mData + std::min(at, mSize), '\n');
        }
        return mFinding;
    }

    const QByteArray& mText;
    const char* mData;
    qsizetype mSize;
    int mWidth;
    const XmlLimits& mLimits;
    XmlGuard::Finding mFinding;
    int mDepth = 0;
    qint64 mAttributePairs = 0;
    bool mRootSeen = false;
    bool mTypeSeen = false;
};

} // namespace

XmlGuard::Finding XmlGuard::inspect(const QByteArray& bytes, const XmlLimits& limits)
{
    // Detected as Qt's reader detects it: a byte order mark, or "<" written in two or four bytes.
    const std::optional<QStringConverter::Encoding> detected = QStringConverter::encodingForData(bytes, u'<');
    const int width = detected ? unitWidth(*detected) : 1;
    if (width == 1)
        return Scan(bytes, 1, limits).run();
    QStringDecoder decoder(*detected);
    const QByteArray text = QString(decoder(bytes)).toUtf8();
    return Scan(text, width, limits).run();
}

void XmlGuard::check(const QByteArray& bytes, const QString& sourceName, const XmlLimits& limits)
{
    const Finding finding = inspect(bytes, limits);
    if (finding)
        throw FileError(finding.reason, sourceName, int(std::min<qint64>(finding.line, INT_MAX)));
}

} // namespace vx
