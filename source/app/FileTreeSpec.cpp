#include "app/FileTreeSpec.h"

#include "app/controller/ProjectController.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QSet>

namespace vx {

namespace {

// The icons live as long as the process and are made on first use, on the GUI thread.
const GIcon& modelFileIcon()
{
    static const GIcon icon(QStringLiteral(":/qel_tools/icons-mono-outline/small_fbx.svg"));
    return icon;
}

const GIcon& meshIcon()
{
    static const GIcon icon(QStringLiteral(":/qel_tools/icons-mono-outline/small_mesh.svg"));
    return icon;
}

const GIcon& materialIcon()
{
    static const GIcon icon(QStringLiteral(":/qel_tools/icons-mono-outline/small_mat.svg"));
    return icon;
}

const GIcon& errorIcon()
{
    static const GIcon icon(QStringLiteral(":/qel_tools/icons/Icons_Error.svg"));
    return icon;
}

// A row of `name`, which a view shows as every message shows it (an item view draws its text as text).
QVariant rowData(const QString& name, bool blocked, const GIcon& icon, Qt::ItemDataRole role,
                 const QString& toolTip = QString())
{
    switch (role) {
    case Qt::DisplayRole:
        return WidgetText::shown(name);
    case Qt::ToolTipRole:
        return toolTip.isEmpty() ? QVariant() : QVariant(toolTip);
    case Qt::DecorationRole:
        return QVariant::fromValue<QIcon>(blocked ? errorIcon() : icon);
    case Qt::ForegroundRole:
        return blocked ? QColor(Qt::red) : QGuiApplication::palette().color(QPalette::Text);
    default:
        return {};
    }
}

// Whether another model file of the project has the file name `name` under another path than `path`.
// Views ask it for every row they draw and at every comparison of a sort, so the project's paths are
// counted once for each state of its model list (its revision names that), not once per question. The
// views live on the GUI thread.
bool nameIsShared(const Project& project, const QString& name, const QString& path)
{
    static quint64 counted = 0;
    static QSet<QString> paths;
    static QHash<QString, int> pathsPerName;
    const quint64 revision = project.graphicsModelFilesProp()->revision();
    if (revision != counted) {
        paths.clear();
        pathsPerName.clear();
        for (const GraphicsModelFile* file : project.graphicsModelFiles(true)) {
            const QString each = file->filename(false);
            if (!paths.contains(each)) {
                paths.insert(each);
                ++pathsPerName[QFileInfo(each).fileName()];
            }
        }
        counted = revision;
    }
    return pathsPerName.value(name) - (paths.contains(path) ? 1 : 0) > 0;
}

// A model file's row: its file name, followed by its folder's name when another model file of the project
// has the same name, so that the two can be told apart; the tool tip holds the whole path.
QVariant modelFileData(const GraphicsModelFile* file, Qt::ItemDataRole role)
{
    const QString path = file->filename(false);
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (role == Qt::DisplayRole) {
        const auto* project = dynamic_cast<const Project*>(file->project());
        if (project && nameIsShared(*project, name, path))
            return QStringLiteral("%1 (%2)").arg(WidgetText::shown(name), WidgetText::shown(info.dir().dirName()));
    }
    return rowData(name, file->hasBlockedChildren(), modelFileIcon(), role, WidgetHelper::nameToolTip(path));
}

bool isBlocked(const SceneNode* node)
{
    return node->isBlocked() || node->hasBlockedChildren();
}

} // namespace

QList<Property*> FileTreeSpec::childProperties(Property* property) const
{
    if (auto* project = dynamic_cast<Project*>(property))
        return {project->graphicsModelFilesProp()};
    if (auto* file = dynamic_cast<GraphicsModelFile*>(property)) {
        const Scene* scene = file->scene();
        if (!scene)
            return {};
        QList<Property*> children;
        for (Material* material : scene->allMaterials())
            children.append(material);
        for (Mesh* mesh : scene->meshes())
            children.append(mesh);
        return children;
    }
    return {};
}

QVariant FileTreeSpec::displayData(Property* property, Qt::ItemDataRole role) const
{
    if (auto* file = dynamic_cast<GraphicsModelFile*>(property)) {
        // A model that failed to load and stays in the project says why; any other shows its path.
        if (role == Qt::ToolTipRole && !file->scene() && file->loadError())
            return WidgetText::toolTip(ProjectController::loadFailureText(*file));
        return modelFileData(file, role);
    }
    if (auto* mesh = dynamic_cast<Mesh*>(property))
        return rowData(mesh->name(), isBlocked(mesh), meshIcon(), role);
    if (auto* material = dynamic_cast<Material*>(property))
        return rowData(material->name(), isBlocked(material), materialIcon(), role);
    return {};
}

void FileTreeSpec::registerObserver(Property*, Observer*) const { }

} // namespace vx
