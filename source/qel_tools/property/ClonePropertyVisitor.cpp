/*
 * Copies a property tree by visiting it: a visit builds a new property, fills it and hands it to
 * addProperty, which puts it into the property mContainer points to. With no container set, the
 * copy itself becomes mContainer, and that is how clone() gets the root. Structs, lists and
 * presets switch mContainer to the new property while their elements are visited, then restore it.
 * Until a copy is handed over, a unique_ptr owns it, so an error while filling it frees it.
 */
#include "qel_tools/property/ClonePropertyVisitor.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"

#include <QCoreApplication>

#include <memory>

namespace vx {

namespace {

// Restores the container when a nested copy ends, also when it ends with an error.
class ContainerScope
{
public:
    // Holds a reference to the visitor's pointer, so the switch and the restore act on the visitor
    // itself; scopes nest, each remembering the container it replaced.
    ContainerScope(Property*& container, Property* inner)
        : mContainer(container)
        , mOuter(container)
    {
        mContainer = inner;
    }
    ~ContainerScope() { mContainer = mOuter; }

private:
    Property*& mContainer;
    Property* mOuter;
};

} // namespace

Property* ClonePropertyVisitor::clone(Property* source)
{
    ClonePropertyVisitor visitor;
    try {
        source->acceptVisitor(&visitor);
    } catch (...) {
        // Null when the error came before a root was stored; delete accepts that.
        delete visitor.mContainer;
        throw;
    }
    return visitor.mContainer;
}

QString ClonePropertyVisitor::undoText(const Property* source)
{
    return QStringLiteral("copy '%1'").arg(source->propertyName());
}

void ClonePropertyVisitor::addProperty(Property* copy)
{
    if (!mContainer) {
        mContainer = copy;
        return;
    }
    // From here on the copy is freed if the container refuses it with an error or takes no
    // elements at all.
    std::unique_ptr<Property> guard(copy);
    if (auto* list = dynamic_cast<PropertyList*>(mContainer))
        list->addWithoutUndo(copy);
    else if (auto* structure = dynamic_cast<PropertyStruct*>(mContainer))
        structure->addProperty(copy);
    else
        return;                         // not a container: the copy is dropped
    static_cast<void>(guard.release()); // the container owns the copy now
}

void ClonePropertyVisitor::cloneStructElements(PropertyStruct* source, PropertyStruct* destination)
{
    // Copies made during visitStruct land in destination, whichever container was current before.
    ContainerScope scope(mContainer, destination);
    visitStruct(source);
}

void ClonePropertyVisitor::cloneListElements(PropertyList* source, PropertyList* destination)
{
    ContainerScope scope(mContainer, destination);
    visitList(source);
}

namespace {

template <class T>
T* freshCopy(T* source)
{
    return new T(source->project(), source->propertyName(), typename T::ValueType());
}

// The filename class is built from a QString instead of a default ValueType.
template <>
PropertyFilename* freshCopy(PropertyFilename* source)
{
    return new PropertyFilename(source->project(), source->propertyName(), QString());
}

} // namespace

template <class T>
void ClonePropertyVisitor::visitT(T* source)
{
    std::unique_ptr<T> copy(freshCopy(source));
    copy->setValue(source->value(), undoText(source));
    addProperty(copy.release());
}

void ClonePropertyVisitor::visit(PropertyBool* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyString* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyInt* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyUnsignedInt* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyDouble* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyPointF* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertySizeF* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyVector3D* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyColor* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyFilename* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyCircle* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyPolygon* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyRect* p)
{
    visitT(p);
}
void ClonePropertyVisitor::visit(PropertyStringList* p)
{
    visitT(p);
}

void ClonePropertyVisitor::visit(PropertyByteArray* p)
{
    auto copy = std::make_unique<PropertyByteArray>(p->project(), p->propertyName());
    copy->setValue(p->value(), undoText(p));
    addProperty(copy.release());
}

void ClonePropertyVisitor::visit(PropertyEnum* p)
{
    auto copy = std::make_unique<PropertyEnum>(p->project(), p->propertyName(), p->description());
    copy->setValue(p->value(), undoText(p));
    addProperty(copy.release());
}

void ClonePropertyVisitor::visit(PropertyStruct* p)
{
    auto copy = std::make_unique<PropertyStruct>(p->project(), p->propertyName());
    // Filled before it is attached, so an error inside leaves the outer container without a
    // half-made struct.
    cloneStructElements(p, copy.get());
    addProperty(copy.release());
}

void ClonePropertyVisitor::visit(PropertyList* p)
{
    auto copy = std::make_unique<PropertyList>(p->project(), p->propertyName(), false);
    cloneListElements(p, copy.get());
    addProperty(copy.release());
}

void ClonePropertyVisitor::visit(PropertyPreset* p)
{
    // Built with a null description; the source's is set only once the name and the data are
    // filled.
    auto copy = std::make_unique<PropertyPreset>(p->project(), nullptr);
    copy->name()->setValue(p->name()->value(), undoText(p));
    cloneStructElements(p->data(), copy->data());
    copy->setDescription(p->description());
    addProperty(copy.release());
}

void ClonePropertyVisitor::visit(PropertyReference* p)
{
    auto copy = std::make_unique<PropertyReference>(p->project(), p->description());
    const QSharedPointer<PropertyPreset> source = p->value();
    QSharedPointer<PropertyPreset> preset;
    if (source->isSharedGroup()) {
        const PropertyDescriptionPreset* target = p->description()->targetType();
        GProject* project = p->project();
        if (!project) {
            throw Error(
                QCoreApplication::translate("ClonePropertyVisitor", "shared preset '%1' of '%2' needs a project")
                    .arg(source->name()->value(), p->propertyName()));
        }
        // Called only for its check: it throws ErrorDoesNotExist if the project has no collection
        // of the target type, before the copy refers to the shared preset.
        project->presetCollectionByName(target ? target->typeName() : QString());
        preset = source;
    } else {
        Property* privateCopy = nullptr;
        {
            // With a null container, addProperty stores the copied preset in mContainer instead of
            // putting it into the outer struct or list.
            ContainerScope scope(mContainer, nullptr);
            source->acceptVisitor(this);
            // Read before the scope ends, since its destructor puts the outer container back.
            privateCopy = mContainer;
        }
        // The cast relies on a preset's visit handing addProperty a PropertyPreset; the shared
        // pointer owns the copy from here on.
        preset = QSharedPointer<PropertyPreset>(static_cast<PropertyPreset*>(privateCopy));
    }
    copy->setValue(preset, undoText(p));
    addProperty(copy.release());
}

// A project or preset collection met anywhere in the tree ends the whole copy, not just its
// branch.
void ClonePropertyVisitor::visit(GProject*)
{
    throw Error(QStringLiteral("cloning complete Projects is not allowed"));
}

void ClonePropertyVisitor::visit(PropertyPresetCollection*)
{
    throw Error(QStringLiteral("cloning PropertyPresetCollections is not allowed"));
}

} // namespace vx
