#pragma once

#include "qel_tools/property/PropertyVisitor.h"

#include <QByteArray>
#include <QDir>
#include <QDomDocument>
#include <QString>

namespace vx {

class Property;

// Receives the compressed bytes of byte-array properties while a tree is written; the base class
// drops them.
class PropertySerializer
{
public:
    virtual ~PropertySerializer();
    virtual void saveBinaryLargeObject(const QString& id, const QByteArray& data);
};

// Writes a property tree as XML: one element per property, named by the property; scalar values as
// text, geometric values as attributes, structs and lists as nested elements; byte arrays as a
// "datafile" id whose compressed bytes go to the serializer. File names are written relative to
// the base path. Numbers do not depend on the user's locale.
class PropertyXMLWriter : private PropertyVisitor
{
public:
    PropertyXMLWriter(const QString& basePath, PropertySerializer* serializer);
    ~PropertyXMLWriter() override;

    void setBasePath(const QString& path);
    // A null root gives an empty document. A tree with byte arrays needs a serializer: without one
    // writeToXML throws Error rather than lose the bytes.
    QDomDocument writeToXML(Property* root);

private:
    void addTextElem(const QString& name, const QString& text);
    QDomElement addElem(const QString& name);
    void writeChildren(QDomElement element, void (PropertyXMLWriter::*walk)(Property*), Property* container);
    void walkStruct(Property* property);
    void walkList(Property* property);

    VX_PROPERTY_VISITOR_OVERRIDES

    QDomDocument mDocument;
    QDomNode mCurrentNode;
    QDir mBaseDir;
    PropertySerializer* mSerializer;
};

// Formats a double as the XML form stores it: 'g' with six significant digits, independent of the
// user's locale.
QString formatPropertyDouble(double value);

} // namespace vx
