#pragma once

// Builds a Scene from a document's object graph (see SceneGraph.h for what the scene presents).

#include <QString>

#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/SceneGraph.h"

namespace vx {

namespace fbxscene {

struct GraphObject;

class SceneBuilder
{
public:
    // Takes the document read from `filePath` (whose folder resolves relative texture names);
    // embedded media go into the folder `mediaFolder` gives, asked when the first is met; none are extracted
    // where it is empty or gives an empty name.
    // Throws fbx::ReadStopped once `stop` asks to stop (it is asked every few thousand objects and
    // polygon vertices, and while large arrays are decoded).
    static std::unique_ptr<Scene> build(std::unique_ptr<doc::Document> document, const QString& filePath,
                                        const MediaFolder& mediaFolder, const fbx::StopCheck& stop = {});

    static MappingMode mappingMode(const QString& text);
    static ReferenceMode referenceMode(const QString& text);
    // The material channel property that a 6.x texture layer element binds ("LayerElementTexture" is
    // the diffuse colour); empty for other element names.
    static QString channelOfTextureElement(const QString& elementName);

private:
    SceneBuilder(Scene& scene, const ObjectGraph& graph, const fbx::StopCheck& stop)
        : mScene(scene)
        , mGraph(graph)
        , mStop(stop)
        , mPoll(stop)
    {
    }

    void buildVideos(const MediaFolder& mediaFolder);
    void buildTextures(const QString& fbxFolder);
    // Which texture-like objects hold each file texture, and which it holds.
    void linkTextures();
    // The first video, in file order, whose media were extracted and whose file name is `fileName`.
    const Video* embeddedCopyOf(const QString& fileName) const;
    // Notes, per texture, the objects it is connected to (7.x documents).
    void findTextureReaders();
    void buildMaterials();
    void buildMeshes();
    void buildNodes();
    void bindLegacyTextures();
    void readGeometry(Mesh& mesh, const doc::Node& node, int objectIndex);
    QList<TextureSource> textureSources(int64_t destination, const QString& property) const;
    // The texture-like object as a source entry; nullopt for any other object.
    std::optional<TextureSource> textureSource(const GraphObject* object) const;

    QVector<int> intArray(const doc::Node* node) const;

    Scene& mScene;
    const ObjectGraph& mGraph;
    const fbx::StopCheck& mStop;
    fbx::StopPoll mPoll;
    QHash<int64_t, Video*> mVideos;
    QHash<int64_t, FileTexture*> mTextures;
    QHash<int64_t, Material*> mMaterials;
    QHash<int64_t, Mesh*> mMeshes;
    QHash<int64_t, Node*> mNodes;
};

} // namespace fbxscene

} // namespace vx
