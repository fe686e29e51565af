/*
 * Implements the property descriptions: their default ranges, the element list of enumerations,
 * the member table of presets and the dispatch to visitors. The short constructors of the number
 * kinds either delegate to the longer ones or pass the widest range straight to the base. Lookups
 * by name throw when nothing matches, so callers get a usable result or an exception. A visitor
 * reaches the concrete kind through acceptVisitor(), which picks the matching visit() overload.
 */
#include "qel_tools/property/PropertyDescription.h"

#include "qel_tools/core/Error.h"

#include <QCoreApplication>

namespace vx {

namespace {
// The lower bounds use the negated maximum, because numeric_limits<double>::min() is the smallest
// positive normal value and not the most negative one.
constexpr double kMaxDouble = std::numeric_limits<double>::max();
}

PropertyDescription::~PropertyDescription() = default;

PropertyDescriptionInt::PropertyDescriptionInt(const QString& propertyName, const QString& displayName,
                                               const QString& description)
    : PropertyDescriptionInt(propertyName, displayName, description, std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max())
{
}

// The default is 0 whatever the range, so a description for 1 to 10 needs a call of
// setDefaultValue() to start inside it.
PropertyDescriptionInt::PropertyDescriptionInt(const QString& propertyName, const QString& displayName,
                                               const QString& description, int minimum, int maximum)
    : PropertyDescriptionNumber<int>(propertyName, displayName, description, 0, minimum, maximum)
{
}

PropertyDescriptionUnsignedInt::PropertyDescriptionUnsignedInt(const QString& propertyName, const QString& displayName,
                                                               const QString& description)
    : PropertyDescriptionNumber<unsigned int>(propertyName, displayName, description, 0u, 0u,
                                              std::numeric_limits<unsigned int>::max())
{
}

PropertyDescriptionDouble::PropertyDescriptionDouble(const QString& propertyName, const QString& displayName,
                                                     const QString& description)
    : PropertyDescriptionDouble(propertyName, displayName, description, -kMaxDouble, kMaxDouble)
{
}

PropertyDescriptionDouble::PropertyDescriptionDouble(const QString& propertyName, const QString& displayName,
                                                     const QString& description, double minimum, double maximum)
    : PropertyDescriptionNumber<double>(propertyName, displayName, description, 0.0, minimum, maximum)
{
}

// Without explicit limits each coordinate may take any finite double, and two decimals are set.
PropertyDescriptionPointF::PropertyDescriptionPointF(const QString& propertyName, const QString& displayName,
                                                     const QString& description)
    : PropertyDescriptionPointF(propertyName, displayName, description, QPointF(-kMaxDouble, -kMaxDouble),
                                QPointF(kMaxDouble, kMaxDouble), 2)
{
}

PropertyDescriptionPointF::PropertyDescriptionPointF(const QString& propertyName, const QString& displayName,
                                                     const QString& description, const QPointF& minimum,
                                                     const QPointF& maximum, int decimals)
    : PropertyDescriptionNumber<QPointF>(propertyName, displayName, description, QPointF(0.0, 0.0), minimum, maximum,
                                         decimals)
{
}

PropertyDescriptionSizeF::PropertyDescriptionSizeF(const QString& propertyName, const QString& displayName,
                                                   const QString& description)
    : PropertyDescriptionSizeF(propertyName, displayName, description, QSizeF(-kMaxDouble, -kMaxDouble),
                               QSizeF(kMaxDouble, kMaxDouble), 2)
{
}

// The default is QSizeF(), which Qt makes an invalid size of -1 by -1, unlike the point kind,
// whose default is (0, 0).
PropertyDescriptionSizeF::PropertyDescriptionSizeF(const QString& propertyName, const QString& displayName,
                                                   const QString& description, const QSizeF& minimum,
                                                   const QSizeF& maximum, int decimals)
    : PropertyDescriptionNumber<QSizeF>(propertyName, displayName, description, QSizeF(), minimum, maximum, decimals)
{
}

PropertyDescriptionEnum::PropertyDescriptionEnum(const QString& propertyName, const QString& displayName,
                                                 const QString& description, const PropertyEnumElement& defaultElement)
    : PropertyDescriptionT<PropertyEnumElement>(propertyName, displayName, description, defaultElement)
{
    // A default without an element name is still returned by defaultValue(), but it is not among
    // the elements and so is not offered as a choice by elements().
    if (!defaultElement.elementName().isEmpty())
        mElements.append(defaultElement);
}

PropertyDescriptionEnum::~PropertyDescriptionEnum() = default;

void PropertyDescriptionEnum::addValue(const QString& displayName, const QString& elementName)
{
    mElements.append(PropertyEnumElement(displayName, elementName));
}

// Appends without looking for a duplicate. If two elements share an element name, both are listed,
// but elementByName() finds only the earlier one.
void PropertyDescriptionEnum::addValue(const PropertyEnumElement& element)
{
    mElements.append(element);
}

PropertyEnumElement PropertyDescriptionEnum::elementByName(const QString& elementName) const
{
    // A linear search in the order of adding, which makes the first of several equal names win.
    for (const PropertyEnumElement& element : mElements) {
        if (element.elementName() == elementName)
            return element;
    }
    throw ErrorDoesNotExist(
        QStringLiteral("Enumeration type '%1' does not have '%2' element").arg(propertyName(), elementName));
}

void PropertyDescriptionEnum::setDefaultValueByName(const QString& elementName)
{
    // The lookup comes first and may throw, so setDefaultValue() runs only with an element that is
    // in the list.
    setDefaultValue(elementByName(elementName));
}

// A preset is identified by its type name; the base class gets neither a property name nor a
// display name, so look at typeName() instead of propertyName().
PropertyDescriptionPreset::PropertyDescriptionPreset(const QString& typeName, const QString& description)
    : PropertyDescription(QString(), QString(), description)
    , mTypeName(typeName)
{
}

PropertyDescriptionPreset::~PropertyDescriptionPreset()
{
    // Deletes each member once: mOrdered holds the same pointers as mByName, so deleting through
    // both would free them twice.
    qDeleteAll(mByName);
}

PropertyDescription* PropertyDescriptionPreset::descriptionForPropertyWithName(const QString& name) const
{
    // A missing name gives null here, which is turned into the exception below, so the method does
    // not return null for an unknown member.
    PropertyDescription* description = mByName.value(name, nullptr);
    if (!description) {
        throw ErrorDoesNotExist(
            QCoreApplication::translate("PropertyDescription", "property '%1' does not exist in preset '%2'")
                .arg(name, mTypeName));
    }
    return description;
}

void PropertyDescriptionPreset::addProperty(PropertyDescription* description)
{
    const QString name = description->propertyName();
    // The check must come before both insertions. QHash::insert would replace the entry of a taken
    // name, leaving the earlier description in mOrdered only, where the destructor does not delete
    // it.
    if (mByName.contains(name)) {
        throw ErrorAlreadyExists(
            QCoreApplication::translate("PropertyDescription", "property '%1' already exists in preset '%2'")
                .arg(name, mTypeName));
    }
    // Both containers are filled together, one for the order and one for the lookup; a change to
    // one must be made to the other.
    mOrdered.append(description);
    mByName.insert(name, description);
}

// Each concrete class needs its own body, since the static type of "this" selects the visit()
// overload at compile time. A new kind needs a line in the list below, a visit() overload in the
// visitor and its declaration in the class.
#define VX_DESCRIPTION_ACCEPT(Class)                                                                                   \
    void Class::acceptVisitor(PropertyDescriptionVisitor* visitor)                                                     \
    {                                                                                                                  \
        visitor->visit(this);                                                                                          \
    }

VX_DESCRIPTION_ACCEPT(PropertyDescriptionInt)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionUnsignedInt)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionDouble)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionPointF)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionSizeF)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionString)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionBool)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionFilename)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionVector3D)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionColor)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionEnum)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionReference)
VX_DESCRIPTION_ACCEPT(PropertyDescriptionPreset)

#undef VX_DESCRIPTION_ACCEPT

PropertyDescriptionVisitor::~PropertyDescriptionVisitor() = default;
// The default handlers do nothing, so a visitor overrides just the kinds it cares about and passes
// over the others silently. A kind that a visitor forgets therefore causes no compile error.
void PropertyDescriptionVisitor::visit(const PropertyDescriptionInt*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionUnsignedInt*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionDouble*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionString*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionBool*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionEnum*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionReference*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionFilename*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionPreset*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionPointF*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionSizeF*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionVector3D*) { }
void PropertyDescriptionVisitor::visit(const PropertyDescriptionColor*) { }

} // namespace vx
