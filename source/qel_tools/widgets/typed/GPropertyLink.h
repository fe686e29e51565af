#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

namespace vx {

// The object and property a kit control mirrors. The name is the caller's (in practice a string
// literal) and is not copied; the object is guarded, so that a destroyed object is no longer written.
struct GPropertyLink
{
    QPointer<QObject> object;
    const char* name = nullptr;

    void bind(QObject* target, const char* propertyName)
    {
        object = target;
        name = propertyName;
    }
    void clear() { bind(nullptr, nullptr); }
    bool isBound() const { return object != nullptr; }
    QVariant read() const { return object ? object->property(name) : QVariant(); }
    void write(const QVariant& value) const
    {
        if (object)
            object->setProperty(name, value);
    }
};

} // namespace vx
