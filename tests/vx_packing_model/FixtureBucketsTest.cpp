#include "FakeScene.h"
#include "TestSupport.h"

#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "packer/ShapePacker.h"
#include "packing_model/PackerInput.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/ShapesToPack.h"
#include "packing_model/ShapesToPackTogether.h"

#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// The material's files under the types the model gives them. The project's type mappings play no part
// in which files share a bucket, so the test does not depend on them.
TextureSet byOriginalTypes(Material* material)
{
    QList<TextureFileInfo> files;
    for (const QString& type : material->origTextureTypes()) {
        const Texture* texture = material->textureByOrigType(type);
        files.append(TextureFileInfo(type, texture->fileName(false), texture->textureSize()));
    }
    return TextureSet(files);
}

// Groups the polygon lists of the scenes as a packing run does, merges their shapes and builds the
// buckets, then tells the buckets as text: per bucket its packable state, largest size, types with
// ratios, and each texture set as its file names.
QString bucketsOf(const QList<QSharedPointer<GraphicsModelFile>>& files)
{
    PolygonsByTextureSet grouping;
    for (const auto& file : files) {
        for (Mesh* mesh : file->scene()->meshes()) {
            for (PolygonList* list : mesh->polygonLists())
                grouping.addPolygonList(byOriginalTypes(list->material()), list);
        }
    }
    grouping.mergePolygonsToShapes();
    QString text;
    QTextStream out(&text);
    try {
        const ShapesToPackList groups(ShapesToPackTogether::buildBuckets(grouping));
        for (const ShapesToPack& group : groups) {
            out << "group\n";
            for (const ShapesToPackTogetherPtr& bucket : group) {
                out << " bucket" << (bucket->isPackable() ? "" : " unpackable") << " "
                    << bucket->largestTextureSize().width() << "x" << bucket->largestTextureSize().height();
                for (const TextureTypeSizeRatio& type : bucket->textureTypes())
                    out << " " << type.type() << "=" << type.sizeRatio();
                out << "\n";
                for (const PolygonSetPtr& set : bucket->polygonSets()) {
                    out << "  set lists=" << set->polygonLists().size() << " shapes=" << set->polyShapes().size();
                    for (const TextureFileInfo& info : set->textureSet().files())
                        out << " " << info.type() << ":" << QFileInfo(info.fileName()).fileName();
                    out << "\n";
                }
                out << "  meshes " << bucket->meshNames().join(QLatin1Char(',')) << "\n";
            }
        }
    } catch (const Error& error) {
        out << "error " << error.toString() << "\n";
    }
    return text;
}

} // namespace

TEST(FixtureBuckets, ModelsSharingTexturesShareBuckets)
{
    // The shared-textures model twice: its materials use embedded copies, which the second load takes
    // from where the first extracted them, and one external file (checkerboard_ambient.png); both
    // loads name the same files, so their lists form one set. The chart model's external chart_blue_srgb.png
    // joins three materials with different types; its embedded copy is another file. Sets with the same
    // types at the same ratios form one group, larger area times width first. The tiling model
    // is kept, unpackable.
    Project project;
    QList<QSharedPointer<GraphicsModelFile>> files;
    for (const char* name : {"ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx",
                             "ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx",
                             "ufbx_maya_shared_textures_6100_binary/maya_shared_textures_6100_binary.fbx",
                             "blender_tiling_uv/blender_tiling_uv.fbx"}) {
        QSharedPointer<GraphicsModelFile> file(new GraphicsModelFile(&project));
        ASSERT_TRUE(file->load(vxtest::fixturePath(QLatin1String(name)))) << name;
        files.append(file);
    }
    const QString expected = QStringLiteral(
        "group\n"
        " bucket 128x128 AmbientColor=1 Bump=1 DiffuseColor=1 DiffuseFactor=1 EmissiveColor=1 TransparentColor=1\n"
        "  set lists=4 shapes=1 AmbientColor:checkerboard_ambient.png Bump:checkerboard_bump.png "
        "DiffuseColor:checkerboard_ambient.png DiffuseFactor:checkerboard_diffuse.png "
        "EmissiveColor:checkerboard_emissive.png TransparentColor:checkerboard_transparency.png\n"
        "  meshes A,A,B,B\n"
        "group\n"
        " bucket 4x4 EmissiveColor=1 Maya|baseColor=1 Maya|emissionColor=1\n"
        "  set lists=1 shapes=1 EmissiveColor:chart_blue_srgb.png\n"
        "  set lists=1 shapes=1 Maya|baseColor:chart_blue_srgb.png\n"
        "  set lists=1 shapes=1 Maya|emissionColor:chart_blue_srgb.png\n"
        "  meshes FBX_EmissiveTexture,Standard_BaseTexture,Standard_EmissiveTexture\n"
        "group\n"
        " bucket unpackable 64x64 DiffuseColor=1\n"
        "  set lists=2 shapes=2 DiffuseColor:tile_brick.png\n"
        "  meshes ShiftedCube,TiledGrid\n"
        " bucket 32x32 DiffuseColor=1\n"
        "  set lists=2 shapes=1 DiffuseColor:tiny_clouds.png\n"
        "  meshes A,A\n"
        " bucket 4x4 DiffuseColor=1\n"
        "  set lists=1 shapes=1 DiffuseColor:chart_blue_srgb.png\n"
        "  meshes FBX_DiffuseTexture\n"
        " bucket 4x4 DiffuseColor=1\n"
        "  set lists=1 shapes=1 DiffuseColor:chart_bright_blue_srgb.png\n"
        "  meshes FBX_DiffuseTextureFactor\n"
        "group\n"
        " bucket 4x4 Maya|baseColor=1\n"
        "  set lists=1 shapes=1 Maya|baseColor:chart_bright_blue_srgb.png\n"
        "  meshes Standard_BaseTextureFactor\n");
    EXPECT_EQ(bucketsOf(files), expected);
}

TEST(FixtureBuckets, TheSheetPackerPacksEveryPackableBucketOfTheModel)
{
    Project project;
    QSharedPointer<GraphicsModelFile> file(new GraphicsModelFile(&project));
    ASSERT_TRUE(file->load(vxtest::fixturePath(
        QStringLiteral("ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx"))));
    PolygonsByTextureSet grouping;
    for (Mesh* mesh : file->scene()->meshes()) {
        for (PolygonList* list : mesh->polygonLists())
            grouping.addPolygonList(byOriginalTypes(list->material()), list);
    }
    grouping.mergePolygonsToShapes();
    const QList<ShapesToPackTogetherPtr> buckets = ShapesToPackTogether::buildBuckets(grouping);
    const ShapesToPackList groups(buckets);

    ShapePacker packer(256, 2);
    const QList<PackedTextureSet> sheets = packer.packShapes(PackerGroupsView(groups));
    ASSERT_FALSE(sheets.isEmpty());
    // Every bucket was packed through the views, and every sheet's sets are the model's polygon sets
    // with one placement per shape.
    QSet<PackerShapeSource*> placed;
    for (const PackedTextureSet& sheet : sheets) {
        for (const PackerShapeSourcePtr& source : sheet.polygonSets()) {
            const auto set = qSharedPointerDynamicCast<PolygonSet>(source);
            ASSERT_TRUE(set);
            EXPECT_EQ(sheet.placement(source).size(), set->polyShapes().size());
            placed.insert(source.data());
        }
    }
    for (const ShapesToPackTogetherPtr& bucket : buckets) {
        EXPECT_TRUE(bucket->isPacked());
        for (const PolygonSetPtr& set : bucket->polygonSets())
            EXPECT_TRUE(placed.contains(set.data()));
    }
}
