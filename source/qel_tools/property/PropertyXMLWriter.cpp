/*
 * Turns a property tree into a QDom document by visiting it: writeToXML resets the state and
 * passes this visitor to the root, and each visit method then adds its element under mCurrentNode.
 * Leaves fill that element with text or attributes, while containers go through writeChildren,
 * which makes it the current node as long as their children are visited. A method that moves
 * mCurrentNode must put it back before it returns, or later siblings end up nested too deep.
 */
#include "qel_tools/property/PropertyXMLWriter.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/GFileName.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"

#include <QCoreApplication>
#include <QUuid>

namespace vx {

PropertySerializer::~PropertySerializer() = default;

void PropertySerializer::saveBinaryLargeObject(const QString&, const QByteArray&) { }

QString formatPropertyDouble(double value)
{
    // QString::arg formats a plain %1 in the C locale, so the decimal separator is a point for
    // each user. Precision -1 means the default six digits: 0.1234567 becomes 0.123457 and 1234567
    // becomes 1.23457e+06.
    return QStringLiteral("%1").arg(value, 0, 'g', -1);
}

PropertyXMLWriter::PropertyXMLWriter(const QString& basePath, PropertySerializer* serializer)
    : mBaseDir(basePath)
    , mSerializer(serializer)
{
}

PropertyXMLWriter::~PropertyXMLWriter() = default;

void PropertyXMLWriter::setBasePath(const QString& path)
{
    mBaseDir.setPath(path);
}

QDomDocument PropertyXMLWriter::writeToXML(Property* root)
{
    // A visit that threw leaves both members as they were at that moment; without this reset the
    // next write would go on under a stale node.
    mDocument = QDomDocument();
    mCurrentNode = QDomElement();
    if (root)
        root->acceptVisitor(this);
    // QDomDocument is a handle to shared data, so result keeps the tree alive while the members
    // let go of it.
    QDomDocument result = mDocument;
    mDocument = QDomDocument();
    mCurrentNode = QDomNode();
    return result;
}

QDomElement PropertyXMLWriter::addElem(const QString& name)
{
    QDomElement element = mDocument.createElement(name);
    // No current node means that this element becomes the root of the document.
    if (mCurrentNode.isNull())
        mDocument.appendChild(element);
    else
        mCurrentNode.appendChild(element);
    return element;
}

void PropertyXMLWriter::addTextElem(const QString& name, const QString& text)
{
    QDomElement element = addElem(name);
    element.appendChild(mDocument.createTextNode(text));
}

// The walk is a member pointer so that structs and lists share one switch of node. Passing element
// by value is enough: a QDomElement is a handle, so children land in the element already in the
// document.
void PropertyXMLWriter::writeChildren(QDomElement element, void (PropertyXMLWriter::*walk)(Property*),
                                      Property* container)
{
    const QDomNode parent = mCurrentNode;
    mCurrentNode = element;
    (this->*walk)(container);
    mCurrentNode = parent;
}

void PropertyXMLWriter::walkStruct(Property* property)
{
    // The cast is unchecked, so writeChildren may be given walkStruct only with a container that
    // is a PropertyStruct; walkList needs a PropertyList in the same way.
    visitStruct(static_cast<PropertyStruct*>(property));
}

void PropertyXMLWriter::walkList(Property* property)
{
    visitList(static_cast<PropertyList*>(property));
}

void PropertyXMLWriter::visit(PropertyBool* p)
{
    addTextElem(p->propertyName(), p->value() ? QStringLiteral("true") : QStringLiteral("false"));
}

void PropertyXMLWriter::visit(PropertyString* p)
{
    addTextElem(p->propertyName(), p->value());
}

void PropertyXMLWriter::visit(PropertyInt* p)
{
    addTextElem(p->propertyName(), QString::number(p->value()));
}

void PropertyXMLWriter::visit(PropertyUnsignedInt* p)
{
    addTextElem(p->propertyName(), QString::number(p->value()));
}

void PropertyXMLWriter::visit(PropertyDouble* p)
{
    addTextElem(p->propertyName(), formatPropertyDouble(p->value()));
}

void PropertyXMLWriter::visit(PropertyPointF* p)
{
    QDomElement element = addElem(p->propertyName());
    element.setAttribute(QStringLiteral("x"), p->value().x());
    element.setAttribute(QStringLiteral("y"), p->value().y());
}

void PropertyXMLWriter::visit(PropertySizeF* p)
{
    QDomElement element = addElem(p->propertyName());
    element.setAttribute(QStringLiteral("w"), p->value().width());
    element.setAttribute(QStringLiteral("h"), p->value().height());
}

void PropertyXMLWriter::visit(PropertyVector3D* p)
{
    QDomElement element = addElem(p->propertyName());
    element.setAttribute(QStringLiteral("x"), p->value().x());
    element.setAttribute(QStringLiteral("y"), p->value().y());
    element.setAttribute(QStringLiteral("z"), p->value().z());
}

void PropertyXMLWriter::visit(PropertyColor* p)
{
    addTextElem(p->propertyName(), p->value().name());
}

void PropertyXMLWriter::visit(PropertyEnum* p)
{
    // Stored by element name, the form in which PropertyFactory::createEnumElem takes it.
    addTextElem(p->propertyName(), p->value().elementName());
}

void PropertyXMLWriter::visit(PropertyFilename* p)
{
    addTextElem(p->propertyName(), relativeFileName(mBaseDir, p->value()));
}

void PropertyXMLWriter::visit(PropertyCircle* p)
{
    QDomElement element = addElem(p->propertyName());
    element.setAttribute(QStringLiteral("x"), p->value().centre().x());
    element.setAttribute(QStringLiteral("y"), p->value().centre().y());
    element.setAttribute(QStringLiteral("radius"), p->value().radius());
}

void PropertyXMLWriter::visit(PropertyPolygon* p)
{
    QDomElement element = addElem(p->propertyName());
    const GPolygonF polygon = p->value();
    for (const QPointF& point : polygon) {
        // Vertices are attached directly because addElem would put them beside the polygon's
        // element, under mCurrentNode. Their order is kept, and an empty polygon gives an element
        // without children.
        QDomElement vertex = mDocument.createElement(QStringLiteral("point"));
        vertex.setAttribute(QStringLiteral("x"), point.x());
        vertex.setAttribute(QStringLiteral("y"), point.y());
        element.appendChild(vertex);
    }
}

void PropertyXMLWriter::visit(PropertyRect* p)
{
    QDomElement element = addElem(p->propertyName());
    const QRectF rect = p->value();
    element.setAttribute(QStringLiteral("x"), rect.x());
    element.setAttribute(QStringLiteral("y"), rect.y());
    element.setAttribute(QStringLiteral("width"), rect.width());
    element.setAttribute(QStringLiteral("height"), rect.height());
}

void PropertyXMLWriter::visit(PropertyByteArray* p)
{
    if (!mSerializer) {
        throw Error(
            QCoreApplication::translate("PropertyXMLWriter", "cannot write the data of '%1': no blob store given")
                .arg(p->propertyName()));
    }
    // Level -1 is zlib's default. qCompress puts the uncompressed length ahead of the zlib stream,
    // so the bytes need qUncompress, not a bare inflate.
    const QByteArray compressed = qCompress(p->value(), -1);
    // A property that has an id is saved under it at each write; one without gets a fresh UUID,
    // which is not stored in the property here.
    QString id = p->uniqueId();
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Saving comes before the element is added, so if the serializer throws, no element names a
    // blob that was not stored.
    mSerializer->saveBinaryLargeObject(id, compressed);
    QDomElement element = addElem(p->propertyName());
    element.setAttribute(QStringLiteral("datafile"), id);
}

void PropertyXMLWriter::visit(PropertyReference* p)
{
    QDomElement element = addElem(p->propertyName());
    const PropertyDescriptionPreset* target = p->description()->targetType();
    element.setAttribute(QStringLiteral("type"), target ? target->typeName() : QString());
    const QSharedPointer<PropertyPreset> preset = p->value();
    // A shared preset is written as type and name alone, a private one as type with its data
    // nested in this same element. The name attribute therefore marks the shared case.
    if (preset->isSharedGroup()) {
        element.setAttribute(QStringLiteral("name"), preset->name()->value());
        return;
    }
    writeChildren(element, &PropertyXMLWriter::walkStruct, preset->data());
}

void PropertyXMLWriter::visit(PropertyStringList* p)
{
    QDomElement element = addElem(p->propertyName());
    // The strings are plain values without a visit of their own, so the node is switched by hand
    // instead of through writeChildren.
    const QDomNode parent = mCurrentNode;
    mCurrentNode = element;
    const QList<QString> strings = p->value();
    for (const QString& string : strings)
        addTextElem(QStringLiteral("string"), string);
    mCurrentNode = parent;
}

void PropertyXMLWriter::visit(PropertyList* p)
{
    writeChildren(addElem(p->propertyName()), &PropertyXMLWriter::walkList, p);
}

void PropertyXMLWriter::visit(PropertyStruct* p)
{
    writeChildren(addElem(p->propertyName()), &PropertyXMLWriter::walkStruct, p);
}

void PropertyXMLWriter::visit(PropertyPresetCollection* p)
{
    writeChildren(addElem(p->propertyName()), &PropertyXMLWriter::walkList, p);
}

void PropertyXMLWriter::visit(PropertyPreset* p)
{
    // A preset reached here is written in full, shared or not; only a reference to it shrinks to
    // the name.
    writeChildren(addElem(p->propertyName()), &PropertyXMLWriter::walkStruct, p);
}

void PropertyXMLWriter::visit(GProject* p)
{
    writeChildren(addElem(p->propertyName()), &PropertyXMLWriter::walkStruct, p);
}

} // namespace vx
