#include "qel_tools/core/XmlGuard.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/XmlTools.h"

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

// The values of the "encoding" pseudo-attributes of the XML declaration at `at`, read as Qt's reader
// reads the declaration: "<?xml" and white space, then names, each with "=" between optional white
// space and a quoted value, up to "?>". The reader switches encodings only once it has read the whole
// declaration well-formed, so the list may end where the declaration goes wrong.
QList<QByteArray> declarationEncodings(const char* data, qsizetype size, qsizetype at)
{
    QList<QByteArray> names;
    if (size - at < 6 || std::memcmp(data + at, "<?xml", 5) != 0 || !isSpace(data[at + 5]))
        return names;
    const auto skipSpace = [&](qsizetype k) {
        while (k < size && isSpace(data[k]))
            ++k;
        return k;
    };
    qsizetype k = at + 5;
    while (true) {
        k = skipSpace(k);
        const qsizetype nameStart = k;
        while (k < size && !endsName(data[k]))
            ++k;
        const QByteArrayView name(data + nameStart, k - nameStart);
        k = skipSpace(k);
        if (name.isEmpty() || k >= size || data[k] != '=')
            return names;
        k = skipSpace(k + 1);
        if (k >= size || (data[k] != '"' && data[k] != '\''))
            return names;
        const void* close = std::memchr(data + k + 1, data[k], size_t(size - k - 1));
        if (!close)
            return names;
        const qsizetype end = static_cast<const char*>(close) - data;
        if (name == QByteArrayView("encoding"))
            names.append(QByteArray(data + k + 1, end - k - 1));
        k = end + 1;
    }
}

// The bytes as Qt's reader first decodes them, and whether it reads on in the same text when a
// declaration names an encoding.
class Source
{
public:
    explicit Source(const QByteArray& bytes)
        : mBytes(bytes)
        , mEncoding(XmlGuard::detectedEncoding(bytes))
    {
    }

    QStringConverter::Encoding encoding() const { return mEncoding; }
    int width() const { return unitWidth(mEncoding); }

    // At the declaration Qt's reader decodes all the bytes afresh, from the first, in the declared
    // encoding, and reads on at the character it had reached: the text it reads is this look's only
    // when both decodings are one.
    bool readsAlike(QStringConverter::Encoding declared) const
    {
        if (declared == mEncoding)
            return true;
        if (unitWidth(declared) != width())
            return false;
        if (width() == 1) {
            // Latin-1 writes every character in one byte and markup as ASCII does, as UTF-8 does: a look
            // over the bytes holds for both. Behind UTF-8's byte order mark the two decodings no longer
            // keep step.
            return declared == QStringConverter::Latin1 && mEncoding == QStringConverter::Utf8
                   && !mBytes.startsWith("\xEF\xBB\xBF");
        }
        // The encodings of one width differ in their byte order alone, which the first characters (a
        // byte order mark, or the "<" that told the width) show.
        const QByteArray head = mBytes.left(16);
        return QString(QStringDecoder(declared)(head)) == QString(QStringDecoder(mEncoding)(head));
    }

private:
    const QByteArray& mBytes;
    QStringConverter::Encoding mEncoding;
};

// One pass over text whose markup characters are single ASCII bytes (UTF-8, Latin-1, or UTF-16/32
// turned into UTF-8 first). Every step moves forward; searches for a token's end start where the
// token starts and the scan resumes past it, so the whole look is linear in the bytes.
class Scan
{
public:
    Scan(const QByteArray& text, const Source& source, const XmlLimits& limits)
        : mText(text)
        , mData(text.constData())
        , mSize(text.size())
        , mSource(source)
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
        return XmlGuard::tr("%1 longer than %2 bytes").arg(what, QString::number(mLimits.maxValueBytes));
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
        name(tag + 2);
        const qsizetype end = skipTo(tag + 2, "?>", XmlGuard::tr("a processing instruction"), tag);
        if (!mFinding && atStart)
            checkDeclaredEncodings(tag, end);
        return end;
    }

    // Qt's reader switches to the declaration's encoding: the text it reads on in must be the one this
    // look goes over.
    void checkDeclaredEncodings(qsizetype tag, qsizetype end)
    {
        for (const QByteArray& name : declarationEncodings(mData, end, tag)) {
            const QString shown = XmlTools::withCharactersNamed(QString::fromLatin1(name.left(40)));
            // The reader resolves references in the name, this look does not.
            if (name.contains('&')) {
                fail(XmlGuard::Encoding, XmlGuard::tr("an encoding named with a reference ('%1')").arg(shown), tag);
                return;
            }
            const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForName(
                name.constData());
            if (!encoding) {
                // A name Qt cannot decode at all the reader refuses itself.
                if (QStringDecoder(name.constData()).isValid()) {
                    fail(XmlGuard::Encoding, XmlGuard::tr("the encoding '%1', which is not read").arg(shown), tag);
                    return;
                }
            } else if (!mSource.readsAlike(*encoding)) {
                fail(XmlGuard::Encoding,
                     XmlGuard::tr("the encoding '%1' declared over bytes in %2")
                         .arg(shown, QString::fromLatin1(QStringConverter::nameForEncoding(mSource.encoding()))),
                     tag);
                return;
            }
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
    const Source& mSource;
    const XmlLimits& mLimits;
    XmlGuard::Finding mFinding;
    int mDepth = 0;
    qint64 mAttributePairs = 0;
    bool mRootSeen = false;
    bool mTypeSeen = false;
};

} // namespace

QStringConverter::Encoding XmlGuard::detectedEncoding(const QByteArray& bytes)
{
    return QStringConverter::encodingForData(bytes, u'<').value_or(QStringConverter::Utf8);
}

QList<QByteArray> XmlGuard::declaredEncodings(const QByteArray& bytes)
{
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    return declarationEncodings(bytes.constData(), bytes.size(), start);
}

XmlGuard::Finding XmlGuard::inspect(const QByteArray& bytes, const XmlLimits& limits)
{
    const Source source(bytes);
    if (source.width() == 1)
        return Scan(bytes, source, limits).run();
    // Decoded as the reader decodes it, byte order mark dropped, and looked at as UTF-8.
    QStringDecoder decoder(source.encoding());
    const QByteArray text = QString(decoder(bytes)).toUtf8();
    return Scan(text, source, limits).run();
}

void XmlGuard::check(const QByteArray& bytes, const QString& sourceName, const XmlLimits& limits)
{
    const Finding finding = inspect(bytes, limits);
    if (finding)
        throw FileError(finding.reason, sourceName, int(std::min<qint64>(finding.line, INT_MAX)));
}

} // namespace vx
