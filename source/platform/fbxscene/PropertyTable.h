#pragma once

// The properties of one FBX object ("Properties70" records "P: name, type, label, flags, values..." of
// 7.x, "Properties60" records "Property: name, type, flags, values..." of 6.x), with the property
// template of its class from "Definitions" as the fallback for properties the object leaves out.
// Names are compared exactly; compound members are stored flat as "Parent|Member".

#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/fbxscene/DocumentTypes.h"

namespace vx {

namespace fbxscene {

class PropertyTable
{
public:
    struct Entry
    {
        const doc::Node* node = nullptr;
        int firstValue = 0; // index of the first value within the record
    };

    // `properties` may be null (an object without a property block).
    void read(const doc::Node* properties);
    void setTemplate(const PropertyTable* fallback) { mTemplate = fallback; }

    // The record of that name: the object's own, else the template's; null when neither has it.
    const Entry* find(const QString& name) const;
    bool hasOwn(const QString& name) const { return mEntries.contains(name); }
    // Names of the object's own properties and its template's.
    QStringList names() const;

    // Component `component` of a numeric property, or `fallback` when it is missing or not a number.
    double number(const QString& name, int component, double fallback) const;
    QString string(const QString& name, const QString& fallback) const;

private:
    QHash<QString, Entry> mEntries;
    const PropertyTable* mTemplate = nullptr;
};

} // namespace fbxscene

} // namespace vx
