#pragma once

#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/property/Property.h"
#include "qel_tools/property/ValueEquality.h"

namespace vx {

// A leaf holding one value of type T. Values change either as an undoable, mergeable step on the
// document's undo stack (setValue) or directly (setValueWithoutUndoAndAnnounceChange); both announce.
template <class T>
class PropertyT : public Property
{
public:
    using ValueType = T;

    PropertyT(GProject* project, const QString& name, T initialValue)
        : Property(project, name)
        , mValue(std::move(initialValue))
    {
    }

    T value() const { return mValue; }

    // No step and no announcement for a value equal to the current one. Without a document (null
    // project) the value is assigned and announced directly.
    virtual void setValue(const T& newValue, const QString& undoText)
    {
        if (GUndoStack* stack = undoStack()) {
            stack->push(this, &PropertyT::setValueWithoutUndoAndAnnounceChange, mValue, newValue, undoText, true, true);
        } else if (!propertyValueEquals(newValue, mValue)) {
            setValueWithoutUndoAndAnnounceChange(newValue);
        }
    }

    // Assigns without comparing, then announces.
    void setValueWithoutUndoAndAnnounceChange(const T& newValue)
    {
        mValue = newValue;
        announceChange();
    }

private:
    T mValue;
};

} // namespace vx
