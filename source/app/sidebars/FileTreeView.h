#pragma once

#include "app/FileTreeModel.h"
#include "qel_tools/widgets/DragDropHelper.h"

#include <QItemSelection>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QTreeView>

namespace vx {

class CustomSortFilterProxyModel;
class GraphicsModelFile;
class ItemSelectionModel;
class Project;
class Property;
class Scene;

using ProjectPtr = QSharedPointer<Project>;

// The model tree: the project's model files with their materials and meshes, sorted, selected in step
// with the window's selection model, taking dropped files and folders, and offering to show a loaded
// model file in the file manager.
class FileTreeView : public QTreeView
{
    Q_OBJECT

public:
    FileTreeView(QWidget* parent, ItemSelectionModel* selection);
    ~FileTreeView() override;

    // Expands the property's row and scrolls it into view.
    void expandItem(Property* item);

signals:
    void filesDropped(QStringList filePaths);

public slots:
    void projectChanged(vx::ProjectPtr project);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    // The decision of the drag enter holds over the whole tree, rows or not.
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void uiSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void modelSelectionChanged(const QSet<vx::Property*>& oldSelection, const QSet<vx::Property*>& newSelection);
    void onCustomContextMenu(const QPoint& point);
    // Reached by no menu: diagnostics kept for developers.
    void extractImages(vx::Scene* scene);
    void saveFbx(vx::GraphicsModelFile* file, bool embedMedia);

private:
    Property* propertyAt(const QModelIndex& proxyIndex) const;

    ProjectPtr mProject;
    QSharedPointer<FileTreeModel> mModel;
    ItemSelectionModel* mSelection;
    DragDropHelper mDragDrop;
    CustomSortFilterProxyModel* mProxy;
};

} // namespace vx
