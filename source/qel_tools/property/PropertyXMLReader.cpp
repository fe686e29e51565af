/*
 * Fills an existing property tree from a DOM tree by walking both together. mCurrentElement is the
 * element of the property being visited: leaves read its text or attributes, while readStruct and
 * readList move it to a child, visit the matching property and move it back. Struct members must
 * already exist, whereas list items and unnamed presets are created through the PropertyFactory.
 * Values are set without undo steps but are still announced.
 */
#include "qel_tools/property/PropertyXMLReader.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/GFileName.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/property/Compression.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"

#include <QCoreApplication>
#include <QDomNodeList>

#include <memory>

namespace vx {

PropertyFactory::~PropertyFactory() = default;

// Default for factories that know no presets: the null makes the reader report an Error when it
// meets a reference without a name.
PropertyPreset* PropertyFactory::createPreset(const QString&) const
{
    return nullptr;
}

QByteArray PropertyFactory::loadBinaryLargeObject(const QString&) const
{
    return QByteArray();
}

// The project may be null as long as no reference names a shared preset. The factory is used
// without a null check for enums, list items, unnamed presets and binary data.
PropertyXMLReader::PropertyXMLReader(GProject* project, const PropertyFactory* factory)
    : mProject(project)
    , mFactory(factory)
{
}

PropertyXMLReader::~PropertyXMLReader() = default;

// The element must be the one that stands for the property itself, not its parent. The base path
// is what file names are resolved against.
void PropertyXMLReader::readFromXML(Property* property, const QDomElement& element, const QString& basePath)
{
    mRoot = property;
    mCurrentElement = element;
    mBaseDir.setPath(basePath);
    property->acceptVisitor(this);
}

// A missing or malformed attribute counts as 0. The decimal separator is a point whatever the
// system locale.
double PropertyXMLReader::number(const QString& attribute) const
{
    return mCurrentElement.attribute(attribute).toDouble();
}

// Surrounding white space is ignored but case is not: "true" with a line feed after it is true,
// while "True" and "1" are false.
void PropertyXMLReader::visit(PropertyBool* p)
{
    p->setValueWithoutUndoAndAnnounceChange(text().trimmed() == QLatin1String("true"));
}

void PropertyXMLReader::visit(PropertyString* p)
{
    p->setValueWithoutUndoAndAnnounceChange(text());
}

// Always decimal, so "010" is 10, not 8. Text that is no number or does not fit an int gives 0.
void PropertyXMLReader::visit(PropertyInt* p)
{
    p->setValueWithoutUndoAndAnnounceChange(text().toInt(nullptr, 10));
}

void PropertyXMLReader::visit(PropertyUnsignedInt* p)
{
    p->setValueWithoutUndoAndAnnounceChange(text().toUInt(nullptr, 10));
}

void PropertyXMLReader::visit(PropertyDouble* p)
{
    p->setValueWithoutUndoAndAnnounceChange(text().toDouble());
}

void PropertyXMLReader::visit(PropertyPointF* p)
{
    p->setValueWithoutUndoAndAnnounceChange(QPointF(number(QStringLiteral("x")), number(QStringLiteral("y"))));
}

void PropertyXMLReader::visit(PropertySizeF* p)
{
    p->setValueWithoutUndoAndAnnounceChange(QSizeF(number(QStringLiteral("w")), number(QStringLiteral("h"))));
}

void PropertyXMLReader::visit(PropertyVector3D* p)
{
    const auto component = [this](const QString& name) { return mCurrentElement.attribute(name).toFloat(); };
    p->setValueWithoutUndoAndAnnounceChange(
        QVector3D(component(QStringLiteral("x")), component(QStringLiteral("y")), component(QStringLiteral("z"))));
}

// Takes the forms QColor knows, such as "#ff0000" or "red". Other text stores an invalid color
// instead of raising an error.
void PropertyXMLReader::visit(PropertyColor* p)
{
    QColor color;
    color.setNamedColor(text());
    p->setValueWithoutUndoAndAnnounceChange(color);
}

void PropertyXMLReader::visit(PropertyEnum* p)
{
    p->setValueWithoutUndoAndAnnounceChange(mFactory->createEnumElem(p->description(), text()));
}

void PropertyXMLReader::visit(PropertyFilename* p)
{
    p->setValueWithoutUndoAndAnnounceChange(GFileName(absoluteFileName(mBaseDir, text())));
}

void PropertyXMLReader::visit(PropertyCircle* p)
{
    p->setValueWithoutUndoAndAnnounceChange(
        GCircle(QPointF(number(QStringLiteral("x")), number(QStringLiteral("y"))), number(QStringLiteral("radius"))));
}

// Takes the direct "point" children in document order; without any, the polygon becomes empty.
void PropertyXMLReader::visit(PropertyPolygon* p)
{
    GPolygonF polygon;
    for (QDomElement vertex = mCurrentElement.firstChildElement(QStringLiteral("point")); !vertex.isNull();
         vertex = vertex.nextSiblingElement(QStringLiteral("point"))) {
        polygon.append(QPointF(vertex.attribute(QStringLiteral("x")).toDouble(),
                               vertex.attribute(QStringLiteral("y")).toDouble()));
    }
    p->setValueWithoutUndoAndAnnounceChange(polygon);
}

void PropertyXMLReader::visit(PropertyRect* p)
{
    p->setValueWithoutUndoAndAnnounceChange(QRectF(number(QStringLiteral("x")), number(QStringLiteral("y")),
                                                   number(QStringLiteral("width")), number(QStringLiteral("height"))));
}

// Looks for the data in two places: under the id in "datafile", loaded through the factory, or as
// base64 in the element's text. An empty id leaves the property as it is.
void PropertyXMLReader::visit(PropertyByteArray* p)
{
    // Data that does not uncompress is an error: storing it as empty would lose it on the next save.
    const auto uncompressed = [p](const QByteArray& compressed) {
        QByteArray bytes;
        if (!uncompressQtFormat(compressed, &bytes)) {
            throw Error(QCoreApplication::translate("PropertyXMLReader", "the data of '%1' is damaged or missing")
                            .arg(p->propertyName()));
        }
        return bytes;
    };
    const QString attribute = QStringLiteral("datafile");
    if (mCurrentElement.hasAttribute(attribute)) {
        const QString id = mCurrentElement.attribute(attribute);
        if (id.isEmpty())
            return;
        // Uncompressing comes first and may throw, in which case neither the value nor the id is
        // changed.
        p->setValueWithoutUndoAndAnnounceChange(uncompressed(mFactory->loadBinaryLargeObject(id)));
        p->setUniqueId(id);
        return;
    }
    p->setValueWithoutUndoAndAnnounceChange(uncompressed(QByteArray::fromBase64(text().toLatin1())));
}

// A name selects a shared preset from the project's collection for that type; anything below the
// element is then ignored. Without a name, the factory creates a private preset, which is filled
// from this element.
void PropertyXMLReader::visit(PropertyReference* p)
{
    const QString type = mCurrentElement.attribute(QStringLiteral("type"));
    const QString name = mCurrentElement.attribute(QStringLiteral("name"));
    QSharedPointer<PropertyPreset> preset;
    if (!name.isEmpty()) {
        if (!mProject) {
            throw Error(QCoreApplication::translate("PropertyXMLReader", "shared preset '%1' of '%2' needs a project")
                            .arg(name, p->propertyName()));
        }
        preset = mProject->presetCollectionByName(type)->preset(name);
    } else {
        preset = QSharedPointer<PropertyPreset>(mFactory->createPreset(type));
        if (!preset) {
            throw Error(QCoreApplication::translate("PropertyXMLReader", "cannot create a preset of type '%1' for '%2'")
                            .arg(type, p->propertyName()));
        }
    }
    // The file names the type; a preset of another type would break the reference.
    const PropertyDescriptionPreset* target = p->description()->targetType();
    if (preset->description() != target) {
        const QString offered = preset->description() ? preset->description()->typeName() : type;
        throw ErrorTypeConflict(QCoreApplication::translate(
                                    "PropertyReference", "cannot assign type '%1' to reference property of type '%2'")
                                    .arg(offered, target ? target->typeName() : QString()));
    }
    // Done after the type check, so no data is read into a preset that does not fit. The members
    // of "data" are direct children of the reference element here, without a "data" element
    // between, and the preset's name is not read.
    if (name.isEmpty())
        readStruct(preset->data(), preset->data()->propertyNames());
    p->setValueWithoutUndoAndAnnounceChange(preset);
}

void PropertyXMLReader::visit(PropertyStringList* p)
{
    QList<QString> strings;
    // Finds "string" elements at any depth below the current one, unlike the child lookups used
    // elsewhere in the reader.
    const QDomNodeList elements = mCurrentElement.elementsByTagName(QStringLiteral("string"));
    for (int i = 0; i < elements.count(); ++i)
        strings.append(elements.at(i).toElement().text());
    p->setValueWithoutUndoAndAnnounceChange(strings);
}

// Goes by the given names, not by the document: a member without an element keeps its value, an
// element without a member is ignored, and of several elements with the same name the first is
// used.
void PropertyXMLReader::readStruct(PropertyStruct* property, const QList<QString>& names)
{
    for (const QString& name : names) {
        const QDomElement child = mCurrentElement.firstChildElement(name);
        if (child.isNull())
            continue;
        Property* member = property->property(name);
        // The member's visit reads from mCurrentElement, so the parent must be back in place
        // before the next name is looked up. An exception skips this; readFromXML sets the element
        // anew.
        const QDomElement parent = mCurrentElement;
        mCurrentElement = child;
        member->acceptVisitor(this);
        mCurrentElement = parent;
    }
}

// Here the document leads: the factory chooses an item's class from the tag name, and an unknown
// tag is an error. Items are appended to what the list already holds, and those added before a
// failure stay in it.
void PropertyXMLReader::readList(PropertyList* property)
{
    try {
        for (QDomElement child = mCurrentElement.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement()) {
            throwIfAborted(mStop);
            std::unique_ptr<Property> item(mFactory->createProperty(child.tagName(), property));
            if (!item) {
                throw Error(
                    QCoreApplication::translate("PropertyXMLReader", "unexpected element '%1'").arg(child.tagName()));
            }
            const QDomElement parent = mCurrentElement;
            mCurrentElement = child;
            // The item is read before it joins the list, so one that fails halfway is deleted by
            // the unique_ptr and never becomes visible in the list.
            item->acceptVisitor(this);
            mCurrentElement = parent;
            property->addWithoutUndo(item.get());
            static_cast<void>(item.release()); // the list owns the item now
        }
    } catch (const AbortedError&) {
        throw;
    } catch (const Error& error) {
        // Each line an Error line of its own: a line feed within a line is a name's, and is printed escaped.
        QStringList lines = error.lines();
        // first() and last() need at least one line; an error without text ends up as "()".
        if (lines.isEmpty())
            lines.append(QString());
        lines.first().prepend(QLatin1Char('('));
        lines.last().append(QLatin1Char(')'));
        lines.prepend(QCoreApplication::translate("PropertyXMLReader", "Failed to read '%1' from XML!")
                          .arg(property->propertyName()));
        // Nested lists wrap repeatedly: a failure in list 'b' inside 'a' gives "Failed to read 'a'
        // from XML!", "(Failed to read 'b' from XML!" and "(unexpected element 'x'))". The result
        // is a plain Error, so code above a list cannot tell the original error class.
        throw Error(lines);
    }
}

void PropertyXMLReader::visit(PropertyList* p)
{
    readList(p);
}

void PropertyXMLReader::visit(PropertyStruct* p)
{
    readStruct(p, p->propertyNames());
}

void PropertyXMLReader::visit(PropertyPresetCollection* p)
{
    readList(p);
}

// Used for presets that are list items: "name" and "data" are child elements here, unlike in a
// reference, where the data members follow directly.
void PropertyXMLReader::visit(PropertyPreset* p)
{
    readStruct(p, p->propertyNames());
}

void PropertyXMLReader::visit(GProject* p)
{
    // Collections first, so that shared presets exist before any reference looks them up.
    QList<QString> names = p->propertyNames();
    const QString collections = QStringLiteral("preset_collections");
    // Works because readStruct follows the order of the names, not of the document: "a",
    // "preset_collections", "b" becomes "preset_collections", "a", "b". Without that member the
    // order stays unchanged.
    if (names.removeOne(collections))
        names.prepend(collections);
    readStruct(p, names);
}

} // namespace vx
