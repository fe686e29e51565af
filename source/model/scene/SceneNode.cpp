/*
 * Default behaviour of scene nodes: questions about the model file, scene or mesh climb the parent
 * chain until an override answers, and end in null at a node without a parent.
 */
#include "model/scene/SceneNode.h"

#include "model/project/Project.h"

namespace vx {

SceneNode::SceneNode(SceneNode* parent, const QString& name)
    : Property(parent ? parent->Property::project() : nullptr, name)
    , mParent(parent)
{
}

SceneNode::SceneNode(GProject* project, const QString& name)
    : Property(project, name)
{
}

SceneNode::~SceneNode() = default;

void SceneNode::acceptVisitor(PropertyVisitor*) { }

SceneNode* SceneNode::parent() const
{
    return mParent;
}

Project* SceneNode::project() const
{
    // Null when the node has no project or one of another type.
    return dynamic_cast<Project*>(Property::project());
}

GraphicsModelFile* SceneNode::modelFile() const
{
    return mParent ? mParent->modelFile() : nullptr;
}

Scene* SceneNode::scene()
{
    return mParent ? mParent->scene() : nullptr;
}

Mesh* SceneNode::mesh()
{
    return mParent ? mParent->mesh() : nullptr;
}

bool SceneNode::hasBlockedChildren() const
{
    return false;
}

void SceneNode::setBlocked(const QString& message)
{
    // Set before the text is looked at, so an empty message still blocks; nothing here clears it.
    mBlocked = true;
    if (!message.isEmpty())
        mErrorMessages.append(message);
}

void SceneNode::setWarning(const QString& message)
{
    mWarningMessages.append(message);
}

} // namespace vx
