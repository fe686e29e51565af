/*
 * Builds an XML document front to back on top of QXmlStreamWriter. The constructor writes the
 * header and leaves the root element open, the other methods append inside whichever element is
 * open, and close() or the destructor ends the document. So the byte array must outlive the
 * writer, and its document is complete only after close().
 */
#include "qel_tools/core/SimpleXmlWriter.h"

#include <QDebug>

namespace vx {

SimpleXmlWriter::SimpleXmlWriter(QByteArray* output, const QString& rootName, const TagList& rootTags)
    : QXmlStreamWriter(output)
{
    writeStartDocument(QStringLiteral("1.0"));
    setAutoFormatting(true);
    // A negative indent makes Qt indent with tabs, here one per level.
    setAutoFormattingIndent(-1);
    writeStartElement(rootName);
    addTags(rootTags);
}

SimpleXmlWriter::~SimpleXmlWriter()
{
    close();
}

void SimpleXmlWriter::startElement(const QString& name, const TagList& tags)
{
    writeStartElement(name);
    addTags(tags);
}

void SimpleXmlWriter::endElement()
{
    writeEndElement();
}

void SimpleXmlWriter::addElement(const QString& name, const QString& text, const TagList& tags)
{
    writeStartElement(name);
    addTags(tags);
    writeCharacters(text);
    writeEndElement();
}

void SimpleXmlWriter::addElement(const QString& name, const char* text)
{
    addElement(name, text ? QString::fromUtf8(text) : QString(), TagList());
}

void SimpleXmlWriter::addElement(const QString& name, const QVariant& value)
{
    writeStartElement(name);
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        writeComment(QStringLiteral("invalid data"));
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::QString:
        writeCharacters(value.toString());
        break;
    // Recursion nests the entries in key order: {a: 1, b: true} becomes child a with text 1, then
    // child b with text true.
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            addElement(it.key(), it.value());
        break;
    }
    default:
        writeComment(QStringLiteral("unknown value type"));
        writeComment(value.toString());
        qDebug().noquote() << "can't serialize value for key" << (QLatin1Char('"') + name + QLatin1Char('"')) << "="
                           << value;
        break;
    }
    writeEndElement();
}

void SimpleXmlWriter::addElementList(const QMap<QString, QVariant>& map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        addElement(it.key(), it.value());
}

void SimpleXmlWriter::addElementList(const QHash<QString, QString>& hash)
{
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        addElement(it.key(), it.value(), TagList());
}

// Must directly follow a start element: once that has content, it can take no more attributes.
void SimpleXmlWriter::addTags(const TagList& tags)
{
    for (const auto& [name, value] : tags)
        writeAttribute(name, value);
}

void SimpleXmlWriter::close()
{
    if (mClosed)
        return;
    // Ends the root if each startElement was matched; otherwise it ends the innermost element and
    // writeEndDocument closes the rest.
    writeEndElement();
    writeEndDocument();
    mClosed = true;
}

} // namespace vx
