#pragma once

#include <QString>

namespace vx {

// One value of an enumeration: the display name shown to users and the element name stored in
// files and used for look-ups. Note that the display name comes first in the constructor.
class PropertyEnumElement
{
public:
    PropertyEnumElement() = default;
    PropertyEnumElement(const QString& displayName, const QString& elementName)
        : mDisplayName(displayName)
        , mElementName(elementName)
    {
    }

    QString elementName() const { return mElementName; }
    QString displayName() const { return mDisplayName; }

    bool operator==(const PropertyEnumElement& other) const
    {
        return mDisplayName == other.mDisplayName && mElementName == other.mElementName;
    }
    bool operator!=(const PropertyEnumElement& other) const { return !(*this == other); }

private:
    QString mDisplayName;
    QString mElementName;
};

} // namespace vx
