/*
 * Indexes the property records of one object by name and reads their values on demand. read()
 * keeps a pointer to the record and the position of its first value, so the document must outlive
 * the table. number() and string() both go through find(), which asks the object's own entries
 * first and the template's table second.
 */
#include "platform/fbxscene/PropertyTable.h"

#include "platform/fbxscene/DocumentView.h"

namespace vx {

namespace fbxscene {

void PropertyTable::read(const doc::Node* properties)
{
    // Reading again replaces the entries but keeps the template.
    mEntries.clear();
    if (!properties)
        return;
    for (int i = 0; i < doc::childCount(*properties); ++i) {
        const doc::Node& record = doc::childAt(*properties, i);
        const QString tag = doc::name(record);
        int firstValue;
        if (tag == QLatin1String("P"))
            firstValue = 4;
        else if (tag == QLatin1String("Property"))
            firstValue = 3;
        else
            continue;
        if (doc::valueCount(record) < 2 || !doc::isString(record, 0))
            continue;
        const QString name = doc::string(record, 0);
        // The first record of a name wins, as a later duplicate cannot be told apart on write.
        if (!mEntries.contains(name))
            mEntries.insert(name, Entry{&record, firstValue});
    }
}

const PropertyTable::Entry* PropertyTable::find(const QString& name) const
{
    auto it = mEntries.constFind(name);
    if (it != mEntries.constEnd())
        return &it.value();
    return mTemplate ? mTemplate->find(name) : nullptr;
}

QStringList PropertyTable::names() const
{
    // The order is that of a hash and means nothing.
    QStringList result = mEntries.keys();
    if (mTemplate)
        for (const QString& name : mTemplate->names())
            if (!mEntries.contains(name))
                result.append(name);
    return result;
}

double PropertyTable::number(const QString& name, int component, double fallback) const
{
    const Entry* entry = find(name);
    if (!entry)
        return fallback;
    // Component 1 of a "P" record is value 5, of a "Property" record value 4.
    const int index = entry->firstValue + component;
    if (index >= doc::valueCount(*entry->node) || !doc::isNumber(*entry->node, index))
        return fallback;
    return doc::number(*entry->node, index, fallback);
}

QString PropertyTable::string(const QString& name, const QString& fallback) const
{
    const Entry* entry = find(name);
    // An own record without a string value gives `fallback`; the template is not asked again,
    // since find() has already settled on the object's record.
    if (!entry || entry->firstValue >= doc::valueCount(*entry->node) || !doc::isString(*entry->node, entry->firstValue))
        return fallback;
    return doc::string(*entry->node, entry->firstValue);
}

} // namespace fbxscene

} // namespace vx
