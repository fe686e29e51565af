/*
 * Builds the text that says why a model file, mesh or material cannot be packed. The setters
 * collect messages from blocked nodes, with materialErrors() serving all three, and pass them to
 * displayError(), which hides the panel if there are none. A model without a scene takes another
 * path and shows its load failure.
 */
#include "app/centre/MeshErrorBox.h"

#include "app/controller/ProjectController.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/TerminalText.h"

#include <algorithm>

namespace vx {

namespace {

QStringList prefixed(const QString& prefix, const QStringList& entries)
{
    QStringList result;
    for (const QString& entry : entries)
        result.append(prefix + QStringLiteral(": ") + entry);
    return result;
}

} // namespace

MeshErrorBox::MeshErrorBox(QWidget* parent, int spacing)
    : MessagePanel(parent, true, spacing)
{
}

QStringList MeshErrorBox::materialErrors(Material* material)
{
    QStringList errors;
    if (material->isBlocked())
        errors += material->errorMessages();
    // Textures are checked even when the material itself is not blocked. A type without a texture
    // is skipped.
    for (const QString& origType : material->origTextureTypes()) {
        Texture* texture = material->textureByOrigType(origType);
        if (texture && texture->isBlocked())
            errors += prefixed(TerminalText::shownName(texture->fileName(true)), texture->errorMessages());
    }
    return errors;
}

QStringList MeshErrorBox::meshErrors(Mesh* mesh)
{
    QStringList errors;
    if (mesh->isBlocked())
        errors += mesh->errorMessages();
    // Prefixes add up: a texture's message reads "Mat: wood.png: message" here.
    for (Material* material : mesh->materials())
        errors += prefixed(TerminalText::shownName(material->name()), materialErrors(material));
    return errors;
}

void MeshErrorBox::displayError(const QString& subject, QStringList errors)
{
    if (errors.isEmpty()) {
        clear();
        return;
    }
    std::sort(errors.begin(), errors.end());
    // One texture used for two types of a material gives the same line twice.
    errors.removeDuplicates();
    setText(tr("%1 cannot be packed, following errors have been detected:").arg(subject) + bulletList(errors));
}

void MeshErrorBox::setMaterial(Material* material)
{
    displayError(tr("Material"), materialErrors(material));
}

void MeshErrorBox::setMesh(Mesh* mesh)
{
    displayError(tr("Mesh"), meshErrors(mesh));
}

void MeshErrorBox::setFile(GraphicsModelFile* file)
{
    Scene* scene = file->scene();
    if (!scene) {
        QStringList lines = ProjectController::loadFailureText(*file).split(QLatin1Char('\n'));
        // Escaped line by line before the tags are added, so that characters such as "<" in a path
        // show as text.
        for (QString& line : lines)
            line = TerminalText::line(line).toHtmlEscaped();
        // Rich text folds runs of white space; a path's are kept.
        setText(QStringLiteral("<p style='white-space:pre-wrap'>") + lines.join(QStringLiteral("<br>"))
                + QStringLiteral("</p>"));
        return;
    }
    // Materials come from the scene rather than through meshErrors(), so a material shared by
    // several meshes is not gathered again for each of them.
    QStringList errors;
    for (Material* material : scene->allMaterials())
        errors += prefixed(TerminalText::shownName(material->name()), materialErrors(material));
    for (Mesh* mesh : scene->meshes()) {
        if (mesh->isBlocked())
            errors += prefixed(TerminalText::shownName(mesh->name()), mesh->errorMessages());
    }
    displayError(tr("File content"), errors);
}

} // namespace vx
