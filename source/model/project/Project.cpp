#include "model/project/Project.h"

#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/OutputSettings.h"
#include "model/project/PolyTable.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageCache.h"

#include <QFileInfo>

#include <algorithm>

namespace vx {

namespace {
constexpr QLatin1String kFilename("filename");
constexpr QLatin1String kModelFiles("model_files");
constexpr QLatin1String kTextureFiles("texture_files");
constexpr QLatin1String kCustomTextures("custom_textures");
constexpr QLatin1String kTextureTypes("texture_types");
constexpr QLatin1String kOutputSettings("output_settings");
} // namespace

Project::Project()
    : GProject(QStringLiteral("vellumix3d_project"))
{
    addProperty(new PropertyFilename(this, kFilename, QString()));
    addProperty(new PropertyListT<GraphicsModelFile>(this, kModelFiles, false));
    addProperty(new TextureFileList(this, kTextureFiles));
    addProperty(new CustomTextureList(this, kCustomTextures));
    addProperty(new TextureTypeList(this, kTextureTypes));
    addProperty(new OutputSettings(this));
}

Project::~Project() = default;

PropertyFilename* Project::filename() const
{
    return property<PropertyFilename>(kFilename);
}

QString Project::fileFolder() const
{
    const QString file = filename()->value();
    return file.isEmpty() ? QString() : KernelPath::folderOf(file);
}

PropertyListT<GraphicsModelFile>* Project::graphicsModelFilesProp() const
{
    return property<PropertyListT<GraphicsModelFile>>(kModelFiles);
}

TextureFileList* Project::textureFiles() const
{
    return property<TextureFileList>(kTextureFiles);
}
CustomTextureList* Project::customTextures() const
{
    return property<CustomTextureList>(kCustomTextures);
}
TextureTypeList* Project::textureTypes() const
{
    return property<TextureTypeList>(kTextureTypes);
}
OutputSettings* Project::outputSettings() const
{
    return property<OutputSettings>(kOutputSettings);
}

QList<GraphicsModelFile*> Project::graphicsModelFiles(bool all) const
{
    QList<GraphicsModelFile*> result;
    PropertyListT<GraphicsModelFile>* list = graphicsModelFilesProp();
    for (int i = 0; i < list->count(); ++i) {
        GraphicsModelFile* file = list->at(i);
        if (all || file->scene())
            result.append(file);
    }
    return result;
}

QStringList Project::inputTextureTypes() const
{
    QStringList types;
    for (GraphicsModelFile* file : graphicsModelFiles(false)) {
        for (Material* material : file->scene()->allMaterials()) {
            for (const QString& type : material->origTextureTypes()) {
                if (dynamic_cast<CustomTextureAdapter*>(material->textureByOrigType(type)))
                    continue;
                if (!types.contains(type))
                    types.append(type);
            }
        }
    }
    std::sort(types.begin(), types.end());
    return types;
}

QSize Project::maxInputTextureSize() const
{
    QSize best(0, 0);
    for (GraphicsModelFile* file : graphicsModelFiles(false)) {
        for (Texture* texture : file->scene()->allTextures()) {
            QSize size;
            try {
                size = ImageCache::imageSize(texture->fileName(false));
            } catch (...) {
                continue; // an unreadable texture is not a candidate
            }
            if (qint64(size.width()) * size.height() > qint64(best.width()) * best.height())
                best = size;
        }
    }
    return best;
}

QList<Property*> Project::allFilesMeshesAndMaterials() const
{
    QList<Property*> result;
    for (GraphicsModelFile* file : graphicsModelFiles(true)) {
        result.append(file);
        if (Scene* scene = file->scene()) {
            for (Mesh* mesh : scene->meshes())
                result.append(mesh);
            for (Material* material : scene->allMaterials())
                result.append(material);
        }
    }
    return result;
}

bool Project::hasBlockedChildren() const
{
    for (GraphicsModelFile* file : graphicsModelFiles(true))
        if (file->hasBlockedChildren())
            return true;
    return false;
}

void Project::removeUnusedEntries()
{
    textureFiles()->scanProjectRemoveUnusedMappings(this);
    customTextures()->deleteUnusedCustomTextures(this);
}

PolyTable& Project::polyTable()
{
    if (!mPolyTable)
        mPolyTable = std::make_unique<PolyTable>(this);
    else
        mPolyTable->refresh();
    return *mPolyTable;
}

void Project::checkModelCount(qsizetype count)
{
    if (count > kMaxModelFiles)
        throw Error(QStringLiteral("%1 model files are more than the %2 one project may hold")
                        .arg(QString::number(count), QString::number(kMaxModelFiles)));
}

QString Project::whyNotProjectFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileTools::whyNotFound(path);
    if (info.isDir())
        return QStringLiteral("a folder, not a project file");
    return FileTools::whyNotRegularFile(path);
}

void Project::LoadBudget::checkBefore(const QString& path) const
{
    if (QFileInfo(path).size() > mLimit - mSpent)
        fail(path);
}

void Project::LoadBudget::count(const GraphicsModelFile& file)
{
    count(file.loadedMemory(), file.filename(false));
}

void Project::LoadBudget::count(qint64 memory, const QString& path)
{
    mSpent += memory;
    if (mSpent > mLimit)
        fail(path);
}

void Project::LoadBudget::fail(const QString& path) const
{
    throw Error(QStringLiteral("with %1 the models would take more than %2 MiB of memory, the limit for one project")
                    .arg(TerminalText::shownName(path), QString::number(mLimit >> 20)));
}

void Project::clearTempDirectory()
{
    GraphicsModelFileFbx::clearTempDirectory();
}

int Project::removeLeftoverTempDirectories()
{
    return GraphicsModelFileFbx::removeLeftoverTempDirectories();
}

} // namespace vx
