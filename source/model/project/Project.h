#pragma once

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"

#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QStringList>

#include <memory>

namespace vx {

class CustomTextureList;
class GraphicsModelFile;
class Property;
class OutputSettings;
class PolyTable;
class TextureFileList;
class TextureTypeList;

// The document of one project window: the project file's path, the model files, the texture file
// mappings, the custom textures, the texture type mappings and the output settings. Member order is
// the order of the project file's elements. Members are looked up by name on every access.
class Project : public GProject
{
public:
    Project();
    ~Project() override;

    PropertyFilename* filename() const;
    // The folder of the project file, where its relative names are taken from (storingFile); empty while
    // the project is untitled.
    QString fileFolder() const override;
    // The file a project read or saved as `path` lies in: the one the links at its end lead to
    // (KernelPath::followed), so that its relative names are taken from, and stored for, the folder of that
    // file whatever link names it. Throws FileError where a link leads to a name that is not UTF-8, whose
    // folder no text names.
    static QString storingFile(const QString& path);
    PropertyListT<GraphicsModelFile>* graphicsModelFilesProp() const;
    TextureFileList* textureFiles() const;
    CustomTextureList* customTextures() const;
    TextureTypeList* textureTypes() const;
    OutputSettings* outputSettings() const;

    // All model files, or only the loaded ones, in list order.
    QList<GraphicsModelFile*> graphicsModelFiles(bool all) const;
    // The model files a packing run packs, in list order: the loaded ones (GraphicsModelFile::isLoaded, which
    // in a copy made for a run are those loaded in the project it was copied from).
    QList<GraphicsModelFile*> modelFilesToPack() const;

    // A copy for a packing run, made on this project's thread as the run starts: the file name, the model
    // files (their paths and what their loads gave, without their scenes), the texture file mappings, the
    // custom textures, the texture types and the output settings, with their values as they are now. It
    // shares nothing with this project, so a run on another thread reads only what it was given while the
    // window goes on changing its project (an add going on attaches its models meanwhile).
    QSharedPointer<Project> copyForRun() const;
    // A new, empty item of the project's list whose items the project file tags `tag` ("model_file",
    // "texture_file", "texture_type", "custom_texture"); null for any other tag.
    static Property* newListItem(Project* project, const QString& tag);

    // The original texture types of the loaded models' materials, without those only custom
    // textures offer; sorted by code units.
    QStringList inputTextureTypes() const;
    // The largest texture by area among the loaded models; of equal areas the first met. Textures
    // whose size cannot be read are left out.
    QSize maxInputTextureSize() const;
    // Every model file followed, when it is loaded, by its meshes and materials.
    QList<Property*> allFilesMeshesAndMaterials() const;
    // True when a model file has blocked nodes or is not loaded.
    bool hasBlockedChildren() const;

    // Drops, without undo, the texture file mappings and custom textures that a save must not keep
    // (those of model files no longer in the project, or that a loaded model no longer uses).
    void removeUnusedEntries();

    // Removes this process's folder of extracted embedded media.
    static void clearTempDirectory();
    // Removes the folders of extracted media that ended processes of this program left; how many.
    static int removeLeftoverTempDirectories();

    // The project's polygon table, rebuilt from the loaded model files on each call.
    PolyTable& polyTable();

    // What one project may load, so that a project file from a stranger cannot take all memory: a
    // project file (at most 64 MiB) could name hundreds of thousands of models, each of which may take
    // up to 64 MiB + 8 bytes per byte of its file (fbx::loadBudget). Real projects hold hundreds to a
    // few thousand models, a desktop has 8 to 64 GiB.
    static constexpr int kMaxModelFiles = 10000;
    // The memory all model files of one project may take together once loaded, as their reader
    // counts it (GraphicsModelFile::loadedMemory); the scenes built above it add about a third (an
    // 18 KB cube counts 124 KB and takes some 165 KB), and a packing run works on copies of them.
    static constexpr qint64 kMaxModelMemory = qint64(4) << 30;
    // Throws Error naming the count and the limit when a project would hold more than kMaxModelFiles.
    static void checkModelCount(qsizetype count);
    // Why path names no project file one may open (missing, a folder, a pipe, a device, a socket), in
    // the words the window and the packing program both use; empty for a regular file.
    static QString whyNotProjectFile(const QString& path);

    // Counts the models one load of a project reads against kMaxModelMemory.
    class LoadBudget
    {
    public:
        explicit LoadBudget(qint64 limit = kMaxModelMemory)
            : mLimit(limit)
        {
        }
        // Before reading the model file at path: throws Error naming it and the limit when its bytes
        // alone would pass what is left.
        void checkBefore(const QString& path) const;
        // After loading: counts the file's memory; throws the same Error once the limit is passed.
        void count(const GraphicsModelFile& file);
        // The same for a model read apart from its project (a window reads on a worker thread).
        void count(qint64 memory, const QString& path);

    private:
        [[noreturn]] void fail(const QString& path) const;

        qint64 mLimit;
        qint64 mSpent = 0;
    };

private:
    std::unique_ptr<PolyTable> mPolyTable;
};

} // namespace vx
