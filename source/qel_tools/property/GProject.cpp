#include "qel_tools/property/GProject.h"

#include "qel_tools/core/GFileName.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyVisitor.h"

#include <QDir>

namespace vx {

namespace {

// The list of preset collections: one collection per preset type. An empty collection of a type may
// be replaced by a new one; a collection that holds presets may not.
class PresetCollectionList : public PropertyListT<PropertyPresetCollection>
{
public:
    PresetCollectionList(GProject* project)
        : PropertyListT<PropertyPresetCollection>(project, QStringLiteral("preset_collections"), false)
    {
    }

    void add(Property* item, const QString& undoText) override
    {
        auto* collection = dynamic_cast<PropertyPresetCollection*>(item);
        if (!collection) {
            PropertyListT<PropertyPresetCollection>::add(item, undoText); // refuses with its own error
            return;
        }
        const QString typeName = collection->description()->typeName();
        makeRoom(
            item,
            [&typeName](PropertyPresetCollection* present) { return present->description()->typeName() == typeName; },
            typeName);
        // The type was checked above; the list's own add would check it again.
        PropertyList::add(item, undoText); // NOLINT(bugprone-parent-virtual-call) clazy:exclude=skipped-base-method
    }

    // The reader's form: compares the list names ("<type>_list") and accepts any property.
    void addWithoutUndo(Property* item) override
    {
        const QString name = item->propertyName();
        makeRoom(
            item, [&name](PropertyPresetCollection* present) { return present->propertyName() == name; }, name);
        // Past the typed list's check: the reader's form accepts any property.
        PropertyList::addWithoutUndo(item); // NOLINT(bugprone-parent-virtual-call) clazy:exclude=skipped-base-method
    }

private:
    template <class SameType>
    void makeRoom(Property* added, SameType sameType, const QString& shownName)
    {
        const Items items = value();
        for (const QSharedPointer<Property>& entry : items) {
            auto* present = dynamic_cast<PropertyPresetCollection*>(entry.data());
            if (!present || !sameType(present))
                continue;
            if (present->count() > 0 || present == added) {
                throw ErrorAlreadyExists(
                    QCoreApplication::translate("QObject", "preset collection of type '%1' already exists")
                        .arg(shownName));
            }
            const int index = int(value().indexOf(entry));
            removeWithoutUndo(index);
        }
    }
};

} // namespace

GProject::GProject(const QString& name, const QList<PropertyDescription*>& descriptions)
    : PropertyStruct(this, name, descriptions)
    , mUndoStack(new GUndoStack())
{
    addProperty(new PresetCollectionList(this));
}

QString GProject::fileFolder() const
{
    return QString();
}

QString GProject::absoluteEntry(const GProject* project, const QString& entry)
{
    const QString folder = project ? project->fileFolder() : QString();
    return enteredFileName(folder.isEmpty() ? QDir::homePath() : folder, entry);
}

GProject::~GProject()
{
    delete mUndoStack;
    mUndoStack = nullptr;
}

void GProject::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

PropertyListT<PropertyPresetCollection>* GProject::presetCollections() const
{
    return property<PropertyListT<PropertyPresetCollection>>(QStringLiteral("preset_collections"));
}

PropertyPresetCollection* GProject::presetCollectionByName(const QString& typeName) const
{
    PropertyListT<PropertyPresetCollection>* collections = presetCollections();
    for (int i = 0; i < collections->count(); ++i) {
        auto* collection = dynamic_cast<PropertyPresetCollection*>(collections->PropertyList::at(i));
        if (collection && collection->description()->typeName() == typeName)
            return collection;
    }
    throw ErrorDoesNotExist(
        QCoreApplication::translate("GProject", "preset collection of type '%1' does not exist").arg(typeName));
}

} // namespace vx
