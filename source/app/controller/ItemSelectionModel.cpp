/*
 * Holds the selected properties of one project and, derived from them, the selected meshes. Every
 * change made by selecting or deselecting runs through setSelectedProperties(), which stores the
 * new state before it emits the old and new values. Mesh listeners are told only when the list of
 * meshes differs.
 */
#include "app/controller/ItemSelectionModel.h"

#include <algorithm>

#include "model/project/Project.h"
#include "qel_tools/core/GDebug.h"

namespace vx {

ItemSelectionModel::ItemSelectionModel() = default;

ItemSelectionModel::~ItemSelectionModel() = default;

void ItemSelectionModel::setProject(Project* project)
{
    // Emptied without a signal, so listeners to the selection signals hear nothing of a project
    // change.
    mSelection.clear();
    mSelectedMeshes.clear();
    mProject = project;
}

void ItemSelectionModel::setSelectedProperties(const QSet<Property*>& selection)
{
    // An unchanged selection emits nothing, and without a project no selection is taken.
    if (selection == mSelection || !mProject)
        return;
    const QSet<Property*> oldSelection = mSelection;
    mSelection = selection;
    emit selectionChanged(oldSelection, mSelection);

    const QList<Mesh*> meshes = selectedProperties<Mesh>();
    // Compared element by element: Qt's own list comparison hands memcmp the null data of empty lists.
    if (!std::equal(meshes.cbegin(), meshes.cend(), mSelectedMeshes.cbegin(), mSelectedMeshes.cend())) {
        const QList<Mesh*> previous = mSelectedMeshes;
        mSelectedMeshes = meshes;
        emit meshSelectionChanged(previous, mSelectedMeshes);
    }
}

void ItemSelectionModel::deselectProperties(const QList<Property*>& properties)
{
    // Works on a copy, so removing several properties gives one change; those not selected are
    // ignored.
    QSet<Property*> remaining = mSelection;
    for (Property* property : properties)
        remaining.remove(property);
    setSelectedProperties(remaining);
}

void ItemSelectionModel::deselectAll()
{
    setSelectedProperties({});
}

bool ItemSelectionModel::isValidSelection(const QSet<Property*>& selection) const
{
    // Without a project the list is empty, so only an empty selection is valid.
    const QList<Property*> known = mProject ? mProject->allFilesMeshesAndMaterials() : QList<Property*>();
    for (Property* property : selection) {
        if (!known.contains(property)) {
            // The log quotes the name.
            GDebug(CRIT, "SelectionModel")
                << "Property" << property->propertyName() << "is not part of current project";
            return false;
        }
    }
    return true;
}

} // namespace vx
