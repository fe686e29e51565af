#pragma once

#include "qel_tools/core/Error.h"
#include "qel_tools/property/Property.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

namespace vx {

class PropertyDescription;

// A property whose value is a fixed set of named members, filled once while it is built: from a
// list of descriptions, or by a derived constructor through addProperty. The struct owns its members.
class PropertyStruct : public Property
{
public:
    PropertyStruct(GProject* project, const QString& name, const QList<PropertyDescription*>& descriptions = {});
    ~PropertyStruct() override;

    void acceptVisitor(PropertyVisitor* visitor) override;

    QList<QString> propertyNames() const { return mOrder; }

    // Throws ErrorDoesNotExist for a name the struct does not have (names are case-sensitive).
    Property* property(const QString& name) const;

    // Throws ErrorDoesNotExist, or ErrorTypeConflict when the member is not a T.
    template <class T>
    T* property(const QString& name) const
    {
        T* typed = dynamic_cast<T*>(property(name));
        if (!typed) {
            throw ErrorTypeConflict(
                QCoreApplication::translate("QObject", "requested property '%1' has wrong type").arg(name));
        }
        return typed;
    }

    // Appends the member and takes ownership; throws ErrorAlreadyExists for a taken name, in which
    // case the property stays with the caller.
    template <class T>
    T* addProperty(T* property)
    {
        addMember(property);
        return property;
    }

private:
    void addMember(Property* property);

    QHash<QString, Property*> mMembers;
    QList<QString> mOrder;
};

} // namespace vx
