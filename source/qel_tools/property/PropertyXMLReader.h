#pragma once

#include "qel_tools/property/PropertyEnumElement.h"
#include "qel_tools/property/PropertyVisitor.h"

#include <QByteArray>
#include <QDir>
#include <QDomElement>
#include <QList>
#include <QString>

namespace vx {

class IAbortCheck;
class Property;
class PropertyDescriptionEnum;
class PropertyPreset;

// What the reader cannot find in the tree it fills: list items by element name, enum elements by
// name, private presets by type, and the bytes of byte-array blobs by id.
class PropertyFactory
{
public:
    virtual ~PropertyFactory();
    // A new item of the kind the tag names, owned by the caller; throws Error for an unknown tag.
    virtual Property* createProperty(const QString& tag, const Property* list) const = 0;
    // Throws Error for an unknown element name.
    virtual PropertyEnumElement createEnumElem(const PropertyDescriptionEnum* description,
                                               const QString& elementName) const = 0;
    // A new private preset of the type, owned by the caller; the base creates none.
    virtual PropertyPreset* createPreset(const QString& typeName) const;
    // The compressed bytes stored under the id; the base has none.
    virtual QByteArray loadBinaryLargeObject(const QString& id) const;
};

// Fills an existing property tree from its XML form. Every value is set without undo and announces
// its change, so reading leaves the undo stack untouched. Missing members keep their values; list
// items are created through the factory and appended. Bad input throws Error (a failure inside a
// list is wrapped with the list's name); what was read before the error stays read.
class PropertyXMLReader : private PropertyVisitor
{
public:
    PropertyXMLReader(GProject* project, const PropertyFactory* factory);
    ~PropertyXMLReader() override;

    // Asked before each list item is made: once it says stop, the read ends with AbortedError (not
    // wrapped). A list of a document from anyone may hold far more items than memory does.
    void setStop(const IAbortCheck* stop) { mStop = stop; }

    void readFromXML(Property* property, const QDomElement& element, const QString& basePath);

private:
    void readStruct(PropertyStruct* property, const QList<QString>& names);
    void readList(PropertyList* property);
    QString text() const { return mCurrentElement.text(); }
    double number(const QString& attribute) const;

    VX_PROPERTY_VISITOR_OVERRIDES

    QDomElement mCurrentElement;
    GProject* mProject;
    const PropertyFactory* mFactory;
    Property* mRoot = nullptr;
    const IAbortCheck* mStop = nullptr;
    QDir mBaseDir;
};

} // namespace vx
