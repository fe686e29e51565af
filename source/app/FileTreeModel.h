#pragma once

#include "app/FileTreeSpec.h"
#include "qel_tools/itemmodels/PropertyTreeViewModel.h"

#include <QSharedPointer>

namespace vx {

class Project;

// The model behind the model tree of the input side bar: the project's model files with the materials
// and meshes of their scenes. The top-level rows follow the project's "model_files" list; a model
// file's children are fixed when its row is made, so the view builds a new model for a new project.
// The project must outlive the model.
class FileTreeModel : public PropertyTreeViewModel
{
public:
    explicit FileTreeModel(const QSharedPointer<Project>& project);

    static const FileTreeSpec mTreeSpec;
};

} // namespace vx
