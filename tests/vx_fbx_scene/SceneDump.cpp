/*
 * Turns a loaded scene into text that tests can compare as strings, and holds the table of values
 * expected of each fixture. The dump walks nodes, meshes, materials, file textures and videos in
 * that order, appending to one stream through two small local helpers. Nothing is sorted: entries
 * follow the order of the scene's own lists, so two dumps match only if both scenes list their
 * objects alike. The options leave out parts that are bulky or expected to differ.
 */
#include "SceneDump.h"

#include "TestSupport.h"
#include "platform/fbxscene/SceneGraph.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace vx;

using namespace fbxscene;

namespace fbxscenetest {

// Facts of the fixtures as their README gives them (read from the records of each file).
const FixtureFacts fixtureFacts[] = {
    {"ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx", 7500, false, 1, 1, 6, 1, 3, 5, 0},
    {"ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx", 6100, true, 1, 1, 6, 1, 1, 6, 0},
    {"ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx", 6100, false, 2, 2, 12, 2, 1, 7, 6},
    {"ufbx_marvelous_quad_7700_ascii/marvelous_quad_7700_ascii.fbx", 7700, true, 1, 1, 187, 1, 1, 3, 2},
    {"ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx", 7500, false, 2, 2, 44, 2, 1, 1, 1},
    {"ufbx_blender_293_textures_7400_binary/blender_293_textures_7400_binary.fbx", 7400, false, 1, 1, 6, 1, 1, 5, 0},
    {"ufbx_max2009_cube_texture_6100_binary/max2009_cube_texture_6100_binary.fbx", 6100, false, 1, 1, 12, 1, 1, 1, 1},
    {"ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx", 7700, false, 12, 12, 12, 12, 1, 6, 2},
    {"ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx", 7400, false, 38, 34, 3165, 27, 1,
     2, 2},
    {"assimp_spider_7400_binary/spider.fbx", 7400, false, 19, 19, 1368, 4, 1, 4, 0},
    {"fbxconv_softimage_cube_uv_7300/Models/cube_multi_uv.fbx", 7300, true, 1, 1, 10, 1, 2, 1, 0},
    {"fbxconv_softimage_cube_uv_7300/Models/cube_single_uv.fbx", 7300, false, 1, 1, 10, 1, 1, 1, 0},
    {"assimp_box_orphant_embedded_texture_7500_ascii/box_orphant_embedded_texture.fbx", 7500, true, 1, 1, 6, 1, 2, 2,
     1},
    {"fbxconv_3dsmax_textured_6100_binary/textured_bin.FBX", 6100, false, 1, 1, 6, 1, 1, 1, 0},
    {"kenney_space_kit_metalTile_7300_ascii/metalTile.fbx", 7300, true, 1, 1, 68, 3, 1, 1, 0},
    {"kenney_space_kit_astronaut_7300_ascii/astronaut.fbx", 7300, true, 4, 4, 60, 1, 1, 1, 0},
    {"blender_cube_png/blender_cube_png.fbx", 7400, false, 1, 1, 6, 1, 1, 1, 0},
    {"blender_embedded_jpg/blender_embedded_jpg.fbx", 7400, false, 1, 1, 288, 1, 1, 1, 1},
    {"blender_two_uvmaps/blender_two_uvmaps.fbx", 7400, false, 1, 1, 6, 1, 2, 2, 0},
    {"blender_shared_material/blender_shared_material.fbx", 7400, false, 2, 2, 24, 1, 1, 1, 0},
    {"blender_tiling_uv/blender_tiling_uv.fbx", 7400, false, 2, 2, 22, 1, 1, 1, 0},
    {"blender_multi_material/blender_multi_material.fbx", 7400, false, 1, 1, 6, 3, 1, 3, 0},
    {"blender_pbr_channels/blender_pbr_channels.fbx", 7400, false, 1, 1, 500, 1, 1, 3, 0},
    {"blender_psd_texture/blender_psd_texture.fbx", 7400, false, 2, 2, 7, 2, 1, 2, 0},
};
// The header declares the array without a bound, so other sources cannot apply sizeof to it; the
// count has to be computed here, where the initializer is visible. A new row is counted
// automatically.
const int fixtureCount = int(sizeof(fixtureFacts) / sizeof(fixtureFacts[0]));

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added. None, and a value
// outside the enum, end at the final return.
const char* mappingName(MappingMode mode)
{
    switch (mode) {
    case MappingMode::ByControlPoint:
        return "ByControlPoint";
    case MappingMode::ByPolygonVertex:
        return "ByPolygonVertex";
    case MappingMode::ByPolygon:
        return "ByPolygon";
    case MappingMode::ByEdge:
        return "ByEdge";
    case MappingMode::AllSame:
        return "AllSame";
    case MappingMode::None:
        break;
    }
    return "None";
}

// Writes one line per source in list order. An empty list writes nothing, so an unconnected
// property leaves no trace in the dump.
void dumpSources(QTextStream& out, const QString& property, const QList<TextureSource>& sources)
{
    for (const TextureSource& source : sources) {
        // A file source without a texture object prints "?" instead of being dereferenced. A
        // layered source is only marked as such; its layers are not expanded here.
        out << "    " << property << " -> "
            << (source.kind == TextureSource::File      ? (source.file ? source.file->name() : QStringLiteral("?"))
                : source.kind == TextureSource::Layered ? QStringLiteral("<layered>")
                                                        : QStringLiteral("<other>"))
            << "\n";
    }
}

} // namespace

// List entries are dereferenced unchecked, so the scene's lists must hold no null pointers.
// Optional links, such as a node's mesh or a texture's video, are tested first.
QString dumpScene(const Scene& scene, const DumpOptions& options)
{
    QString text;
    QTextStream out(&text);
    // 17 significant digits tell any two different doubles apart; the default of 6 would hide
    // small differences. The price is output such as 0.10000000000000001 for 0.1.
    out.setRealNumberPrecision(17);
    for (const Node* node : scene.nodesInPreOrder()) {
        // Depth is the number of ancestors: a node with two of them is indented four spaces. With
        // parents listed before their children, the lines read as a tree.
        int depth = 0;
        for (const Node* p = node->parent(); p; p = p->parent())
            ++depth;
        out << QString(depth * 2, QLatin1Char(' ')) << "node " << node->name() << " [" << node->attributeType() << "]";
        if (node->mesh())
            out << " mesh=" << node->mesh()->name();
        for (const Material* material : node->materials())
            out << " mat=" << material->name();
        out << "\n";
    }
    for (const Mesh* mesh : scene.meshes()) {
        // Only the first node is named; further nodes sharing the mesh show in their own lines
        // above. A mesh without nodes leaves the name blank.
        out << "mesh " << mesh->name() << " points=" << mesh->controlPointCount()
            << " polygons=" << mesh->polygonCount()
            << " first-node=" << (mesh->nodes().isEmpty() ? QString() : mesh->nodes().first()->name()) << "\n";
        // Corner counts reveal changes that the polygon total hides: a quad followed by a triangle
        // gives "4,3", two triangles give "3,3".
        QStringList sizes;
        for (int p = 0; p < mesh->polygonCount(); ++p)
            sizes << QString::number(mesh->polygonSize(p));
        out << "  sizes " << sizes.join(QLatin1Char(',')) << "\n";
        for (const UvElement* uv : mesh->uvElements()) {
            out << "  uv " << uv->name() << " " << mappingName(uv->mappingMode())
                << (uv->referenceMode() == ReferenceMode::Direct ? " Direct" : " IndexToDirect")
                << " direct=" << uv->directCount() << " index=" << uv->indexCount() << "\n";
            // Only the direct array is written out. Indices appear just as a count, so a
            // reordering of them does not show.
            if (options.uvValues) {
                out << "   ";
                for (int i = 0; i < uv->directCount(); ++i) {
                    double u = 0, v = 0;
                    uv->directAt(i, &u, &v);
                    out << " " << u << "," << v;
                }
                out << "\n";
            }
        }
        for (const MaterialElement* m : mesh->materialElements())
            out << "  materials " << mappingName(m->mappingMode()) << " count=" << m->indexCount() << "\n";
    }
    for (const Material* material : scene.materials()) {
        out << "material " << material->name() << " shading=" << material->shadingModel() << "\n";
        for (const QString& channel : Material::textureChannelNames())
            dumpSources(out, channel, material->textureSources(channel));
        // Shader materials can connect textures to properties outside the fixed channel names, so
        // each source named in the root binding table is looked up as a property too. One that is
        // also a channel appears twice.
        if (const Implementation* impl = material->implementation()) {
            out << "  implementation " << impl->shadingLanguage() << " " << impl->shadingLanguageVersion() << " "
                << impl->renderApi() << " " << impl->renderApiVersion() << "\n";
            if (const BindingTable* table = impl->rootTable()) {
                for (const BindingTable::Entry& entry : table->entries()) {
                    const QList<TextureSource> sources = material->textureSources(entry.source);
                    if (!sources.isEmpty())
                        dumpSources(out, entry.source, sources);
                }
            }
        }
    }
    for (const FileTexture* texture : scene.fileTextures()) {
        out << "texture " << texture->name() << " stored=" << texture->storedFileName()
            << " relative=" << texture->relativeFileName() << " uvset=" << texture->uvSet()
            << " scale=" << texture->scaleU() << "," << texture->scaleV() << " translation=" << texture->translationU()
            << "," << texture->translationV() << " rotation=" << texture->rotationU() << "," << texture->rotationV()
            << "," << texture->rotationW() << " swap=" << texture->swapUV()
            << " video=" << (texture->video() ? texture->video()->name() : QString()) << "\n";
        // The stored and relative names above are always written; only this resolved path can be
        // left out.
        if (options.resolvedFiles)
            out << "  reads " << texture->fileName() << "\n";
    }
    // With videos off, the loop runs over an empty list, though texture lines still name their
    // video.
    for (const Video* video : options.videos ? scene.videos() : QList<Video*>())
        out << "video " << video->name() << " file=" << video->fileName() << " relative=" << video->relativeFileName()
            << " content=" << video->hasContent() << "\n";
    return text;
}

} // namespace fbxscenetest
