/*
 * Builds a property tree with one property of many kinds, fills it with fixed values and makes its
 * list elements anew from their tags. The constructor lays down names and defaults, fill() looks
 * the properties up by those names, and the factory creates empty elements for a given tag. The
 * item builder and the style type are shared by these paths, so that an element made from a tag
 * has the same shape as one made by fill(). A name or tag changed in one place must change in the
 * others.
 */
#include "SampleTree.h"

#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"

using namespace vx;

namespace sample {

namespace {

const PropertyDescriptionEnum* formatDescription()
{
    // Built once, on the first call, and kept until the program ends, so the pointer handed out
    // stays valid and each caller gets the same description.
    static PropertyDescriptionEnum formats = [] {
        PropertyDescriptionEnum d(QStringLiteral("format"), QStringLiteral("Format"), QString(),
                                  PropertyEnumElement(QStringLiteral("PNG"), QStringLiteral("png")));
        d.addValue(QStringLiteral("JPEG"), QStringLiteral("jpg"));
        return d;
    }();
    return &formats;
}

const PropertyDescriptionReference* lineDescription()
{
    static PropertyDescriptionReference line(styleType(), QStringLiteral("line"), QStringLiteral("Line"), QString());
    return &line;
}

const PropertyDescriptionReference* fillDescription()
{
    static PropertyDescriptionReference fill(styleType(), QStringLiteral("fill"), QStringLiteral("Fill"), QString());
    return &fill;
}

// Both fill() and the factory build items here. The item comes back with an empty label and no
// numbers, and is not yet in a list.
PropertyStruct* makeItem(GProject* project)
{
    auto* item = new PropertyStruct(project, QStringLiteral("item"));
    item->addProperty(new PropertyString(project, QStringLiteral("label"), QString()));
    item->addProperty(new PropertyListT<PropertyInt>(project, QStringLiteral("numbers")));
    return item;
}

} // namespace

const PropertyDescriptionPreset* styleType()
{
    // The type is made on the heap and not deleted here, so the static line and fill descriptions
    // can point to it even while statics are destroyed at exit.
    static PropertyDescriptionPreset* style = [] {
        auto* d = new PropertyDescriptionPreset(QStringLiteral("style"), QString());
        d->addProperty(new PropertyDescriptionInt(QStringLiteral("width"), QString(), QString()));
        d->addProperty(new PropertyDescriptionColor(QStringLiteral("colour"), QString(), QString()));
        return d;
    }();
    return style;
}

Project::Project()
    : GProject(QStringLiteral("sample"))
{
    addProperty(new PropertyBool(this, QStringLiteral("flag"), false));
    addProperty(new PropertyString(this, QStringLiteral("title"), QString()));
    addProperty(new PropertyInt(this, QStringLiteral("count"), 0));
    addProperty(new PropertyUnsignedInt(this, QStringLiteral("size"), 0));
    addProperty(new PropertyDouble(this, QStringLiteral("ratio"), 0.0));
    addProperty(new PropertyPointF(this, QStringLiteral("origin"), QPointF()));
    addProperty(new PropertySizeF(this, QStringLiteral("extent"), QSizeF()));
    addProperty(new PropertyVector3D(this, QStringLiteral("normal"), QVector3D()));
    addProperty(new PropertyColor(this, QStringLiteral("tint"), QColor()));
    addProperty(new PropertyEnum(this, QStringLiteral("format"), formatDescription()));
    addProperty(new PropertyFilename(this, QStringLiteral("texture"), QString()));
    addProperty(new PropertyCircle(this, QStringLiteral("spot"), GCircle()));
    addProperty(new PropertyPolygon(this, QStringLiteral("outline"), GPolygonF()));
    addProperty(new PropertyRect(this, QStringLiteral("frame"), QRectF()));
    addProperty(new PropertyByteArray(this, QStringLiteral("payload")));
    // No name is passed here: the reference is found later under "line", the name in its
    // description.
    addProperty(new PropertyReference(this, lineDescription()));
    addProperty(new PropertyReference(this, fillDescription()));
    addProperty(new PropertyStringList(this, QStringLiteral("tags"), {}));
    auto* nested = addProperty(new PropertyStruct(this, QStringLiteral("nested")));
    nested->addProperty(new PropertyInt(this, QStringLiteral("depth"), 0));
    addProperty(new PropertyList(this, QStringLiteral("items")));
}

// Looks up each property by name and type, so both must agree with the constructor. The preset
// collection and the items are added rather than set, so a second call on the same project adds
// them again.
void fill(Project& p)
{
    p.property<PropertyBool>(QStringLiteral("flag"))->setValueWithoutUndoAndAnnounceChange(true);
    // The title below holds the characters that markup has to escape: angle brackets, an ampersand
    // and quotes.
    p.property<PropertyString>(QStringLiteral("title"))
        ->setValueWithoutUndoAndAnnounceChange(QStringLiteral("A <b> & \"c\""));
    p.property<PropertyInt>(QStringLiteral("count"))->setValueWithoutUndoAndAnnounceChange(-3);
    // The largest 32-bit unsigned value, which a signed int of that width cannot hold.
    p.property<PropertyUnsignedInt>(QStringLiteral("size"))->setValueWithoutUndoAndAnnounceChange(4294967295u);
    // Seven significant digits, one more than Qt's default number format keeps: that would give
    // 1.23457e+06.
    p.property<PropertyDouble>(QStringLiteral("ratio"))->setValueWithoutUndoAndAnnounceChange(1234567.0);
    p.property<PropertyPointF>(QStringLiteral("origin"))->setValueWithoutUndoAndAnnounceChange(QPointF(0.5, -2.5));
    p.property<PropertySizeF>(QStringLiteral("extent"))->setValueWithoutUndoAndAnnounceChange(QSizeF(0.25, 3));
    p.property<PropertyVector3D>(QStringLiteral("normal"))
        ->setValueWithoutUndoAndAnnounceChange(QVector3D(0.1f, 0.2f, 1));
    p.property<PropertyColor>(QStringLiteral("tint"))->setValueWithoutUndoAndAnnounceChange(QColor(10, 20, 30, 40));
    // The lookup goes by the element's second text, "jpg", not by the "JPEG" it is paired with.
    p.property<PropertyEnum>(QStringLiteral("format"))
        ->setValueWithoutUndoAndAnnounceChange(formatDescription()->elementByName(QStringLiteral("jpg")));
    p.property<PropertyFilename>(QStringLiteral("texture"))
        ->setValueWithoutUndoAndAnnounceChange(GFileName(QStringLiteral("/a/b/c/d.png")));
    p.property<PropertyCircle>(QStringLiteral("spot"))
        ->setValueWithoutUndoAndAnnounceChange(GCircle(QPointF(1, 2), 0.5));
    p.property<PropertyPolygon>(QStringLiteral("outline"))
        ->setValueWithoutUndoAndAnnounceChange(GPolygonF::fromRect(QRectF(0, 0, 2, 1)));
    p.property<PropertyRect>(QStringLiteral("frame"))->setValueWithoutUndoAndAnnounceChange(QRectF(1, 2, 3, 4));
    auto* payload = p.property<PropertyByteArray>(QStringLiteral("payload"));
    // The length is given because the data starts with a zero byte, where a C string would end: 1
    // + 1 + 7 + 1 = 10 bytes.
    payload->setValueWithoutUndoAndAnnounceChange(QByteArray("\x00\x01payload\xff", 10));
    payload->setUniqueId(QStringLiteral("blob-1"));
    // The empty text in the middle counts as an entry, so the list has three entries, not two.
    p.property<PropertyStringList>(QStringLiteral("tags"))
        ->setValueWithoutUndoAndAnnounceChange({QStringLiteral("x"), QString(), QStringLiteral("y z")});
    p.property<PropertyStruct>(QStringLiteral("nested"))
        ->property<PropertyInt>(QStringLiteral("depth"))
        ->setValueWithoutUndoAndAnnounceChange(7);

    auto* collection = new PropertyPresetCollection(&p, styleType());
    p.presetCollections()->addWithoutUndo(collection);
    auto* thin = new PropertyPreset(&p, styleType());
    // The preset needs its name before the lookup below, which asks the collection for "thin". Its
    // colour keeps the default.
    thin->name()->setValueWithoutUndoAndAnnounceChange(QStringLiteral("thin"));
    thin->data()->property<PropertyInt>(QStringLiteral("width"))->setValueWithoutUndoAndAnnounceChange(1);
    collection->addWithoutUndo(thin);
    p.property<PropertyReference>(QStringLiteral("line"))
        ->setValueWithoutUndoAndAnnounceChange(collection->preset(QStringLiteral("thin")));
    // Unlike "line", this reference is given no preset: the width goes straight into the data of
    // the value it already holds.
    p.property<PropertyReference>(QStringLiteral("fill"))
        ->value()
        ->data()
        ->property<PropertyInt>(QStringLiteral("width"))
        ->setValueWithoutUndoAndAnnounceChange(5);

    auto* items = p.property<PropertyList>(QStringLiteral("items"));
    // Items differ in length as well as in text: "item 0" gets the numbers 0, and "item 1" gets 0
    // and 10.
    for (int i = 0; i < 2; ++i) {
        PropertyStruct* item = makeItem(&p);
        item->property<PropertyString>(QStringLiteral("label"))
            ->setValueWithoutUndoAndAnnounceChange(QStringLiteral("item %1").arg(i));
        auto* numbers = item->property<PropertyList>(QStringLiteral("numbers"));
        for (int n = 0; n <= i; ++n)
            numbers->addWithoutUndo(new PropertyInt(&p, QStringLiteral("number"), n * 10));
        items->addWithoutUndo(item);
    }
}

// Makes an element with default values for the tag; filling it is left to the caller. The tags
// "item" and "number" are the names fill() gives its elements. `list` is read only for the error
// text, so it must not be null when the tag is unknown.
Property* Factory::createProperty(const QString& tag, const Property* list) const
{
    if (tag == QLatin1String("item"))
        return makeItem(mProject);
    if (tag == QLatin1String("number"))
        return new PropertyInt(mProject, tag, 0);
    if (tag == QLatin1String("style_list"))
        return new PropertyPresetCollection(mProject, styleType());
    if (tag == QLatin1String("preset"))
        return new PropertyPreset(mProject, styleType());
    throw Error(QStringLiteral("unknown item '%1' in '%2'").arg(tag, list->propertyName()));
}

PropertyEnumElement Factory::createEnumElem(const PropertyDescriptionEnum* description,
                                            const QString& elementName) const
{
    return description->elementByName(elementName);
}

// Knows the one style type; another type name gives null here, where createProperty() throws for
// an unknown tag.
PropertyPreset* Factory::createPreset(const QString& typeName) const
{
    return typeName == styleType()->typeName() ? new PropertyPreset(mProject, styleType()) : nullptr;
}

} // namespace sample
