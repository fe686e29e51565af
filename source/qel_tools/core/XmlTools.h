#pragma once

#include "qel_tools/core/XmlGuard.h"

#include <QByteArray>
#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamAttributes>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace vx {

class IAbortCheck;

// Remembers, per element name and attribute set, the order in which a parsed document wrote the
// attributes, and hands them back in that order (or sorted by name) when the document is written.
class XmlAttributeOrder
{
public:
    void addElement(const QString& elementName, const QXmlStreamAttributes& attributes);
    QXmlStreamAttributes getOrderedAttributeNames(const QDomElement& element) const;
    void clear() { mOrder.clear(); }

private:
    static QString key(const QString& elementName, QList<QString> names);

    QHash<QString, QList<QString>> mOrder;
};

// Parsing into and serialising out of Qt's DOM in the project file's form.
class XmlTools
{
public:
    // Parses data into document. Returns false for malformed XML, with the reader's error text and
    // 1-based line and column where pointers are given; the nodes read before the error stay. Bytes
    // XmlGuard refuses (under limits()) are not given to the reader: false with the guard's reason.
    // Throws Error when the bytes are UTF-16 or UTF-32 or the XML declaration names an encoding other
    // than UTF-8 (read as the reader reads it), and AbortedError soon after `stop` asks for it. A
    // character XML cannot hold is named in the reader's error by its code point.
    static bool parse(QDomDocument& document, const QByteArray& data, XmlAttributeOrder* order, QString* errorMessage,
                      int* errorLine, int* errorColumn = nullptr, const IAbortCheck* stop = nullptr);
    // As parse, but malformed XML throws an Error naming the source, line and column.
    static void parseOrThrow(QDomDocument& document, const QByteArray& data, XmlAttributeOrder* order,
                             const QString& sourceName);

    // Auto-formatted with indent spaces per level; attributes in the remembered order or sorted.
    // Inside the elements named in unformatted, content is written exactly as stored. Every text and
    // attribute value reads back as it was: a carriage return is written as a character reference,
    // as XML would read a bare one as a line feed, and the text of an element without children is
    // kept even where it is only white space. A value holding a character XML cannot hold at all
    // throws Error naming the element, the value and the character; nothing is written then.
    static QByteArray serialize(const QDomDocument& document, XmlAttributeOrder* order,
                                const QList<QString>& unformatted, int indent);
    static void serialize(QXmlStreamWriter& writer, const QDomNode& node, XmlAttributeOrder* order,
                          const QList<QString>& unformatted);

    // The first character of `text` that an XML 1.0 document cannot hold, as its code point (a lone
    // surrogate as its own code unit), or -1 when it holds none.
    static qint32 unwritableCharacter(const QString& text);
    // "U+001B" for 0x1B.
    static QString codePointName(qint32 codePoint);
    // `text` with each character XML cannot hold written as its codePointName: Qt's reader quotes the
    // character it stopped at as it is, and a control character shows as nothing or acts on a terminal.
    static QString withCharactersNamed(const QString& text);

    // The element's inner XML, and its replacement (content that does not parse is kept as text).
    static QString xmlContent(QDomElement& element);
    static void setXmlContent(QDomDocument& document, QDomElement& element, const QString& content);

    // Elements nested deeper than this are refused by parse: the DOM and everything that walks it
    // recurse per level.
    static constexpr int kMaxDepth = 512;
    // A value or text of a project is a path, a name or a number: a path is at most 4 KiB on Linux.
    static constexpr qsizetype kMaxValueBytes = 64 * 1024;
    // What parse lets XmlGuard pass: its defaults with kMaxDepth and kMaxValueBytes.
    static XmlLimits limits();
    // Throws AbortedError when `stop` asks for it, looked at every 4,096 tokens or 1 Mi characters the
    // reader has gone through, whichever comes first: a token costs little once XmlGuard has passed the
    // bytes, but a few large ones (comments, texts) can make up a whole file. Call before each token.
    class StopPace
    {
    public:
        explicit StopPace(const IAbortCheck* stop)
            : mStop(stop)
        {
        }
        void check(const QXmlStreamReader& reader);

    private:
        const IAbortCheck* mStop;
        int mTokens = 0;
        qint64 mNextOffset = 0;
    };
};

} // namespace vx
