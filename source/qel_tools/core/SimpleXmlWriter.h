#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QXmlStreamWriter>

#include <utility>

namespace vx {

// Writes a small XML document into a caller-owned byte array in one pass: a root element with
// attributes, then elements in the order they are added, indented by one tab per level. Attributes
// are (name, value) pairs written in list order.
class SimpleXmlWriter : public QXmlStreamWriter
{
public:
    using TagList = QList<std::pair<QString, QString>>;

    SimpleXmlWriter(QByteArray* output, const QString& rootName, const TagList& rootTags = {});
    ~SimpleXmlWriter();

    void startElement(const QString& name, const TagList& tags = {});
    void endElement();
    void addElement(const QString& name, const QString& text, const TagList& tags);
    void addElement(const QString& name, const char* text);
    void addElement(const QString& name, const QVariant& value);
    void addElementList(const QMap<QString, QVariant>& map);
    void addElementList(const QHash<QString, QString>& hash);
    void addTags(const TagList& tags);
    // Ends the document once; later calls and the destructor write nothing more.
    void close();

private:
    bool mClosed = false;
};

} // namespace vx
