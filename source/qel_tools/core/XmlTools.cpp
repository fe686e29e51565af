/*
 * Turns the bytes of an XML file into a Qt DOM and writes a DOM back as XML. Input passes an
 * encoding check, then the XmlGuard bounds, and only then Qt's stream reader, from whose tokens
 * the tree is built node by node. While reading, an XmlAttributeOrder can note how each start tag
 * listed its attributes; handing the same object to the writing side restores that order. Both
 * directions share one notion of which characters XML can hold: writing refuses a value with any
 * other, and reading names such a character in its error.
 */
#include "qel_tools/core/XmlTools.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QCoreApplication>
#include <QDomCDATASection>
#include <QDomComment>
#include <QDomEntityReference>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <utility>

namespace vx {

// `names` is taken by value because it is sorted here: the attributes y, x and x, y of an element
// a both give "a:x,y", so the key stands for the set and not for its order.
QString XmlAttributeOrder::key(const QString& elementName, QList<QString> names)
{
    std::sort(names.begin(), names.end());
    return elementName + QLatin1Char(':') + names.join(QLatin1Char(','));
}

void XmlAttributeOrder::addElement(const QString& elementName, const QXmlStreamAttributes& attributes)
{
    QList<QString> names;
    names.reserve(attributes.size());
    for (const QXmlStreamAttribute& attribute : attributes)
        names.append(attribute.qualifiedName().toString());
    // A later element with the same name and attribute set replaces the order noted before, so the
    // last one read decides for all of them.
    mOrder.insert(key(elementName, names), names);
}

QXmlStreamAttributes XmlAttributeOrder::getOrderedAttributeNames(const QDomElement& element) const
{
    const QDomNamedNodeMap attributes = element.attributes();
    QList<QString> names;
    for (int i = 0; i < attributes.count(); ++i)
        names.append(attributes.item(i).toAttr().name());
    // The DOM's attribute map promises no order; the sorted names are the fallback for a set that
    // was not noted, which keeps the output the same from run to run.
    std::sort(names.begin(), names.end());
    // The key contains the full set of names, so a remembered list names exactly the attributes
    // this element has. Adding or removing one leads to another key and, unless that set was noted
    // too, to sorted order.
    const QList<QString> ordered = mOrder.value(key(element.tagName(), names), names);

    QDomElement handle = element; // attributeNode is not const; the handle shares the node
    QXmlStreamAttributes result;
    for (const QString& name : ordered) {
        const QDomAttr attribute = handle.attributeNode(name);
        if (attribute.namespaceURI().isEmpty())
            result.append(name, attribute.value());
        else
            result.append(attribute.namespaceURI(), name, attribute.value());
    }
    return result;
}

namespace {

// A UTF-16 code unit that is an XML character by itself (surrogates only come in pairs).
bool isXmlUnit(char16_t unit)
{
    // Left out are the control characters other than tab, line feed and carriage return, the
    // surrogates 0xD800 to 0xDFFF, and 0xFFFE and 0xFFFF.
    return unit == 0x9 || unit == 0xA || unit == 0xD || (unit >= 0x20 && unit < 0xD800)
           || (unit >= 0xE000 && unit <= 0xFFFD);
}

QString unsupportedEncoding(const QString& name)
{
    return QStringLiteral("Encoding '%1' is not supported in XML files, please use UTF-8").arg(name);
}

// A project is UTF-8: text in UTF-16 or UTF-32 is refused as a declaration of another encoding is, the
// declaration read as Qt's reader reads it.
void checkEncoding(const QByteArray& data)
{
    // The byte form is looked at first: declaredEncodings gives nothing for text wider than a
    // byte, so UTF-16 would pass the loop below unnoticed.
    const QStringConverter::Encoding detected = XmlGuard::detectedEncoding(data);
    if (detected != QStringConverter::Utf8)
        throw Error(unsupportedEncoding(QString::fromLatin1(QStringConverter::nameForEncoding(detected))));
    // Compared without regard to case, so "utf-8" passes while "UTF8" is refused. The name comes
    // from the file, so the message takes at most 40 bytes of it.
    for (const QByteArray& name : XmlGuard::declaredEncodings(data)) {
        if (name.toUpper() != "UTF-8")
            throw Error(unsupportedEncoding(XmlTools::withCharactersNamed(QString::fromUtf8(name.left(40)))));
    }
}

// The first character of UTF-8 `data` that XML cannot hold, and its offset in characters as Qt's reader
// counts them (a byte order mark not counted); -1 when there is none.
std::pair<qint32, qint64> firstUnholdable(const QByteArray& data)
{
    for (qsizetype i = 0; i < data.size(); ++i) {
        const uchar byte = uchar(data[i]);
        // Bytes below 0x20 do not occur inside a longer UTF-8 sequence, so control characters can
        // be found without decoding.
        const bool control = byte < 0x20 && byte != 0x9 && byte != 0xA && byte != 0xD;
        // U+FFFE and U+FFFF; surrogates are not UTF-8 and decode as U+FFFD.
        const bool nonCharacter = byte == 0xEF && i + 2 < data.size() && uchar(data[i + 1]) == 0xBF
                                  && (uchar(data[i + 2]) & 0xFE) == 0xBE;
        if (control || nonCharacter) {
            // Counted a piece at a time, so that an error late in a large file costs no copy of it.
            constexpr qsizetype kPiece = 64 * 1024;
            // One decoder serves all pieces because it keeps the start of a sequence cut at a
            // piece's end. For i = 100000 the pieces are 65536 and 34464 bytes. The size counts
            // UTF-16 units, so a character beyond U+FFFF adds two.
            QStringDecoder decoder(QStringConverter::Utf8);
            qint64 before = 0;
            for (qsizetype at = 0; at < i; at += kPiece)
                before += QString(decoder(QByteArrayView(data).sliced(at, std::min(kPiece, i - at)))).size();
            // The lowest bit of the third byte tells the two non-characters apart: 0xBE gives
            // 0xFFFE + 0 and 0xBF gives 0xFFFE + 1.
            return {control ? qint32(byte) : qint32(0xFFFE + (uchar(data[i + 2]) & 1)), before};
        }
    }
    return {-1, -1};
}

// Qt's reader stops at a character XML cannot hold with "Unexpected ''." or "Invalid XML character.",
// without the character: it is named when it lies in what the reader had read.
QString readerError(const QXmlStreamReader& reader, const QByteArray& data)
{
    const auto [character, offset] = firstUnholdable(data);
    // A character further on than the reader got cannot be what stopped it; the reader's own
    // message is used then.
    if (character >= 0 && offset < reader.characterOffset())
        return QCoreApplication::translate("XmlTools", "the character %1, which XML cannot hold")
            .arg(XmlTools::codePointName(character));
    return XmlTools::withCharactersNamed(reader.errorString());
}

// Refuses a value XML cannot hold rather than let the stream writer drop its character without a word:
// a name saved without it reads back as another file or folder.
void checkWritable(const QString& element, const QString& attribute, const QString& value)
{
    const qint32 character = XmlTools::unwritableCharacter(value);
    if (character < 0)
        return;
    const QString place = attribute.isEmpty() ? QStringLiteral("<%1>").arg(element)
                                              : QStringLiteral("<%1 %2>").arg(element, attribute);
    // The three texts go in by one arg call, so a "%3" inside the value is not taken for a
    // placeholder.
    throw Error(QCoreApplication::translate("XmlTools", "%1 holds \"%2\", whose character %3 XML cannot hold")
                    .arg(place, value, XmlTools::codePointName(character)));
}

// XML reads a bare carriage return in text as a line feed; written as a reference it reads back as itself.
void writeText(QXmlStreamWriter& writer, const QString& text)
{
    // "a\rb" splits into "a" and "b", written with the reference between them; a lone "\r" gives
    // two empty parts and so just the reference.
    const QList<QStringView> parts = QStringView(text).split(QLatin1Char('\r'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            writer.writeEntityReference(QStringLiteral("#13"));
        if (!parts.at(i).isEmpty())
            writer.writeCharacters(parts.at(i).toString());
    }
}

} // namespace

void XmlTools::StopPace::check(const QXmlStreamReader& reader)
{
    // mNextOffset starts at 0, so the first call already looks, and a stop asked for beforehand
    // ends the work before a token is read. Without a stop object nothing is counted.
    if (!mStop || (++mTokens % 4096 != 0 && reader.characterOffset() < mNextOffset))
        return;
    // The mark is set from where the reader is now, so one large token that jumps several Mi
    // characters causes a single look.
    mNextOffset = reader.characterOffset() + 1024 * 1024;
    throwIfAborted(mStop);
}

XmlLimits XmlTools::limits()
{
    // Attribute count and name length stay at the guard's defaults; a single value is held to 64
    // KiB here instead of 1 MiB.
    XmlLimits limits;
    limits.maxDepth = kMaxDepth;
    limits.maxValueBytes = kMaxValueBytes;
    return limits;
}

qint32 XmlTools::unwritableCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // A proper pair stands for a code point from U+10000 to U+10FFFF, all of which XML 1.0
        // allows, so both units are stepped over. A high surrogate at the end of the text or
        // before another character falls through and is returned.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (!isXmlUnit(unit))
            return unit;
    }
    return -1;
}

QString XmlTools::codePointName(qint32 codePoint)
{
    // The number is padded to four digits and comes in lower case, hence toUpper: 0xFFFE gives
    // "U+fffe" first and then "U+FFFE".
    return QStringLiteral("U+%1").arg(codePoint, 4, 16, QLatin1Char('0')).toUpper();
}

QString XmlTools::withCharactersNamed(const QString& text)
{
    QString named;
    named.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // Pairs are copied whole; a half looked at by itself would be replaced by its name, such
        // as U+D83D.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            named += text.at(i);
            named += text.at(++i);
        } else if (isXmlUnit(unit)) {
            named += text.at(i);
        } else {
            named += codePointName(unit);
        }
    }
    return named;
}

bool XmlTools::parse(QDomDocument& document, const QByteArray& data, XmlAttributeOrder* order, QString* errorMessage,
                     int* errorLine, int* errorColumn, const IAbortCheck* stop)
{
    // This throws before `document` is touched, so a wrong encoding leaves the caller's document
    // as it was.
    checkEncoding(data);
    document = QDomDocument();
    // The old tree is gone by now, so a refusal leaves an empty document. The guard reports a line
    // but no column, which is given as 1.
    if (const XmlGuard::Finding finding = XmlGuard::inspect(data, limits())) {
        if (errorMessage)
            *errorMessage = finding.reason;
        if (errorLine)
            *errorLine = int(std::min<qint64>(finding.line, INT_MAX));
        if (errorColumn)
            *errorColumn = 1;
        return false;
    }

    QXmlStreamReader reader(data);
    // Names keep their prefix as written and xmlns declarations arrive as ordinary attributes, so
    // both reach the DOM and the remembered order like any other name.
    reader.setNamespaceProcessing(false);
    // The open element that new nodes go under; null while the reader is outside the root.
    QDomNode current;
    int depth = 0;
    StopPace pace(stop);
    while (!reader.atEnd()) {
        pace.check(reader);
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The 513th level raises an error, which makes atEnd true and so ends the loop; the
            // error branch below it reports the failure.
            if (++depth > kMaxDepth) {
                reader.raiseError(
                    QCoreApplication::translate("XmlTools", "elements nested deeper than %1 levels").arg(kMaxDepth));
                break;
            }
            QDomElement element = document.createElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes)
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            if (current.isNull())
                document.appendChild(element);
            else
                current.appendChild(element);
            current = element;
            if (order)
                order->addElement(element.tagName(), attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            // The root's parent is the document itself; current goes back to null there, so that
            // what follows the root is not taken for content.
            current = current.parentNode();
            if (current.isDocument())
                current = QDomNode();
            break;
        case QXmlStreamReader::Characters:
            // Outside the root a well-formed document has only white space, which is dropped.
            // CDATA becomes a node of its own kind, so that serialize can write it as CDATA again.
            if (!current.isNull()) {
                if (reader.isCDATA())
                    current.appendChild(document.createCDATASection(reader.text().toString()));
                else
                    current.appendChild(document.createTextNode(reader.text().toString()));
            }
            break;
        case QXmlStreamReader::Comment: {
            // A comment inside an element or after the root is kept; one before the root meets
            // neither condition and leaves no node.
            QDomComment comment = document.createComment(reader.text().toString());
            if (!current.isNull())
                current.appendChild(comment);
            else if (!document.documentElement().isNull())
                document.appendChild(comment);
            break;
        }
        // The XML declaration and processing instructions leave no node either.
        default:
            break;
        }
    }
    if (reader.hasError()) {
        if (errorMessage)
            *errorMessage = readerError(reader, data);
        if (errorLine)
            *errorLine = int(reader.lineNumber());
        if (errorColumn)
            *errorColumn = int(reader.columnNumber());
        return false;
    }
    return true;
}

void XmlTools::parseOrThrow(QDomDocument& document, const QByteArray& data, XmlAttributeOrder* order,
                            const QString& sourceName)
{
    QString message;
    int line = 0;
    int column = 0;
    // No stop object is passed, so this variant cannot be aborted. An Error from the encoding
    // check passes through unchanged.
    if (!parse(document, data, order, &message, &line, &column)) {
        throw Error(QCoreApplication::translate("XmlTools", "%1: XML error in line %2, column %3: %4")
                        .arg(sourceName, QString::number(line), QString::number(column), message));
    }
}

QByteArray XmlTools::serialize(const QDomDocument& document, XmlAttributeOrder* order,
                               const QList<QString>& unformatted, int indent)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(indent);
    // If this throws, `bytes` is discarded, so the caller gets the whole document or nothing.
    serialize(writer, document, order, unformatted);
    return bytes;
}

void XmlTools::serialize(QXmlStreamWriter& writer, const QDomNode& node, XmlAttributeOrder* order,
                         const QList<QString>& unformatted)
{
    switch (node.nodeType()) {
    case QDomNode::DocumentNode:
        writer.writeStartDocument(QStringLiteral("1.0"));
        writer.writeCharacters(QStringLiteral("\n"));
        // Of the document's children only the root element is followed.
        serialize(writer, node.toDocument().documentElement(), order, unformatted);
        writer.writeEndDocument();
        break;
    case QDomNode::ElementNode: {
        const QDomElement element = node.toElement();
        const QString tag = element.tagName();
        const bool verbatim = unformatted.contains(tag);
        // `order` is used without a check: unlike parse, writing needs the object, and an empty
        // one simply gives sorted attributes.
        const QXmlStreamAttributes attributes = order->getOrderedAttributeNames(element);
        for (const QXmlStreamAttribute& attribute : attributes)
            checkWritable(tag, attribute.qualifiedName().toString(), attribute.value().toString());
        writer.writeStartElement(tag);
        // Switched off after the start tag, which is still laid out like its neighbours, and on
        // again after the end tag, so that neither the content nor the end tag gains a line break
        // or an indent.
        if (verbatim)
            writer.setAutoFormatting(false);
        writer.writeAttributes(attributes);
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            serialize(writer, child, order, unformatted);
        writer.writeEndElement();
        if (verbatim)
            writer.setAutoFormatting(true);
        break;
    }
    case QDomNode::TextNode: {
        const QString text = node.toText().data();
        checkWritable(node.parentNode().nodeName(), QString(), text);
        // White space between elements is layout, and a formatting writer lays out anew; the text of
        // an element without children is its value, white space only too.
        const bool onlyChild = node.previousSibling().isNull() && node.nextSibling().isNull();
        // With formatting on, a line break between two elements is dropped, a single blank as the
        // only child is kept, and "a b" is kept anywhere. Inside an unformatted element formatting
        // is off, so white space stays there too.
        const bool layout = text.isEmpty() || (writer.autoFormatting() && !onlyChild && text.simplified().isEmpty());
        if (!layout)
            writeText(writer, text);
        break;
    }
    case QDomNode::CDATASectionNode:
        checkWritable(node.parentNode().nodeName(), QString(), node.toCDATASection().data());
        writer.writeCDATA(node.toCDATASection().data());
        break;
    case QDomNode::EntityReferenceNode:
        writer.writeEntityReference(node.nodeName());
        break;
    case QDomNode::CommentNode:
        writer.writeComment(node.toComment().data());
        break;
    case QDomNode::AttributeNode:
        // Attributes are not children in the DOM, so the recursion does not lead here; a caller
        // has to pass the attribute node itself.
        writer.writeAttribute(node.toAttr().name(), node.toAttr().value());
        break;
    default:
        break;
    }
}

QString XmlTools::xmlContent(QDomElement& element)
{
    // The stream may hold text back until it is destroyed, so the inner block ends its life before
    // the bytes are read.
    QByteArray bytes;
    {
        QTextStream stream(&bytes);
        // An indent of -1 makes save add no line breaks or indentation, so content does not gain
        // white space here.
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
            child.save(stream, -1);
    }
    return QString::fromUtf8(bytes);
}

void XmlTools::setXmlContent(QDomDocument& document, QDomElement& element, const QString& content)
{
    // The old content goes whether or not the new one parses; the element's attributes stay.
    while (!element.firstChild().isNull())
        element.removeChild(element.firstChild());
    QDomDocument temporary;
    // Content may be bare text or several nodes, while a document needs one root, so it is
    // wrapped. The wrapper counts as a level, which leaves 511 of the 512 to the content.
    const QByteArray wrapped = QByteArrayLiteral("<root>") + content.toUtf8() + QByteArrayLiteral("</root>");
    if (!parse(temporary, wrapped, nullptr, nullptr, nullptr)) {
        element.appendChild(document.createTextNode(content));
        return;
    }
    const QDomElement root = temporary.documentElement();
    // importNode makes a deep copy that belongs to `document`. The original stays under root, so
    // nextSibling still finds the next child.
    for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling())
        element.appendChild(document.importNode(child, true));
}

} // namespace vx
