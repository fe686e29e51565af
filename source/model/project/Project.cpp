/*
 * Builds the project's property tree and answers questions about the models in it. The constructor
 * registers six members by key, and the accessors fetch them by the same keys. The queries walk
 * from model files to scenes to meshes, materials or textures, mostly over files that have a
 * scene. copyForRun duplicates the tree through a visitor that makes list items with newListItem,
 * then hands over the load outcomes. The load budget at the end is a running sum that is asked
 * before a model is loaded and charged with its memory.
 */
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
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/property/PropertyVisitor.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <memory>
#include <utility>

namespace vx {

namespace {
constexpr QLatin1String kFilename("filename");
constexpr QLatin1String kModelFiles("model_files");
constexpr QLatin1String kTextureFiles("texture_files");
constexpr QLatin1String kCustomTextures("custom_textures");
constexpr QLatin1String kTextureTypes("texture_types");
// Must equal the name OutputSettings gives itself in its constructor, because that member is
// registered without this constant and outputSettings() looks it up by it.
constexpr QLatin1String kOutputSettings("output_settings");

// Copies the values of a property tree into a tree of the same shape: the members of a struct by name, the
// items of a list made anew by the project's factory. Each value is kept as it is (a file name's bytes too),
// set without undo.
class ValueCopy : public PropertyVisitor
{
public:
    explicit ValueCopy(Project* project)
        : mProject(project)
    {
    }

    // A visitor callback receives only the source, so the matching target travels in mTarget.
    // Structs and lists call this again for their children; the guard puts the outer target back
    // afterwards, on a throw too.
    void copy(Property* target, Property* source)
    {
        Property* outer = std::exchange(mTarget, target);
        const auto back = qScopeGuard([this, outer] { mTarget = outer; });
        source->acceptVisitor(this);
    }

    void visit(PropertyBool* p) override { copyLeaf(p); }
    void visit(PropertyString* p) override { copyLeaf(p); }
    void visit(PropertyInt* p) override { copyLeaf(p); }
    void visit(PropertyUnsignedInt* p) override { copyLeaf(p); }
    void visit(PropertyDouble* p) override { copyLeaf(p); }
    void visit(PropertyPointF* p) override { copyLeaf(p); }
    void visit(PropertySizeF* p) override { copyLeaf(p); }
    void visit(PropertyVector3D* p) override { copyLeaf(p); }
    void visit(PropertyColor* p) override { copyLeaf(p); }
    void visit(PropertyEnum* p) override { copyLeaf(p); }
    void visit(PropertyFilename* p) override { copyLeaf(p); }
    void visit(PropertyCircle* p) override { copyLeaf(p); }
    void visit(PropertyPolygon* p) override { copyLeaf(p); }
    void visit(PropertyRect* p) override { copyLeaf(p); }
    void visit(PropertyStringList* p) override { copyLeaf(p); }
    // These two kinds are refused with an Error, so a copy cannot silently lack their values.
    void visit(PropertyByteArray* p) override { unsupported(p); }
    void visit(PropertyReference* p) override { unsupported(p); }

    void visitStruct(PropertyStruct* source) override
    {
        // The cast gives null for a null target as well as for one of another type, so both end in
        // the same Error.
        auto* target = dynamic_cast<PropertyStruct*>(mTarget);
        if (!target)
            unsupported(source);
        for (const QString& name : source->propertyNames())
            copy(target->property(name), source->property(name));
    }

    void visitList(PropertyList* source) override
    {
        auto* target = dynamic_cast<PropertyList*>(mTarget);
        if (!target)
            unsupported(source);
        // Items are added behind whatever the target holds, so its list has to be empty for the
        // copy to match. The order is kept, which copyForRun relies on when it pairs model files
        // by index.
        for (int i = 0; i < source->count(); ++i) {
            Property* item = source->at(i);
            // The item's own name serves as the factory's tag, so a new kind of list item has to
            // be known to newListItem before a project holding one can be copied.
            std::unique_ptr<Property> made(Project::newListItem(mProject, item->propertyName()));
            if (!made)
                unsupported(item);
            copy(made.get(), item);
            // The list takes the item over only when it is fully copied; until then the unique_ptr
            // deletes it if a nested copy throws.
            target->addWithoutUndo(made.release());
        }
    }

private:
    // Target and source must be of the same leaf type; the value is then set without an undo step.
    template <class T>
    void copyLeaf(T* source)
    {
        auto* target = dynamic_cast<T*>(mTarget);
        if (!target)
            unsupported(source);
        target->setValueWithoutUndoAndAnnounceChange(source->value());
    }

    [[noreturn]] static void unsupported(const Property* source)
    {
        throw Error(QStringLiteral("The project's member %1 cannot be copied").arg(source->propertyName()));
    }

    Project* mProject;
    Property* mTarget = nullptr;
};

} // namespace

Project::Project()
    : GProject(QStringLiteral("vellumix3d_project"))
{
    // copyForRun lists the same six keys, so a member added here has to be added there too, or a
    // run works with its default.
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

// Null while the project has no file name. If the link cannot be followed to a usable name, this
// falls back to the folder of the name as given, where storingFile throws.
QString Project::fileFolder() const
{
    const QString file = filename()->value();
    if (file.isEmpty())
        return QString();
    const QString stored = KernelPath::followed(file);
    return KernelPath::folderOf(stored.isEmpty() ? file : stored);
}

// Gives the file that really holds the project: for a link a/p.vx3d leading to b/p.vx3d it is
// b/p.vx3d, so relative names are taken from b. An empty answer means the link's target has no
// usable name, and the error shows that name.
QString Project::storingFile(const QString& path)
{
    QString undecodable;
    const QString stored = KernelPath::followed(path, &undecodable);
    if (stored.isEmpty())
        throw FileError(QStringLiteral("the link leads to %1, a file name that is not valid UTF-8").arg(undecodable),
                        path, -1);
    return stored;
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

// With all, every model file is returned in list order; without it, only those with a scene, so
// callers may use scene() untested.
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

QList<GraphicsModelFile*> Project::modelFilesToPack() const
{
    QList<GraphicsModelFile*> result;
    for (GraphicsModelFile* file : graphicsModelFiles(true)) {
        if (file->isLoaded())
            result.append(file);
    }
    return result;
}

// The copy has its own property objects, so later edits to this project's values do not reach it.
// Values are set without undo.
QSharedPointer<Project> Project::copyForRun() const
{
    QSharedPointer<Project> copy(new Project);
    ValueCopy values(copy.data());
    for (const QLatin1String name :
         {kFilename, kModelFiles, kTextureFiles, kCustomTextures, kTextureTypes, kOutputSettings})
        values.copy(copy->property(name), property(name));
    const QList<GraphicsModelFile*> originals = graphicsModelFiles(true);
    const QList<GraphicsModelFile*> copies = copy->graphicsModelFiles(true);
    // How loading went is handed over apart from the property values. Index i means the same file
    // on both sides because the list copy keeps the order.
    for (qsizetype i = 0; i < copies.size(); ++i)
        copies.at(i)->takeLoadOutcomeOf(*originals.at(i));
    return copy;
}

// The caller owns the new object. An unknown tag gives null, which the caller has to test for; the
// copying visitor turns it into an Error.
Property* Project::newListItem(Project* project, const QString& tag)
{
    if (tag == QLatin1String("model_file"))
        return new GraphicsModelFile(project);
    if (tag == QLatin1String("texture_file"))
        return new TextureFileMapping(project);
    if (tag == QLatin1String("texture_type"))
        return new TextureTypeMapping(project);
    if (tag == QLatin1String("custom_texture"))
        return new CustomTexture(project);
    return nullptr;
}

QStringList Project::inputTextureTypes() const
{
    QStringList types;
    for (GraphicsModelFile* file : graphicsModelFiles(false)) {
        for (Material* material : file->scene()->allMaterials()) {
            for (const QString& type : material->origTextureTypes()) {
                // Textures standing in through a custom texture adapter are not input of the
                // model, so their type does not count through them. The same type still enters the
                // list if another material has a real texture for it.
                if (dynamic_cast<CustomTextureAdapter*>(material->textureByOrigType(type)))
                    continue;
                if (!types.contains(type))
                    types.append(type);
            }
        }
    }
    // Sorted so that the result does not depend on the order of the files and materials.
    std::sort(types.begin(), types.end());
    return types;
}

// Largest means largest area, not longest side. The size is 0 x 0 when there is no texture to
// measure or none can be read.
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
            // Widened before multiplying, since 65536 x 65536 does not fit an int. On a tie the
            // earlier one stays: 2048 x 2048 does not replace 4096 x 1024, as both have 4194304
            // pixels.
            if (qint64(size.width()) * size.height() > qint64(best.width()) * best.height())
                best = size;
        }
    }
    return best;
}

// Each file is followed by its meshes and then its materials; a file without a scene adds only
// itself.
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

// The constructor already scans the project, so only an existing table needs refresh(). Every call
// returns the same object with new rows, so a reference kept from an earlier call sees them
// change.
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
    // The limit itself is still allowed; only a count above it throws.
    if (count > kMaxModelFiles)
        throw Error(QStringLiteral("%1 model files are more than the %2 one project may hold")
                        .arg(QString::number(count), QString::number(kMaxModelFiles)));
}

QString Project::whyNotProjectFile(const QString& path)
{
    const QFileInfo info(path);
    // Asked first because isDir() is false for a missing path too. exists() follows links, so a
    // link that leads nowhere is reported as not found.
    if (!info.exists())
        return FileTools::whyNotFound(path);
    if (info.isDir())
        return QStringLiteral("a folder, not a project file");
    return FileTools::whyNotRegularFile(path);
}

// Refuses a model by its size on disk before any work goes into loading it, and charges nothing.
// With a limit of 1000 and 700 spent, a file of 300 passes and one of 301 fails.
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
    // The sum is raised before the test and stays raised after a throw. The remainder is then
    // negative, so checkBefore refuses whatever comes next, even an empty file.
    mSpent += memory;
    if (mSpent > mLimit)
        fail(path);
}

void Project::LoadBudget::fail(const QString& path) const
{
    // Shifting by 20 turns bytes into whole MiB, rounded down: 1073741824 becomes 1024.
    throw Error(QStringLiteral("with %1 the models would take more than %2 MiB of memory, the limit for one project")
                    .arg(TerminalText::shownName(path), QString::number(mLimit >> 20)));
}

// The folder belongs to the FBX class as a whole, not to a single project, so no state of this
// object is used.
void Project::clearTempDirectory()
{
    GraphicsModelFileFbx::clearTempDirectory();
}

int Project::removeLeftoverTempDirectories()
{
    return GraphicsModelFileFbx::removeLeftoverTempDirectories();
}

} // namespace vx
