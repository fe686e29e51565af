/*
 * Binds the generic tree model to one project, through a single row specification shared by all
 * instances.
 */
#include "app/FileTreeModel.h"

#include "model/project/Project.h"

namespace vx {

const FileTreeSpec FileTreeModel::mTreeSpec;

FileTreeModel::FileTreeModel(const QSharedPointer<Project>& project)
    : PropertyTreeViewModel(project.data(), &mTreeSpec)
{
}

} // namespace vx
