#pragma once

#include "app/centre/MessagePanel.h"

#include <QCoreApplication>
#include <QStringList>

namespace vx {

class GraphicsModelFile;
class Material;
class Mesh;

// The error panel below the texture cards: why the selected model file, mesh or material cannot be
// packed, gathered from the blocked scene nodes and their messages.
class MeshErrorBox : public MessagePanel
{
    Q_DECLARE_TR_FUNCTIONS(MeshErrorBox)

public:
    MeshErrorBox(QWidget* parent, int spacing);

    void setFile(GraphicsModelFile* file);
    void setMaterial(Material* material);
    void setMesh(Mesh* mesh);

    // The material's own messages, then "<texture file>: <message>" for its blocked textures.
    static QStringList materialErrors(Material* material);
    // The mesh's own messages, then "<material>: <entry>" for the entries of its materials.
    static QStringList meshErrors(Mesh* mesh);

    // Hides the panel for no errors; otherwise lists them sorted and without duplicates.
    void displayError(const QString& subject, QStringList errors);
};

} // namespace vx
