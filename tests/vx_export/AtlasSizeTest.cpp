// How large the atlases of real models come out: a sheet is the smallest power-of-two size that holds
// its islands with the mesh distance kept between them and to the sheet's edges, nothing more, and
// islands that fill their texture come back at the texture's own size when no distance is kept.
#include "ExportTestSupport.h"

#include "export/PackedSheet.h"
#include "export/PackerJob.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vx;

using namespace exporttest;

namespace {

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

struct SizeCase
{
    const char* name;
    const char* folder;
    const char* file;
    int meshDistance;
    double ratio; // atlas area over source texture area; 0 to check only how the sheets are sized
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string caseName(const ::testing::TestParamInfo<SizeCase>& info)
{
    return info.param.name;
}

class AtlasSize : public ::testing::TestWithParam<SizeCase>
{
};

} // namespace

TEST_P(AtlasSize, SheetsAreThePowersOfTwoJustAboveTheirIslandsWithTheMeshDistance)
{
    const SizeCase& c = GetParam();
    QTemporaryDir output;
    const QSharedPointer<Project> project = projectWith(
        {vxtest::fixturePath(QString::fromLatin1(c.folder) + QLatin1Char('/') + QString::fromLatin1(c.file))},
        output.path(), 2048);
    project->outputSettings()->setMeshDistance(c.meshDistance);
    PackerJob job;
    try {
        job.run(project);
    } catch (const Error& error) {
        FAIL() << error.toString().toStdString();
    }
    ASSERT_FALSE(job.sheets().isEmpty());
    for (const PackedTextureSet& sheet : job.sheets()) {
        const QSize size = PackedSheet::sheetSize(sheet);
        const PackedSheet::IslandUse use = PackedSheet::islandUse(sheet, c.meshDistance);
        EXPECT_GT(use.area, 0.0);
        EXPECT_GE(use.bounds.left(), c.meshDistance);
        EXPECT_GE(use.bounds.top(), c.meshDistance);
        EXPECT_EQ(size, QSize(powerOfTwoAtLeast(use.extent.width()), powerOfTwoAtLeast(use.extent.height())))
            << "islands need " << use.extent.width() << "x" << use.extent.height();
    }
    if (c.ratio > 0.0) {
        EXPECT_NEAR(job.packRatio(), c.ratio, 0.0005);
    }
}

// Islands that fill their texture (the cube crosses are as high as their texture, the others cover it
// whole) need the next power of two once the distance is kept from the edges; without it they fit the
// source size again, except that a source of 768 pixels still goes to 1024. The rest have islands of
// every turn and several sheets.
const SizeCase kSizeCases[] = {
    {"cube_cross", "blender_cube_png", "blender_cube_png.fbx", 8, 2.0},
    {"cube_cross_no_distance", "blender_cube_png", "blender_cube_png.fbx", 0, 1.0},
    {"whole_texture", "fbxconv_3dsmax_textured_6100_binary", "textured_bin.FBX", 8, 4.0},
    {"whole_texture_no_distance", "fbxconv_3dsmax_textured_6100_binary", "textured_bin.FBX", 0, 1.0},
    {"whole_wide_texture_no_distance", "blender_embedded_jpg", "blender_embedded_jpg.fbx", 0, 1.0},
    {"six_faces_no_distance", "fbxconv_softimage_cube_uv_7300", "Models/cube_single_uv.fbx", 0, 1.0},
    {"not_a_power_of_two", "assimp_spider_7400_binary", "spider.fbx", 0, 1024.0 * 1024.0 / (768.0 * 768.0)},
    {"monkey_no_distance", "blender_pbr_channels", "blender_pbr_channels.fbx", 0, 1.0},
    {"barbarian", "ufbx_blender_293_barbarian_7400_binary", "blender_293_barbarian_7400_binary.fbx", 8, 0.4},
    {"material_chart", "ufbx_maya_material_chart_7700_binary", "maya_material_chart_7700_binary.fbx", 8, 0.0},
    {"shared_textures", "ufbx_maya_shared_textures_6100_binary", "maya_shared_textures_6100_binary.fbx", 8, 0.0},
    {"six_faces_odd_distance", "fbxconv_softimage_cube_uv_7300", "Models/cube_single_uv.fbx", 3, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, AtlasSize, ::testing::ValuesIn(kSizeCases), caseName);
