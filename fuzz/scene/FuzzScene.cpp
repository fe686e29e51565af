// Builds the program's scene (meshes, UV polygon lists, materials, textures) over any document the
// codec accepts, moves every polygon as the packer would, and exports into memory: none of it may
// crash, hang or read outside what the document holds, whatever its indices and counts say.
#include "geometry/ShapePlacement.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonListFbx.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/Texture.h"
#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/SceneBuilder.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<fbxscene::Scene> fbx;
    try {
        fbx::ReadOptions options;
        options.checkArrays = true;
        auto document = std::make_unique<fbx::Document>(
            fbx::Document::parse(std::string(reinterpret_cast<const char*>(data), size), options));
        fbx = fbxscene::SceneBuilder::build(std::move(document), QStringLiteral("/nonexistent/fuzz.fbx"),
                                            fbxscene::MediaFolder());
    } catch (const fbx::FormatError&) {
        return 0;
    }
    GraphicsModelFileFbx root(nullptr, nullptr);
    SceneFbx scene(&root, fbx.get());
    volatile long sink = scene.hasBlockedChildren();
    int k = 0;
    for (Mesh* mesh : scene.meshes()) {
        sink += mesh->namePath().size() + mesh->uvSetNames().size();
        for (PolygonList* list : mesh->polygonLists()) {
            sink += list->usesTiling();
            try {
                sink += list->pixelPolygons(QSize(4096, 4096)).size();
            } catch (const Error&) {
                // Values beyond the integer geometry's range are refused, not wrapped.
            }
            for (int i = 0; i < list->polygons().size(); ++i, ++k)
                list->updatePolygon(i, ShapePlacement((k % 7) * 0.125, (k % 5) * 0.125, 0.1, 0.1, (k % 4) * 90));
            sink += static_cast<PolygonListFbx*>(list)->checkIfAllPointsHaveBeenUpdatedExactlyOnce();
        }
    }
    for (Material* material : scene.allMaterials())
        for (const QString& type : material->origTextureTypes())
            sink += material->textureByOrigType(type) != nullptr;
    for (const fbxscene::FileTexture* texture : scene.texturesOfNoType())
        sink += scene.whyOfNoType(texture).size();
    for (Texture* texture : scene.allTextures()) {
        sink += texture->textureId().size() + texture->namePath().size();
        texture->setOrigFileName(QStringLiteral("/out/textures/000-Albedo.png"));
    }
    QString error;
    fbxscene::exportSceneToBytes(*fbx, fbxscene::ExportOptions{}, &error);
    (void)sink;
    return 0;
}
