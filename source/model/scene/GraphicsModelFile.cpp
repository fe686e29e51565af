/*
 * Reads an FBX model into a scene, strips what no mesh uses, ties the rest to the project's
 * mappings and writes it out again. A load runs in two halves: importFile gathers a result without
 * touching project state, and load(Import) adopts it, prunes the scene, connects it and collects
 * the warnings. The connecting step branches on mClone: a document's file lets the project's lists
 * add what is missing, while a clone looks entries up and holds missing ones in mOwnMappings. Load
 * and save failures are kept in members for the caller to ask for; clone() turns a failed load
 * into an exception.
 */
#include "model/scene/GraphicsModelFile.h"

#include "model/project/CustomTexture.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Logger.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/TerminalText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace vx {

GraphicsModelFile::GraphicsModelFile(Project* project)
    : PropertyStruct(project, QStringLiteral("model_file"))
    , mProject(project)
{
    addProperty(new PropertyFilename(project, QStringLiteral("filename"), QString()));
}

GraphicsModelFile::~GraphicsModelFile()
{
    // Members go in reverse order of declaration, so without this reset a clone's mOwnMappings
    // would be freed before the scene whose textures and materials were given pointers to them.
    mImplementation.reset();
}

PropertyFilename* GraphicsModelFile::filenameProp() const
{
    // The key must stay the same as the one the constructor registers.
    return property<PropertyFilename>(QStringLiteral("filename"));
}

QString GraphicsModelFile::filename(bool nameOnly) const
{
    const QString path = filenameProp()->value();
    return nameOnly ? QFileInfo(path).fileName() : path;
}

// Each failure returns with error set and implementation left null; that null is what load(Import)
// tests.
GraphicsModelFile::Import GraphicsModelFile::importFile(Project* project, const QString& path, const IAbortCheck* stop)
{
    Import import;
    import.path = path;
    if (path.isEmpty()) {
        import.error.emplace(QStringLiteral("the path of the model file is empty"), path, -1);
        return import;
    }
    const QFileInfo info(path);
    // Asked ahead of the plain not-found check, which such a name would also fail, so that the
    // more exact cause is reported.
    const QString undecodable = info.exists() ? QString() : FileTools::undecodableName(path);
    if (!undecodable.isEmpty()) {
        import.error.emplace(QStringLiteral("file name is not valid UTF-8"), undecodable, -1);
        return import;
    }
    if (!info.exists()) {
        const QString cause = FileTools::whyNotFound(path);
        Logger::warning(QStringLiteral("GraphicsModelFile"), QStringLiteral("%1: %2"), cause, path);
        import.error.emplace(cause, path, -1);
        return import;
    }
    // Tested before the suffix: a folder called "parts" is reported as a folder and not as a file
    // of the wrong type, and one called "parts.fbx" does not get past on its name.
    if (info.isDir()) {
        import.error.emplace(QStringLiteral("a folder, not a model file"), path, -1);
        return import;
    }
    // Only the end of the path counts, in either case: "a.FBX" passes, "a.fbx.bak" does not.
    if (!path.endsWith(QLatin1String(".fbx"), Qt::CaseInsensitive)) {
        import.error.emplace(QStringLiteral("not a model file (only .fbx files are read)"), path, -1);
        return import;
    }
    // Before anything opens it: a pipe would block the caller, a device never ends.
    const QString notRegular = FileTools::whyNotRegularFile(path);
    if (!notRegular.isEmpty()) {
        import.error.emplace(notRegular, path, -1);
        return import;
    }
    // The model file it belongs to is set when the import is attached.
    QSharedPointer<GraphicsModelFileFbx> implementation(new GraphicsModelFileFbx(project, nullptr));
    if (!implementation->load(path, stop)) {
        import.error = implementation->loadError();
        import.stopped = implementation->loadStopped();
        return import;
    }
    import.implementation = implementation;
    return import;
}

bool GraphicsModelFile::load(const QString& path, const IAbortCheck* stop)
{
    // The stop check is handed over twice: the first ends the reading, the second is kept in mStop
    // for the scans made while attaching.
    return load(importFile(mProject, path, stop), stop);
}

// A failed import returns before the implementation, filename or warnings are touched. After a
// failed reload the earlier scene is therefore still there, and loadError() is set beside it.
bool GraphicsModelFile::load(Import import, const IAbortCheck* stop)
{
    mLoadError.reset();
    mLoadStopped = false;
    if (!import.implementation) {
        mLoadError = import.error;
        mLoadStopped = import.stopped;
        return false;
    }
    mImplementation = import.implementation;
    mImplementation->setModelFile(this);
    mWarnings = mImplementation->importWarnings();
    // Must come before connectToProject, because fileMappingFor builds new mappings from
    // filename(false).
    filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(import.path));
    mImportedTextureLocations = std::move(import.textureLocations);
    // What the run leaves out is gone before the project looks the textures up: a folder search for a texture
    // no mesh reads would say a file stands in for it, where the run copies it as the model names it.
    removeEmptyMeshes();
    // Has to follow the removal of empty meshes: a material counts as used when a mesh still in
    // the scene has it.
    removeUnusedMaterialsAndTextures();
    {
        // The guard also runs when a project scan throws, so mStop does not go on pointing at a
        // check that belongs to the caller.
        const auto forget = qScopeGuard([this] {
            mImportedTextureLocations.clear();
            mStop = nullptr;
        });
        mStop = stop;
        if (mProject)
            connectToProject();
    }
    collectNodeWarnings();
    return true;
}

QString GraphicsModelFile::loadFailureCause(const FileError& error)
{
    // An offset of 0 is a real position; a negative one means none is known. "bad record" with
    // offset 120 becomes "bad record (at byte offset 120)", with -1 it stays as it is, and a text
    // that already contains "offset" is not extended.
    const QString cause = error.errorMessage().isEmpty() ? error.toString() : error.errorMessage();
    // The FBX reader names the offset in most of its texts already.
    if (error.byteOffset() < 0 || cause.contains(QStringLiteral("offset")))
        return cause;
    return QCoreApplication::translate("GraphicsModelFile", "%1 (at byte offset %2)")
        .arg(cause, QString::number(error.byteOffset()));
}

const GraphicsModelFile::TextureLocation* GraphicsModelFile::importedTextureLocation(const QString& storedName) const
{
    // The pointer leads into the hash, which load clears once attaching ends, so it must not be
    // kept beyond that.
    const auto it = mImportedTextureLocations.constFind(storedName);
    return it == mImportedTextureLocations.constEnd() ? nullptr : &it.value();
}

void GraphicsModelFile::addWarning(const QString& warning)
{
    if (!mWarnings.contains(warning))
        mWarnings.append(warning);
}

void GraphicsModelFile::collectNodeWarnings()
{
    Scene* loaded = scene();
    if (!loaded)
        return;
    // The scene is a node itself and goes first; its warnings precede those of materials, textures
    // and meshes, and addWarning drops repeats.
    QList<SceneNode*> nodes{loaded};
    for (Material* material : loaded->allMaterials())
        nodes.append(material);
    for (Texture* texture : loaded->allTextures())
        nodes.append(texture);
    for (Mesh* mesh : loaded->meshes())
        nodes.append(mesh);
    for (SceneNode* node : std::as_const(nodes)) {
        for (const QString& warning : node->warningMessages())
            addWarning(warning);
    }
}

void GraphicsModelFile::connectToProject()
{
    Scene* loaded = scene();
    // Both branches keep one order: file mappings, then custom textures, then type mappings.
    if (!mClone) {
        mProject->textureFiles()->scanModelFileAddMissingMappings(this);
        mProject->customTextures()->attachCustomTexturesToMaterials(loaded);
        mProject->textureTypes()->scanModelFileAddMissingMappings(this);
        return;
    }
    mFileIndex.clear();
    mTypeIndex.clear();
    // Later entries win, as a project file may list one key twice. The file mappings, one or more per
    // model, are looked up in the list's own index; the types are few.
    const TextureTypeList* types = mProject->textureTypes();
    // insert replaces an earlier entry: with "bump" listed at 0 and at 3, the index ends up
    // holding entry 3.
    for (int i = 0; i < types->count(); ++i)
        mTypeIndex.insert(types->at(i)->originalTypeName(), types->at(i));

    for (Texture* texture : loaded->allTextures())
        texture->setFileMapping(fileMappingFor(texture->textureId()));
    mProject->customTextures()->attachCustomTexturesToMaterials(loaded);
    for (Material* material : loaded->allMaterials()) {
        QList<TextureTypeMapping*> mappings;
        for (const QString& type : material->origTextureTypes())
            mappings.append(typeMappingFor(type));
        // The list runs parallel to origTextureTypes(): the mapping at position i belongs to the
        // type at position i.
        material->setTypeMappings(mappings);
    }
    // The indexes hold bare pointers, some into the project's lists, so they are not kept past the
    // scan.
    mFileIndex.clear();
    mTypeIndex.clear();
}

// Looks in the index of this load first, then in the project's list, and makes a mapping only when
// both miss. Each result is stored in the index, so two textures with one id share a mapping.
TextureFileMapping* GraphicsModelFile::fileMappingFor(const QString& textureId)
{
    if (TextureFileMapping* known = mFileIndex.value(textureId, nullptr))
        return known;
    if (TextureFileMapping* listed = mProject->textureFiles()->mappingFor(textureId))
        return mFileIndex[textureId] = listed;
    TextureFileMapping* mapping;
    if (mClone) {
        // Made with a null project to stay outside the document; mOwnMappings keeps it alive while
        // the textures use the bare pointer.
        QSharedPointer<TextureFileMapping> own(new TextureFileMapping(nullptr, filename(false), textureId));
        mOwnMappings.append(own);
        mapping = own.data();
    } else {
        mapping = new TextureFileMapping(mProject, filename(false), textureId);
        mProject->textureFiles()->addMapping(mapping);
    }
    return mFileIndex[textureId] = mapping;
}

TextureTypeMapping* GraphicsModelFile::typeMappingFor(const QString& originalTypeName)
{
    if (TextureTypeMapping* known = mTypeIndex.value(originalTypeName, nullptr))
        return known;
    const TextureTypeList* types = mProject->textureTypes();
    // Searched from the end so that the last of several equal names wins, as it does in the index
    // connectToProject builds.
    for (int i = types->count() - 1; i >= 0; --i) {
        if (types->at(i)->originalTypeName() == originalTypeName)
            return mTypeIndex[originalTypeName] = types->at(i);
    }
    TextureTypeMapping* mapping;
    if (mClone) {
        QSharedPointer<TextureTypeMapping> own(new TextureTypeMapping(nullptr, originalTypeName));
        mProject->textureTypes()->setDefaultMapping(own.data());
        mOwnMappings.append(own);
        mapping = own.data();
    } else {
        mapping = mProject->textureTypes()->getOrCreate(originalTypeName);
    }
    return mTypeIndex[originalTypeName] = mapping;
}

void GraphicsModelFile::takeLoadOutcomeOf(const GraphicsModelFile& original)
{
    // Afterwards isLoaded() can be true while scene() is null, so callers must test scene() before
    // using it.
    mLoadedInOriginal = original.scene() != nullptr;
    mLoadError = original.mLoadError;
    mLoadStopped = original.mLoadStopped;
    mWarnings = original.mWarnings;
}

Scene* GraphicsModelFile::scene() const
{
    return mImplementation ? mImplementation->scene() : nullptr;
}

bool GraphicsModelFile::saveAs(const QString& path, bool embedMedia, const QString& linkFolder)
{
    return save(path, [&] { return mImplementation->saveAs(path, embedMedia, linkFolder); });
}

bool GraphicsModelFile::saveTo(int descriptor, const QString& path, bool embedMedia)
{
    return save(path, [&] { return mImplementation->saveTo(descriptor, path, embedMedia); });
}

// The callers' lambdas dereference mImplementation unchecked; they rely on this method running
// them only after its null test.
bool GraphicsModelFile::save(const QString& path, const std::function<bool()>& saveImplementation)
{
    mSaveError.reset();
    if (!mImplementation) {
        mSaveError.emplace(QStringLiteral("the model file is not loaded"), path, -1);
        return false;
    }
    if (saveImplementation())
        return true;
    mSaveError = mImplementation->saveError();
    return false;
}

QDateTime GraphicsModelFile::fileTimestamp() const
{
    return mImplementation ? mImplementation->fileTimestamp() : QDateTime();
}

qint64 GraphicsModelFile::loadedMemory() const
{
    return mImplementation ? mImplementation->loadedMemory() : 0;
}

QSharedPointer<GraphicsModelFile> GraphicsModelFile::clone(const IAbortCheck* stop) const
{
    QSharedPointer<GraphicsModelFile> copy(new GraphicsModelFile(mProject));
    // Must be set before load, since connecting and the making of mappings branch on it.
    copy->mClone = true;
    // Reads the stored path from disk again, so changes made to this object's scene in memory are
    // not carried over.
    if (!copy->load(filename(false), stop)) {
        // Asked first, because a stopped read sets a load error too and would otherwise be
        // reported as a faulty file.
        if (copy->loadStopped())
            throw LoadStopped(filename(false));
        const QString cause = copy->loadError() ? copy->loadError()->errorMessage() : QString();
        throw Error(QStringLiteral("Failed to load file ") + TerminalText::shownName(filename(true))
                    + (cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
    }
    return copy;
}

bool GraphicsModelFile::hasBlockedChildren() const
{
    Scene* loaded = scene();
    if (!loaded || loaded->isBlocked())
        return true;
    return loaded->hasBlockedChildren();
}

QStringList GraphicsModelFile::allErrorMessages() const
{
    QStringList messages;
    Scene* loaded = scene();
    if (!loaded)
        return messages;
    for (Material* material : loaded->allMaterials())
        messages += material->errorMessages();
    for (Texture* texture : loaded->allTextures())
        messages += texture->errorMessages();
    for (Mesh* mesh : loaded->meshes())
        messages += mesh->errorMessages();
    // Sorting makes the order independent of the scene's; removeDuplicates would work without it.
    std::sort(messages.begin(), messages.end());
    messages.removeDuplicates();
    return messages;
}

void GraphicsModelFile::removeEmptyMeshes()
{
    Scene* loaded = scene();
    if (!loaded)
        return;
    // Walks a list of its own, as removeMesh changes the scene's while the loop runs.
    const QList<Mesh*> meshes = loaded->meshes();
    for (Mesh* mesh : meshes) {
        if (!mesh->isKept())
            loaded->removeMesh(mesh);
    }
}

void GraphicsModelFile::removeUnusedMaterialsAndTextures()
{
    Scene* loaded = scene();
    if (!loaded)
        return;
    QSet<Material*> usedMaterials;
    for (Mesh* mesh : loaded->meshes()) {
        for (Material* material : mesh->materials())
            usedMaterials.insert(material);
    }
    // Starts from the textures of kept meshes; the material loop below may add to this set, so
    // textures can be swept only after it. An unused but blocked material with texture T puts T in
    // here, and T survives.
    QSet<Texture*> usedTextures = loaded->texturesOfKeptMeshes();
    const QList<Material*> materials = loaded->allMaterials();
    for (Material* material : materials) {
        if (usedMaterials.contains(material))
            continue;
        if (!material->isBlocked()) {
            loaded->removeMaterial(material);
            continue;
        }
        // A blocked material stays for its messages; its textures stay with it, or it would point
        // at deleted ones.
        for (const QString& type : material->origTextureTypes())
            usedTextures.insert(material->textureByOrigType(type));
    }
    const QList<Texture*> textures = loaded->allTextures();
    for (Texture* texture : textures) {
        // An unused texture that is blocked stays as well, so its messages still reach
        // allErrorMessages.
        if (!usedTextures.contains(texture) && !texture->isBlocked()) {
            // The scene hands the texture back; no remaining material refers to it.
            loaded->removeTexture(texture);
            delete texture;
        }
    }
}

} // namespace vx
