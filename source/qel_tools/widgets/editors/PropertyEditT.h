#pragma once

#include "qel_tools/core/Error.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/widgets/editors/PropertyEdit.h"

#include <QObject>

namespace vx {

// The value equality of the editors: the value type's own, so a double NaN equals nothing and a
// vector differs by any component (the property system compares points fuzzily).
template <class V>
bool editorValuesEqual(const V& a, const V& b)
{
    return a == b;
}

// An editor of the leaf properties of class P holding values of type V: checks the binding's types,
// reads the first bound value and writes new values as one undo step or one macro over the selection.
template <class P, class V>
class PropertyEditT : public PropertyEdit
{
public:
    PropertyEditT(PropertyDescription* description, GProject* project)
        : PropertyEdit(description, project)
    {
    }

    // Throws ErrorTypeConflict for a null or wrongly typed element and then leaves the binding as it was.
    void setProperties(QList<Property*> properties) override
    {
        for (Property* property : std::as_const(properties)) {
            if (!dynamic_cast<P*>(property))
                throw ErrorTypeConflict(QObject::tr("property editor: type conflict in multi-selection'"));
        }
        PropertyEdit::setProperties(properties);
    }

    bool allValuesIdentical() const override
    {
        const QList<Property*> bound = properties();
        for (int i = 1; i < bound.size(); ++i) {
            if (!editorValuesEqual(typed(bound.at(i))->value(), typed(bound.first())->value()))
                return false;
        }
        return true;
    }

    // Only while at least one property is bound.
    V value() const { return typed(properties().first())->value(); }

    // Properties already holding the value get no command; nothing differing records nothing.
    void setValue(const V& newValue) { setValues(QList<V>(properties().size(), newValue)); }

    // Writes values[i] to the i-th bound property, as setValue does with one value.
    void setValues(const QList<V>& values)
    {
        const QList<Property*> bound = properties();
        QList<Property*> changed;
        QList<V> newValues;
        for (int i = 0; i < bound.size() && i < values.size(); ++i) {
            if (!editorValuesEqual(typed(bound.at(i))->value(), values.at(i))) {
                changed.append(bound.at(i));
                newValues.append(values.at(i));
            }
        }
        const QString text = undoText();
        writeGrouped(changed, [&](int i, Property* property) { typed(property)->setValue(newValues.at(i), text); });
    }

    QList<V> values() const
    {
        QList<V> result;
        for (Property* property : properties())
            result.append(typed(property)->value());
        return result;
    }

protected:
    static PropertyT<V>* typed(Property* property) { return static_cast<P*>(property); }
};

} // namespace vx
