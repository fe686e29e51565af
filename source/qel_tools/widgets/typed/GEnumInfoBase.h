#pragma once

#include <QHash>
#include <QStringList>

namespace vx {

// What a combo box needs to know of an enumeration: its keys in order and the text shown for each.
struct GEnumRecord
{
    QStringList keys;
    QHash<QString, QString> texts;
};

class GEnumInfoBase
{
public:
    virtual ~GEnumInfoBase() = default;
    virtual const GEnumRecord& record() const = 0;
};

} // namespace vx
