#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringConverter>

namespace vx {

// What one document may ask of Qt's XML reader. Qt expands internal entities with a limit per
// entity, not in total, and compares the attributes of a start tag with each other in one step, so
// a small file can cost minutes and gigabytes; these bounds are checked on the raw bytes before the
// reader sees any of them. The defaults are far above what a project, a feed or a drawing holds.
struct XmlLimits
{
    // Attributes of one element.
    int maxAttributes = 256;
    // Bytes of one element, attribute or processing-instruction name.
    qsizetype maxNameBytes = 1024;
    // Bytes of one attribute value, one run of text, comment, CDATA section or processing instruction.
    qsizetype maxValueBytes = 1024 * 1024;
    // Levels of nested elements.
    int maxDepth = 512;
    // Drawings often name their type with a public identifier only (no "[...]" part): nothing in it can
    // be expanded, and Qt fetches nothing. Everything else refuses any document type.
    bool allowPlainDocumentType = false;
};

// The one gate for XML that comes from outside: a linear look over the bytes that refuses a document
// type (before anything could be expanded), markup declarations, an encoding the look cannot follow,
// and tokens beyond the limits. It looks at the text Qt's reader will read: the bytes decoded as the
// reader decodes them, and a declared encoding only where the reader, switching to it, reads on in that
// same text (the bytes' own encoding, byte order included, or Latin-1 over bytes without UTF-8's mark).
// Well-formedness is left to Qt's reader; bytes it would refuse anyway may be refused here first, under
// another reason.
class XmlGuard
{
    Q_DECLARE_TR_FUNCTIONS(XmlGuard)

public:
    enum Fault
    {
        None,
        DocumentType,      // a document type declaration (or one with declarations, where a plain one is allowed)
        MarkupDeclaration, // "<!ENTITY", "<!ATTLIST" ... outside any document type
        Encoding,          // a declared encoding in which the reader would read another text than this look
        TooManyAttributes,
        TooManyAttributePairs, // the document's elements together, see kMaxAttributePairs
        LongName,
        LongValue,
        TooDeep
    };

    struct Finding
    {
        Fault fault = None;
        qint64 line = 0; // 1-based line of the token at fault
        QString reason;  // the fault in a message's words, naming the limit
        explicit operator bool() const { return fault != None; }
    };

    // Qt's reader compares each attribute of a start tag with those before it; this bounds those
    // comparisons over a whole document, so that many elements at the attribute limit cost no more
    // than a fraction of a second.
    static constexpr qint64 kMaxAttributePairs = 16 * 1024 * 1024;

    // The encoding Qt's reader reads `bytes` in until a declaration names one: the one a byte order
    // mark or a "<" written in two or four bytes shows, else UTF-8.
    static QStringConverter::Encoding detectedEncoding(const QByteArray& bytes);
    // The encoding names the XML declaration at the start of `bytes` gives, as written and read as the
    // reader reads the declaration (white space around "=" included). Bytes whose detectedEncoding is
    // wider than a byte are not decoded here: they give none.
    static QList<QByteArray> declaredEncodings(const QByteArray& bytes);

    // The first fault of `bytes` under `limits`, or a Finding without one.
    static Finding inspect(const QByteArray& bytes, const XmlLimits& limits = XmlLimits());
    // Throws a FileError naming `sourceName`, the line and the reason when inspect finds a fault.
    static void check(const QByteArray& bytes, const QString& sourceName, const XmlLimits& limits = XmlLimits());
};

} // namespace vx
