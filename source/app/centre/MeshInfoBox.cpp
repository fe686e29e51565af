/*
 * Composes the information panel's text for a model file, a mesh or a material. Each setter reads
 * the scene afresh and replaces the whole text; only setFile() can leave the panel cleared, when
 * there is no scene or nothing to report.
 */
#include "app/centre/MeshInfoBox.h"

#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "qel_tools/core/TerminalText.h"

#include <QStringList>

#include <algorithm>

namespace vx {

MeshInfoBox::MeshInfoBox(QWidget* parent, int spacing)
    : MessagePanel(parent, false, spacing)
{
}

void MeshInfoBox::setFile(GraphicsModelFile* file)
{
    Scene* scene = file->scene();
    if (!scene) {
        clear();
        return;
    }
    QString text;
    // At most one of these two notices appears: without materials, the one about textures is not
    // considered.
    if (scene->allMaterials().isEmpty())
        text = tr("Model does not define any materials.");
    else if (scene->allTextures().isEmpty())
        text = tr("Model does not refer to any texture file.");
    QStringList warnings;
    for (const QString& warning : file->warnings())
        warnings.append(warning);
    // The blank line is added only when a notice stands before the warnings.
    if (!warnings.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("<br><br>")) + tr("Loading the model noticed:")
                + bulletList(warnings);
    if (text.isEmpty())
        clear();
    else
        setText(text);
}

void MeshInfoBox::setMaterial(Material* material)
{
    QStringList names;
    if (Scene* scene = material->scene()) {
        for (Mesh* mesh : scene->meshes()) {
            if (mesh->materials().contains(material))
                names.append(TerminalText::shownName(mesh->name()));
        }
    }
    std::sort(names.begin(), names.end());
    // Done before counting, so the number given matches the names listed.
    names.removeDuplicates();
    setText(tr("Material is used by %1")
                .arg(pluralize(int(names.size()), tr("mesh"), QStringLiteral("."), QStringLiteral(":")))
            + bulletList(names));
}

void MeshInfoBox::setMesh(Mesh* mesh)
{
    QString text;
    // The hint appears from two uv sets on; none or one passes without remark.
    const int uvSets = int(mesh->uvSetNames().size());
    if (uvSets > 1)
        text += tr("Mesh defines %1 uv sets, only the first one will be used!").arg(uvSets)
                + QStringLiteral("<br><br>");
    text += tr("Mesh defines %1 polygons.").arg(polyCount(mesh, nullptr)) + QStringLiteral("<br><br>");

    QStringList entries;
    const QList<Material*> materials = mesh->materials();
    for (Material* material : materials) {
        // Gives entries such as "Mat (12 polygons, 2 textures)", where the polygons are those of
        // this mesh only.
        entries.append(QStringLiteral("%1 (%2, %3)")
                           .arg(TerminalText::shownName(material->name()),
                                pluralize(polyCount(mesh, material), tr("polygon"), QString(), QString()),
                                pluralize(int(material->textureTypes().size()), tr("texture"), QString(), QString())));
    }
    // Duplicates stay, unlike in setMaterial(): each entry stands for one material, and the count
    // above the list is that of the materials.
    std::sort(entries.begin(), entries.end());
    text +=
        tr("Mesh uses %1").arg(pluralize(int(entries.size()), tr("material"), QStringLiteral("."), QStringLiteral(":")))
        + bulletList(entries);
    setText(text);
}

// A null material counts the whole mesh. With lists of 10 polygons for one material and 5 for
// another, null gives 15 and the first material gives 10.
int MeshInfoBox::polyCount(Mesh* mesh, Material* material)
{
    int count = 0;
    for (PolygonList* list : mesh->polygonLists()) {
        if (!material || list->material() == material)
            count += int(list->polygons().size());
    }
    return count;
}

} // namespace vx
