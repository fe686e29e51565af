#pragma once

#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyListIndex.h"
#include "qel_tools/property/PropertyStruct.h"

#include <QMultiHash>

namespace vx {

class Project;

// The file a model's texture is read from instead of the path the model stores, keyed by the texture
// id "<model path>:<texture name>".
class TextureFileMapping : public PropertyStruct
{
public:
    explicit TextureFileMapping(GProject* project);
    // The mapping of the texture whose id is textureId in the model file at modelFile: the texture's name is
    // what follows the model's path and its colon, whatever colons either holds (a model "a:b.fbx", a
    // texture ":tex.png"). An id of another model file is taken whole as the texture's name.
    TextureFileMapping(GProject* project, const QString& modelFile, const QString& textureId);
    ~TextureFileMapping() override;

    QString textureId() const;
    QString modelFileName() const;
    QString mappedFileName() const;
    // Reports the new file's place relative to the model (trackMapping), then sets it as one
    // mergeable undo step "change texture file name"; nothing happens for an unchanged name.
    void setMappedFileName(const QString& fileName);
    // Sends the usage event "set texture file" when the new file lies near the model: in its folder,
    // up to two folders below it, in its parent, in a sibling folder or one level below a sibling.
    void trackMapping(const QString& fileName) const;
    double scaleFactor() const;
    void setScaleFactor(double factor);
};

// The project's texture file mappings, in the order they were added. Look-ups by id take the last
// mapping of an id, as a project file may list one twice. A mapping's id stays as it was made.
class TextureFileList : public PropertyListT<TextureFileMapping>
{
public:
    TextureFileList(GProject* project, const QString& name);

    // The last mapping of the id, or null. The list is indexed at the first look-up and kept so as
    // mappings come and go, so a project of many models is not walked once per model. May be asked
    // on any thread while the list does not change (a packing run's clones ask on theirs).
    TextureFileMapping* mappingFor(const QString& textureId) const;
    // Appends a new mapping as an undo step without text.
    void addMapping(TextureFileMapping* mapping);
    // How many times the whole list was indexed.
    int indexBuilds() const { return mIndex.builds(); }

    // For each mapping, the loaded model files whose textures use it.
    QMultiHash<TextureFileMapping*, GraphicsModelFile*> modelFiles(Project* project) const;

    // Gives every texture of a freshly loaded model its mapping. A missing mapping is created (an undo
    // step without text); when nothing is there at the stored path, a file of the same name near the model
    // becomes its mapped file. Existing mappings are used as they are.
    void scanModelFileAddMissingMappings(GraphicsModelFile* file);

    // Looks for an entry named as the last part of `fileName` in the model's folder, then in the sibling
    // folders whose names hold "tex" or "material" (any case), then level by level below them. The entry
    // whose folders repeat the most of the folders `fileName` names before its last part, from the nearest
    // on, wins ("body/diffuse.png" finds "tex/body/diffuse.png" before "tex/head/diffuse.png"); among those
    // alike the nearest, in one folder an exact name before one that differs only in letter case. Returns
    // the path, or an empty string. The walk visits each real folder once (links cannot make it cycle) and
    // stops at a fixed depth and number of listed entries, so a model in a home folder or "/" cannot hang it.
    QString searchMissingFileInDefaultLocations(GraphicsModelFile* file, const QString& fileName) const;
    // The search above for the model file at modelFile; touches no project, so it may run on any thread.
    static QString searchMissingFile(const QString& modelFile, const QString& fileName,
                                     const IAbortCheck* stop = nullptr);
    // Where a texture stored as storedName in the model file at modelFile is read from when no
    // mapping says otherwise: the stored name wherever the kernel finds anything there (a pipe, a device or
    // a folder too) or refuses to look it up (a folder on the way that may not be searched, a loop, a name
    // too long): reading it says why it is no file to read; a relative name counts from the model's
    // folder. Else, for a texture not there (KernelPath::nothingAt), what the search above finds. Looks at
    // the disk only, opening nothing; may run on any thread.
    static GraphicsModelFile::TextureLocation locateTexture(const QString& modelFile, const QString& storedName,
                                                            const IAbortCheck* stop = nullptr);
    // locateTexture for the textures of one model, by stored name, in one walk: names of one file, however
    // spelt, find one file, and a file found for one never stands in for a name of another file, nor does a
    // file of `taken` (what the model's other textures read: their mapped files) or one a name given reads
    // where it stands. Where two names want one file, the one whose folders it repeats the most wins, then
    // the one given first.
    static QHash<QString, GraphicsModelFile::TextureLocation> locateTextures(const QString& modelFile,
                                                                             const QStringList& storedNames,
                                                                             const QStringList& taken,
                                                                             const IAbortCheck* stop = nullptr);
    // The folders that search starts from for a model file, in its order: the model's folder, then
    // its sibling folders whose names hold "tex" or "material". Levels below them follow.
    static QStringList searchStartFolders(const QString& modelFile);

    // Drops, without undo, the mappings that a save must not keep: those without an id, those of
    // model files no longer in the project, and those of loaded model files that no texture of
    // theirs uses. Mappings of model files that are in the project but not loaded are kept: a model
    // on a drive that is not mounted must not lose its set-up by a save.
    void scanProjectRemoveUnusedMappings(Project* project);

    // Maps textures whose file is not there (as locateTexture takes it: a name refused or naming a pipe
    // stands) to files of the same name below `folder` (a file met later in the walk wins). Bounded like
    // the search above.
    void mapMissingTextures(Project* project, const QString& folder);

    // Bounds of the folder walks: levels below a start folder, and folder entries listed in total.
    static constexpr int kSearchMaxDepth = 8;
    static constexpr int kSearchMaxEntries = 50000;

private:
    PropertyListIndex mIndex;
};

} // namespace vx
