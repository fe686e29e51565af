/*
 * Declares the schema from which properties and their editors are built. A common base holds the
 * names and the description text, templates add a default value and, for numbers, a range, and the
 * concrete classes add what is special to their kind. Code that has only a base pointer calls
 * acceptVisitor(), and the concrete class hands itself to the matching overload of the visitor.
 * Presets group descriptions and own them, while references point to a preset without owning it,
 * so the links between presets do not affect lifetimes.
 */
#pragma once

#include "qel_tools/core/GFileName.h"
#include "qel_tools/property/PropertyEnumElement.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVector3D>

#include <limits>

namespace vx {

class PropertyDescriptionVisitor;

// The interface through which a visitor is let in. Its destructor is protected and not virtual, so
// nobody can delete an object through this type; deletion goes through PropertyDescription, whose
// destructor is virtual.
class PropertyDescriptionVisitorAcceptor
{
public:
    virtual void acceptVisitor(PropertyDescriptionVisitor* visitor) = 0;

protected:
    ~PropertyDescriptionVisitorAcceptor() = default;
};

// The schema entry of one property. Descriptions are set up once and then shared (read-only) by
// everything built from them, so they must outlive those properties and editors. Each kind is its
// own class; editors tell them apart by their dynamic type.
class PropertyDescription : public PropertyDescriptionVisitorAcceptor
{
public:
    PropertyDescription(const QString& propertyName, const QString& displayName, const QString& description)
        : mPropertyName(propertyName)
        , mDisplayName(displayName)
        , mDescription(description)
    {
    }
    // Must stay virtual: a preset deletes its members through pointers to this class.
    virtual ~PropertyDescription();

    QString propertyName() const { return mPropertyName; }
    QString displayName() const { return mDisplayName; }
    QString description() const { return mDescription; }

private:
    QString mPropertyName;
    QString mDisplayName;
    QString mDescription;
};

// Adds a default value of type T. It does not implement acceptVisitor(), so it stays abstract, and
// each concrete kind has to supply the override that names its own type to the visitor.
template <class T>
class PropertyDescriptionT : public PropertyDescription
{
public:
    PropertyDescriptionT(const QString& propertyName, const QString& displayName, const QString& description,
                         const T& defaultValue = T())
        : PropertyDescription(propertyName, displayName, description)
        , mDefaultValue(defaultValue)
    {
    }

    // Replaces the value for later calls of defaultValue(); nothing is announced, so properties
    // that were already built are not told.
    virtual void setDefaultValue(T value) { mDefaultValue = value; }
    T defaultValue() const { return mDefaultValue; }

private:
    T mDefaultValue;
};

// A number kind: its range, decimals and percentage flag only shape the editors; values set
// through the property system are not checked against them.
template <class T>
class PropertyDescriptionNumber : public PropertyDescriptionT<T>
{
public:
    // The default is not compared with the limits, nor the minimum with the maximum; the caller
    // has to pass values that fit together.
    PropertyDescriptionNumber(const QString& propertyName, const QString& displayName, const QString& description,
                              const T& defaultValue, const T& minimum, const T& maximum, int decimals = 2)
        : PropertyDescriptionT<T>(propertyName, displayName, description, defaultValue)
        , mMinimum(minimum)
        , mMaximum(maximum)
        , mDecimals(decimals)
    {
    }

    T minimum() const { return mMinimum; }
    T maximum() const { return mMaximum; }
    bool percentageFormat() const { return mPercentageFormat; }
    int decimals() const { return mDecimals; }
    void setPercentageFormat(bool percentage) { mPercentageFormat = percentage; }

private:
    T mMinimum;
    T mMaximum;
    // Off until setPercentageFormat() is called; no constructor takes it.
    bool mPercentageFormat = false;
    int mDecimals;
};

// Whole numbers, over the full range of int unless limits are given. The power-of-two flag is kept
// beside the range and does not alter minimum() or maximum().
class PropertyDescriptionInt : public PropertyDescriptionNumber<int>
{
public:
    PropertyDescriptionInt(const QString& propertyName, const QString& displayName, const QString& description);
    PropertyDescriptionInt(const QString& propertyName, const QString& displayName, const QString& description,
                           int minimum, int maximum);
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;

    // Once set, the flag cannot be cleared.
    void setPOTOnly() { mPotOnly = true; }
    bool potOnly() const { return mPotOnly; }

private:
    bool mPotOnly = false;
};

// Runs from 0 to the largest unsigned int with a default of 0; there is no constructor for a
// narrower range.
class PropertyDescriptionUnsignedInt : public PropertyDescriptionNumber<unsigned int>
{
public:
    PropertyDescriptionUnsignedInt(const QString& propertyName, const QString& displayName, const QString& description);
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

class PropertyDescriptionDouble : public PropertyDescriptionNumber<double>
{
public:
    PropertyDescriptionDouble(const QString& propertyName, const QString& displayName, const QString& description);
    PropertyDescriptionDouble(const QString& propertyName, const QString& displayName, const QString& description,
                              double minimum, double maximum);
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

// The limits are points as well: x of the minimum and maximum bounds the x coordinate, and y
// bounds the y coordinate.
class PropertyDescriptionPointF : public PropertyDescriptionNumber<QPointF>
{
public:
    PropertyDescriptionPointF(const QString& propertyName, const QString& displayName, const QString& description);
    PropertyDescriptionPointF(const QString& propertyName, const QString& displayName, const QString& description,
                              const QPointF& minimum, const QPointF& maximum, int decimals);
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

// Width and height have separate limits, held in the two sizes. The short constructor also admits
// negative extents, so pass a minimum where they make no sense.
class PropertyDescriptionSizeF : public PropertyDescriptionNumber<QSizeF>
{
public:
    PropertyDescriptionSizeF(const QString& propertyName, const QString& displayName, const QString& description);
    PropertyDescriptionSizeF(const QString& propertyName, const QString& displayName, const QString& description,
                             const QSizeF& minimum, const QSizeF& maximum, int decimals);
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

class PropertyDescriptionString : public PropertyDescriptionT<QString>
{
public:
    using PropertyDescriptionT<QString>::PropertyDescriptionT;
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

// The constructor takes no default and starts with false; call setDefaultValue(true) for a
// property that should start switched on.
class PropertyDescriptionBool : public PropertyDescriptionT<bool>
{
public:
    PropertyDescriptionBool(const QString& propertyName, const QString& displayName, const QString& description)
        : PropertyDescriptionT<bool>(propertyName, displayName, description, false)
    {
    }
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

// The default is a default-constructed GFileName. Whether a folder or a file is meant is fixed at
// construction, as the flag has no setter.
class PropertyDescriptionFilename : public PropertyDescriptionT<GFileName>
{
public:
    PropertyDescriptionFilename(const QString& propertyName, const QString& displayName, const QString& description,
                                bool isDirectory)
        : PropertyDescriptionT<GFileName>(propertyName, displayName, description)
        , mIsDirectory(isDirectory)
    {
    }
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
    bool isDirectory() const { return mIsDirectory; }

private:
    bool mIsDirectory;
};

class PropertyDescriptionVector3D : public PropertyDescriptionT<QVector3D>
{
public:
    using PropertyDescriptionT<QVector3D>::PropertyDescriptionT;
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

// Without an explicit default the value is QColor(), which Qt treats as an invalid colour and not
// as a chosen black.
class PropertyDescriptionColor : public PropertyDescriptionT<QColor>
{
public:
    using PropertyDescriptionT<QColor>::PropertyDescriptionT;
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
};

// An enumeration: the allowed elements in the order they were added, and the default element.
class PropertyDescriptionEnum : public PropertyDescriptionT<PropertyEnumElement>
{
public:
    // The default becomes the first element unless its element name is empty.
    PropertyDescriptionEnum(const QString& propertyName, const QString& displayName, const QString& description,
                            const PropertyEnumElement& defaultElement);
    ~PropertyDescriptionEnum() override;
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;

    // Note the order of the arguments: display name first, element name second. Both are strings,
    // so swapping them compiles, and elementByName() would then search the display texts.
    void addValue(const QString& displayName, const QString& elementName);
    void addValue(const PropertyEnumElement& element);
    QList<PropertyEnumElement> elements() const { return mElements; }

    // The first element of that element name; throws ErrorDoesNotExist.
    PropertyEnumElement elementByName(const QString& elementName) const;
    // Throws ErrorDoesNotExist and keeps the default when no element has that name.
    void setDefaultValueByName(const QString& elementName);

private:
    // Kept as a list because the order of adding is the order that elements() returns.
    QList<PropertyEnumElement> mElements;
};

class PropertyDescriptionPreset;

// A reference to a preset of the target type; the target is not owned.
class PropertyDescriptionReference : public PropertyDescription
{
public:
    PropertyDescriptionReference(const PropertyDescriptionPreset* targetType, const QString& propertyName,
                                 const QString& displayName, const QString& description)
        : PropertyDescription(propertyName, displayName, description)
        , mTargetType(targetType)
    {
    }
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;
    const PropertyDescriptionPreset* targetType() const { return mTargetType; }

private:
    // Must outlive this description, since only the pointer is kept. It is const, so the members
    // of the target type cannot be added to through a reference.
    const PropertyDescriptionPreset* mTargetType;
};

// A preset type: a type name and its member descriptions, which it owns.
class PropertyDescriptionPreset : public PropertyDescription
{
public:
    PropertyDescriptionPreset(const QString& typeName, const QString& description);
    ~PropertyDescriptionPreset() override;
    // A copy would hold the same member pointers, and both destructors would delete them.
    PropertyDescriptionPreset(const PropertyDescriptionPreset&) = delete;
    PropertyDescriptionPreset& operator=(const PropertyDescriptionPreset&) = delete;
    void acceptVisitor(PropertyDescriptionVisitor* visitor) override;

    QString typeName() const { return mTypeName; }
    // The list is a copy, but the descriptions in it still belong to the preset and must not be
    // deleted or used after it.
    QList<PropertyDescription*> orderedProperties() const { return mOrdered; }
    // Throws ErrorDoesNotExist.
    PropertyDescription* descriptionForPropertyWithName(const QString& name) const;
    // Takes ownership; throws ErrorAlreadyExists for a taken name (the description stays with the caller).
    void addProperty(PropertyDescription* description);

private:
    QString mTypeName;
    // Holds the same pointers as mByName: this list keeps the order of adding, the hash finds a
    // member by name and is the one the destructor deletes through.
    QList<PropertyDescription*> mOrdered;
    QHash<QString, PropertyDescription*> mByName;
};

// Receives a description as its concrete type, without casts in the caller. The overloads take
// const pointers, so a visitor reads a description but does not change it, even though
// acceptVisitor() itself is not const.
class PropertyDescriptionVisitor
{
public:
    virtual ~PropertyDescriptionVisitor();

    // A subclass that overrides some of these overloads hides the rest under its own type. Calls
    // from acceptVisitor() are not affected, as they go through a pointer to this base class; a
    // direct call on the subclass needs a using declaration.
    virtual void visit(const PropertyDescriptionInt* description);
    virtual void visit(const PropertyDescriptionUnsignedInt* description);
    virtual void visit(const PropertyDescriptionDouble* description);
    virtual void visit(const PropertyDescriptionString* description);
    virtual void visit(const PropertyDescriptionBool* description);
    virtual void visit(const PropertyDescriptionEnum* description);
    virtual void visit(const PropertyDescriptionReference* description);
    virtual void visit(const PropertyDescriptionFilename* description);
    virtual void visit(const PropertyDescriptionPreset* description);
    virtual void visit(const PropertyDescriptionPointF* description);
    virtual void visit(const PropertyDescriptionSizeF* description);
    virtual void visit(const PropertyDescriptionVector3D* description);
    virtual void visit(const PropertyDescriptionColor* description);
};

} // namespace vx
