#pragma once

#include "model/scene/Mesh.h"
#include "qel_tools/property/Property.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace vx {

class Project;

// What is selected in one project window: model files, meshes and materials of the window's project.
// The views of the window agree on the selection through it: the model tree writes the user's choice,
// the window selects added or loaded model files, the controller reads it to remove model files, and
// the views that depend on it listen to selectionChanged. It works on project properties, not on
// model indexes, and does not own them.
class ItemSelectionModel : public QObject
{
    Q_OBJECT
public:
    ItemSelectionModel();
    ~ItemSelectionModel() override;

    // Replaces the selection and announces it: selectionChanged first, then meshSelectionChanged when
    // the selected meshes differ. The same selection, or no bound project, announces nothing.
    void setSelectedProperties(const QSet<Property*>& selection);
    void deselectProperties(const QList<Property*>& properties);
    void deselectAll();

    // The selected properties of class T, in the selection set's order.
    template <class T>
    QList<T*> selectedProperties() const
    {
        QList<T*> result;
        for (Property* property : mSelection) {
            if (T* typed = dynamic_cast<T*>(property))
                result.append(typed);
        }
        return result;
    }

    // Whether every property of the selection belongs to the bound project; the first stranger is
    // logged as critical.
    bool isValidSelection(const QSet<Property*>& selection) const;

    Project* project() const { return mProject; }

signals:
    void selectionChanged(const QSet<vx::Property*>& oldSelection, const QSet<vx::Property*>& newSelection);
    void meshSelectionChanged(const QList<vx::Mesh*>& oldSelection, const QList<vx::Mesh*>& newSelection);

public slots:
    // Binds another project. The selection is emptied silently: the views learn of it with the next
    // announced change.
    void setProject(vx::Project* project);

private:
    QSet<Property*> mSelection;
    QList<Mesh*> mSelectedMeshes;
    Project* mProject = nullptr;
};

} // namespace vx
