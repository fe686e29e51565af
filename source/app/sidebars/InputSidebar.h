#pragma once

#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace vx {

class FileTreeView;
class ItemSelectionModel;
class Project;
class Property;

// The left-hand pane of the project window: the "3D Models" title over the model tree.
class InputSidebar : public QWidget
{
    Q_OBJECT

public:
    InputSidebar(QWidget* parent, ItemSelectionModel* selection);
    ~InputSidebar() override;

    void setProject(const QSharedPointer<Project>& project);
    void expandItem(Property* item);
    bool treeViewHasFocus() const;

    // The width the pane keeps in the smallest window.
    static const int MinimumWidth;

signals:
    // Files and folders dropped on the tree, for the window to add as models.
    void filesDropped(const QStringList& filePaths);

private:
    QVBoxLayout* mLayout;
    FileTreeView* mTreeView;
};

} // namespace vx
