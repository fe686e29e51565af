// Builds the scene graph of any document the codec accepts, walks everything the model-file code
// reads, changes UVs and a texture name, and exports into memory: none of it may crash, hang or read
// outside what the document holds.
#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/SceneBuilder.h"
#include "platform/fbxscene/SceneGraph.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace vx;

using namespace fbxscene;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<Scene> scene;
    // Parsing and building share one try block: a FormatError from either is an ordinary refusal
    // of the input, and any other exception escapes and ends the run.
    try {
        auto document = std::make_unique<fbx::Document>(
            fbx::Document::parse(std::string(reinterpret_cast<const char*>(data), size)));
        scene = SceneBuilder::build(std::move(document), QStringLiteral("/nonexistent/fuzz.fbx"), MediaFolder());
    } catch (const fbx::FormatError&) {
        return 0;
    }
    // Volatile, so that the compiler cannot drop the additions and with them the reads that feed
    // them.
    volatile long sink = 0;
    for (const Node* node : scene->nodesInPreOrder())
        sink += node->materials().size() + (node->mesh() ? 1 : 0);
    for (Mesh* mesh : scene->meshes()) {
        for (int p = 0; p < mesh->polygonCount(); ++p) {
            for (int v = 0; v < mesh->polygonSize(p); ++v) {
                sink += mesh->polygonVertex(p, v) + mesh->textureUVIndex(p, v);
                for (UvElement* uv : mesh->uvElements()) {
                    const int index = uv->uvIndex(mesh->polygonVertexIndex(p, v), mesh->polygonVertex(p, v));
                    double u = 0, w = 0;
                    // Writes only where the read at the same index succeeded, and swaps the two
                    // coordinates. Corners that share an index swap the same pair again: (0.2,
                    // 0.7) becomes (0.7, 0.2) at the first corner and (0.2, 0.7) at the second.
                    if (uv->directAt(index, &u, &w))
                        uv->setDirectAt(index, w, u);
                }
            }
        }
        for (const MaterialElement* element : mesh->materialElements())
            for (int i = 0; i < element->indexCount(); ++i)
                sink += element->indexAt(i);
    }
    for (const Material* material : scene->materials()) {
        for (const QString& channel : Material::textureChannelNames())
            sink += material->textureSources(channel).size();
        // Either pointer may be null, and the material is then passed over. Each entry's source is
        // looked up both as a texture channel and as a constant.
        if (const Implementation* implementation = material->implementation())
            if (const BindingTable* table = implementation->rootTable())
                for (const BindingTable::Entry& entry : table->entries())
                    sink += material->textureSources(entry.source).size() + implementation->hasConstant(entry.source);
    }
    for (const FileTexture* texture : scene->fileTextures())
        sink += texture->texturesUnder().size() + texture->texturesAbove().size() + texture->isMapWithoutFile();
    // first() must not be called on an empty list.
    if (!scene->fileTextures().isEmpty()) {
        scene->fileTextures().first()->setFileName(QStringLiteral("/out/atlas.png"));
        scene->fileTextures().first()->setRelativeFileName(QStringLiteral("atlas.png"));
    }
    QString error;
    // Comes last, so that the export works on the swapped UVs and the new texture name. Its error
    // text is not looked at, since a failed export is no finding here.
    exportSceneToBytes(*scene, ExportOptions{}, &error);
    (void)sink;
    return 0;
}
