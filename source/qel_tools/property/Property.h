#pragma once

#include "qel_tools/property/Observable.h"

#include <QString>

namespace vx {

class GProject;
class GUndoStack;
class PropertyVisitor;

// A node of the property tree: it knows its document (which may be null for trees that live outside
// any document, such as a loaded scene) and its name, which is its key in a struct and its element
// name in the XML form.
class Property : public Observable
{
public:
    Property(GProject* project, const QString& name);
    ~Property() override;

    virtual void acceptVisitor(PropertyVisitor* visitor) = 0;

    GProject* project() const { return mProject; }
    QString propertyName() const { return mName; }

protected:
    // The undo stack of the owning document, or null when the property has no document; undoable
    // setters then apply the change directly (still skipping unchanged values).
    GUndoStack* undoStack() const;

private:
    GProject* mProject;
    QString mName;
};

// Properties have no order of their own: no property is less than another.
bool operator<(const Property& a, const Property& b);

} // namespace vx
