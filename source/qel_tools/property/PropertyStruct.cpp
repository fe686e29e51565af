/*
 * Keeps named members in two containers: a hash that owns them and finds them by name, and a list
 * of names that remembers the order of adding. When descriptions are given, the constructor sends
 * a PropertyStructFactory over them, which calls back into addProperty for this same struct.
 */
#include "qel_tools/property/PropertyStruct.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyStructFactory.h"
#include "qel_tools/property/PropertyVisitor.h"

namespace vx {

PropertyStruct::PropertyStruct(GProject* project, const QString& name, const QList<PropertyDescription*>& descriptions)
    : Property(project, name)
{
    if (descriptions.isEmpty())
        return;
    try {
        PropertyStructFactory factory(project, this);
        for (PropertyDescription* description : descriptions)
            description->acceptVisitor(&factory);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the members added
        // so far have to be deleted here.
        qDeleteAll(mMembers);
        throw;
    }
}

PropertyStruct::~PropertyStruct()
{
    qDeleteAll(mMembers);
}

void PropertyStruct::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

Property* PropertyStruct::property(const QString& name) const
{
    Property* member = mMembers.value(name, nullptr);
    if (!member) {
        throw ErrorDoesNotExist(
            QCoreApplication::translate("PropertyStruct", "requested undefined property '%1'").arg(name));
    }
    return member;
}

void PropertyStruct::addMember(Property* property)
{
    const QString name = property->propertyName();
    if (mMembers.contains(name)) {
        throw ErrorAlreadyExists(QCoreApplication::translate("QObject", "property '%1' already exists in struct '%2'")
                                     .arg(name, propertyName()));
    }
    // Reached after the duplicate check, so a refused property changes neither container and the
    // two keep holding the same names.
    mOrder.append(name);
    mMembers.insert(name, property);
}

} // namespace vx
