/*
 * Stores the images a user adds to model materials as property records and links them to loaded
 * scenes by name. A record holds no pointer to its material; findMaterial searches for it at each
 * call. Attaching wraps a record in an adapter and gives that to the material, while deletion and
 * clean-up look the adapter up again and act on whether it points back to the same record.
 * Clean-up counts a loaded model's record without its adapter as unused, so
 * attachCustomTexturesToMaterials has to run on a scene before deleteUnusedCustomTextures does.
 */
#include "model/project/CustomTexture.h"

#include "model/project/CustomTextureAdapter.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <QFileInfo>
#include <QSet>

namespace vx {

namespace {
constexpr QLatin1String kModelFile("model_file_name");
constexpr QLatin1String kTextureFile("texture_file_name");
constexpr QLatin1String kMaterial("material_name");
constexpr QLatin1String kType("texture_type");
constexpr QLatin1String kUvSet("uv_set");
// checkNumbers in DataModelReader looks for this same text and skips an item that lacks it, so
// renaming it here alone would end the check on the scale.
constexpr QLatin1String kScale("scale_factor");
} // namespace

// The getters and setters look these properties up by name and type and use the result without a
// null test, so both must match what is added here.
CustomTexture::CustomTexture(GProject* project)
    : PropertyStruct(project, QStringLiteral("custom_texture"))
{
    addProperty(new PropertyFilename(project, kModelFile, QString()));
    addProperty(new PropertyFilename(project, kTextureFile, QString()));
    addProperty(new PropertyString(project, kMaterial, QString()));
    addProperty(new PropertyString(project, kType, QString()));
    addProperty(new PropertyString(project, kUvSet, QString()));
    addProperty(new PropertyDouble(project, kScale, 1.0));
}

CustomTexture::CustomTexture(GProject* project, Material* material, const QString& textureType)
    : CustomTexture(project)
{
    // The name is stored as filename(false) because findMaterial compares exactly that text; a
    // material without a model file leaves it empty.
    GraphicsModelFile* file = material->modelFile();
    property<PropertyFilename>(kModelFile)
        ->setValueWithoutUndoAndAnnounceChange(GFileName(file ? file->filename(false) : QString()));
    property<PropertyString>(kMaterial)->setValueWithoutUndoAndAnnounceChange(material->name());
    property<PropertyString>(kType)->setValueWithoutUndoAndAnnounceChange(textureType);
}

CustomTexture::~CustomTexture() = default;

void CustomTexture::setFileName(const QString& fileName)
{
    property<PropertyFilename>(kTextureFile)->setValue(GFileName(fileName), QStringLiteral("set texture file name"));
}

void CustomTexture::setTextureType(const QString& type)
{
    property<PropertyString>(kType)->setValue(type, QStringLiteral("set texture type"));
}

void CustomTexture::setUvSet(const QString& uvSet)
{
    property<PropertyString>(kUvSet)->setValue(uvSet, QStringLiteral("set uv-set name"));
}

void CustomTexture::setScaleFactor(double factor)
{
    property<PropertyDouble>(kScale)->setValue(factor, QStringLiteral("set scale factor"));
}

QString CustomTexture::modelFileName() const
{
    return property<PropertyFilename>(kModelFile)->value();
}
QString CustomTexture::materialName() const
{
    return property<PropertyString>(kMaterial)->value();
}
QString CustomTexture::textureType() const
{
    return property<PropertyString>(kType)->value();
}
QString CustomTexture::uvSet() const
{
    return property<PropertyString>(kUvSet)->value();
}
double CustomTexture::scaleFactor() const
{
    return property<PropertyDouble>(kScale)->value();
}

QString CustomTexture::fileName(bool nameOnly) const
{
    const QString path = property<PropertyFilename>(kTextureFile)->value();
    // Works on the text alone, without touching the disk: "maps/wood.png" gives "wood.png".
    return nameOnly ? QFileInfo(path).fileName() : path;
}

Material* CustomTexture::findMaterial(Scene* scene) const
{
    GraphicsModelFile* file = scene ? scene->modelFile() : nullptr;
    // The model file is compared first because materials of different models may share a name.
    if (!file || file->filename(false) != modelFileName())
        return nullptr;
    const QString name = materialName();
    for (Material* material : scene->allMaterials())
        if (material->name() == name)
            return material;
    return nullptr;
}

Material* CustomTexture::findMaterial(const Project* project) const
{
    // A model file that is not loaded has a null scene, which the other overload answers with
    // null.
    for (GraphicsModelFile* file : project->graphicsModelFiles(false))
        if (Material* material = findMaterial(file->scene()))
            return material;
    return nullptr;
}

CustomTextureList::CustomTextureList(GProject* project, const QString& name)
    : PropertyListT<CustomTexture>(project, name, false)
    , mIndex(this, [](const Property* item) {
        // The index key; an item of another type is filed under the empty name.
        const auto* record = dynamic_cast<const CustomTexture*>(item);
        return record ? record->modelFileName() : QString();
    })
{
}

void CustomTextureList::attachCustomTexturesToMaterials(Scene* scene) const
{
    const GraphicsModelFile* file = scene ? scene->modelFile() : nullptr;
    if (!file)
        return;
    const QList<Property*> records = mIndex.all(file->filename(false));
    // Going backwards decides between duplicates. If records A and B, in that order, name the same
    // material and type, B is attached first and A then finds the type taken and is skipped.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        auto* record = static_cast<CustomTexture*>(*it);
        Material* material = record->findMaterial(scene);
        if (!material || material->textureByOrigType(record->textureType()))
            continue;
        material->addTexture(new CustomTextureAdapter(scene, record), record->textureType());
    }
}

void CustomTextureList::deleteUnusedCustomTextures(Project* project)
{
    QSet<QString> unloaded;
    for (GraphicsModelFile* file : project->graphicsModelFiles(true))
        if (!file->scene())
            unloaded.insert(file->filename(false));
    // Runs from the end so that a removal does not shift the records still to be visited.
    for (int i = count() - 1; i >= 0; --i) {
        CustomTexture* record = at(i);
        if (unloaded.contains(record->modelFileName()))
            continue;
        // A record whose model has left the project finds no material here, so it goes on to be
        // removed.
        Material* material = record->findMaterial(project);
        auto* adapter = material
                            ? dynamic_cast<CustomTextureAdapter*>(material->textureByOrigType(record->textureType()))
                            : nullptr;
        // Comparing the record as well also drops a duplicate that lost its type to another
        // record's adapter.
        if (!adapter || adapter->customTexture() != record)
            removeWithoutUndo(i);
    }
}

void CustomTextureList::deleteTexture(CustomTexture* customTexture)
{
    // Under a GProject that is not a Project there are no model files to search, and just the
    // record is removed.
    if (auto* owner = dynamic_cast<Project*>(project())) {
        // Only this record's own adapter leaves the material: a texture the model brings, or another
        // record's adapter under the same type, stays.
        Material* material = customTexture->findMaterial(owner);
        auto* adapter = material ? dynamic_cast<CustomTextureAdapter*>(
                            material->textureByOrigType(customTexture->textureType()))
                                 : nullptr;
        // The adapter leaves before the record does, since it reads through a pointer to that
        // record.
        if (adapter && adapter->customTexture() == customTexture)
            material->removeTexture(customTexture->textureType());
    }
    remove(customTexture, QString());
}

} // namespace vx
