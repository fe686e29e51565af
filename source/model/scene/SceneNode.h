#pragma once

#include "qel_tools/property/Property.h"

#include <QString>
#include <QStringList>

namespace vx {

class GraphicsModelFile;
class Mesh;
class Project;
class Scene;

// Base of every node of a loaded model's scene. Nodes are properties so that they share the document's
// project and can be observed, but they are never members of the project's tree and never written to
// the project file: visitors pass over them.
//
// Problems found while reading a model are not exceptions: the node is marked blocked with a message
// that the views show, and the packer leaves blocked meshes out (they get no polygon lists).
class SceneNode : public Property
{
public:
    SceneNode(SceneNode* parent, const QString& name);
    SceneNode(GProject* project, const QString& name);
    ~SceneNode() override;

    void acceptVisitor(PropertyVisitor* visitor) override;

    // The prefix of messages about this node, e.g. "chair.fbx: Material 'Wood': ".
    virtual QString namePath() const = 0;
    virtual SceneNode* parent() const;
    virtual Project* project() const;
    virtual GraphicsModelFile* modelFile() const;
    virtual Scene* scene();
    virtual Mesh* mesh();
    virtual bool hasBlockedChildren() const;

    bool isBlocked() const { return mBlocked; }
    QStringList errorMessages() const { return mErrorMessages; }
    // Blocks the node for good; an empty message blocks without adding a text.
    void setBlocked(const QString& message);
    // A note that blocks nothing.
    void setWarning(const QString& message);
    QStringList warningMessages() const { return mWarningMessages; }

private:
    SceneNode* mParent = nullptr;
    bool mBlocked = false;
    QStringList mErrorMessages;
    QStringList mWarningMessages;
};

} // namespace vx
