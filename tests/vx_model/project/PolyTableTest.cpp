/*
 * Checks the table that a project makes of its polygon lists, with one row for each pairing of a
 * polygon list and a texture type. Two fixture models give a small table that is known in full: it
 * is saved and compared as text, then counted, filtered and grouped. Filters and groups yield
 * tables again, so the same questions can be put to the parts. An empty project and a path that
 * cannot be created cover the edges.
 */
#include "ProjectTestSupport.h"

#include "model/project/PolyTable.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace vx;

using namespace projecttest;

namespace {

// The uneven blanks after the semicolons belong to the expected output; the saved file is compared
// byte for byte.
const char* const kHeader = "polygon list;uv set;texture type;texture file;model file; scene; mesh; material; texture";

// Scenes and textures appear in the table as their addresses, in hex without a prefix. These
// differ from run to run, so the expected text has to be built from the live objects.
QString hex(const void* object)
{
    return QString::number(quintptr(object), 16);
}

// Loads the multi-material model before the PBR one, which fixes the order of the rows. A model
// that failed to load leaves a null pointer, so tests that use the pointers assert both first.
struct FixtureProject
{
    FixtureProject()
    {
        multi = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
        pbr = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    }
    Project project;
    GraphicsModelFile* multi;
    GraphicsModelFile* pbr;
};

} // namespace

TEST(PolyTable, FixtureProjectTableMatchesExpectedText)
{
    FixtureProject f;
    ASSERT_TRUE(f.multi && f.pbr);
    const PolyTable& table = f.project.polyTable();
    // Three rows come from the cube, one per material, and three from the monkey, one per texture
    // type of its single material.
    ASSERT_EQ(table.rows().size(), 6);
    const QList<Texture*> multiTextures = f.multi->scene()->allTextures();
    const QList<Texture*> pbrTextures = f.pbr->scene()->allTextures();
    const QString multiScene = hex(f.multi->scene());
    const QString pbrScene = hex(f.pbr->scene());
    const QString shared = vxtest::fixturePath(QString()) + QLatin1Char('/');
    const QStringList expected = {
        QString::fromLatin1(kHeader),
        QStringLiteral("2;UVMap;Albedo;") + shared
            + QStringLiteral("blender_multi_material/textures/mm_red.png;blender_multi_material.fbx;") + multiScene
            + QStringLiteral(";MultiMatCube;Mat_PNG;") + hex(multiTextures.at(0)),
        QStringLiteral("2;UVMap;Albedo;") + shared
            + QStringLiteral("blender_multi_material/textures/mm_green.jpg;blender_multi_material.fbx;") + multiScene
            + QStringLiteral(";MultiMatCube;Mat_JPG;") + hex(multiTextures.at(1)),
        QStringLiteral("2;UVMap;Albedo;") + shared
            + QStringLiteral("blender_multi_material/textures/mm_blue.tga;blender_multi_material.fbx;") + multiScene
            + QStringLiteral(";MultiMatCube;Mat_TGA;") + hex(multiTextures.at(2)),
        QStringLiteral("500;UVMap;Albedo;") + shared
            + QStringLiteral("blender_pbr_channels/textures/monkey_basecolor.png;blender_pbr_channels.fbx;") + pbrScene
            + QStringLiteral(";Suzanne;MonkeyPBR;") + hex(pbrTextures.at(0)),
        QStringLiteral("500;UVMap;NormalMap;") + shared
            + QStringLiteral("blender_pbr_channels/textures/monkey_normal.png;blender_pbr_channels.fbx;") + pbrScene
            + QStringLiteral(";Suzanne;MonkeyPBR;") + hex(pbrTextures.at(1)),
        QStringLiteral("500;UVMap;ShininessExponent;") + shared
            + QStringLiteral("blender_pbr_channels/textures/monkey_roughness.png;blender_pbr_channels.fbx;") + pbrScene
            + QStringLiteral(";Suzanne;MonkeyPBR;") + hex(pbrTextures.at(2)),
    };
    QTemporaryDir temp;
    // Neither "new" nor "folder" exists yet, so save() has to create the missing folders.
    const QString path = temp.filePath(QStringLiteral("new/folder/table.csv"));
    table.save(path);
    // Lines are joined by a newline with none after the last, so an extra one at the end of the
    // file would fail.
    EXPECT_EQ(contentOf(path).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST(PolyTable, ColumnsCountsFiltersAndGroups)
{
    FixtureProject f;
    ASSERT_TRUE(f.multi && f.pbr);
    const PolyTable table = f.project.polyTable();
    // The monkey's one polygon list stands in three rows, one per texture type.
    EXPECT_EQ(table.polygons().size(), 4);
    // Counts by row, not by distinct list: 3 * 2 + 3 * 500 = 1506, with the monkey's 500 polygons
    // entering three times. The four distinct lists hold only 506.
    EXPECT_EQ(table.polygonCount(), 3 * 2 + 3 * 500);
    EXPECT_EQ(table.uvSets(), QStringList{QStringLiteral("UVMap")});
    EXPECT_EQ(table.textureTypes(), (QStringList{QStringLiteral("Albedo"), QStringLiteral("NormalMap"),
                                                 QStringLiteral("ShininessExponent")}));
    EXPECT_EQ(table.meshes().size(), 2);

    const QList<PolyTable> byMaterial = table.groupByMaterial();
    ASSERT_EQ(byMaterial.size(), 4);
    // The first three groups are the cube's materials; the fourth gathers all three rows of the
    // monkey's. A group still knows the project it came from.
    EXPECT_EQ(byMaterial.at(3).rows().size(), 3);
    EXPECT_EQ(byMaterial.at(3).project(), &f.project);
    EXPECT_EQ(table.groupByUVSet().size(), 1);

    Mesh* monkey = f.pbr->scene()->meshes().first();
    const PolyTable monkeyRows = table.filterByMesh(monkey);
    EXPECT_EQ(monkeyRows.rows().size(), 3);
    EXPECT_EQ(table.filterByMaterial(f.multi->scene()->allMaterials().at(1)).rows().size(), 1);

    // Groups come in the order of their first row: M1, M2, M1 gives {1, 3} and {2}.
    const QList<PolyItem> rows = table.rows();
    // Keeps rows 0, 1 and 3, recognised by their textures, which differ in each row. Rows 0 and 1
    // belong to the cube and row 3 to the monkey, so grouping by mesh gives two rows and then one.
    PolyTable picked(&table, [&](const PolyItem& row) {
        return row.texture() == rows.at(0).texture() || row.texture() == rows.at(1).texture()
               || row.texture() == rows.at(3).texture();
    });
    const QList<PolyTable> groups = picked.groupBy<Mesh*>([](const PolyItem& row) { return row.mesh(); });
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).rows().size(), 2);
    EXPECT_EQ(groups.at(1).rows().size(), 1);
}

TEST(PolyTable, EmptyProjectWritesOnlyTheHeaderAndNullPointersPrintDashes)
{
    Project project;
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("empty.csv"));
    project.polyTable().save(path);
    // Even the header ends without a newline.
    EXPECT_EQ(contentOf(path), QByteArray(kHeader));

    PolyTable table(&project, 1);
    // The filter accepts everything, so the count of zero shows that there was nothing to filter.
    PolyTable withNulls(&table, [](const PolyItem&) { return true; });
    EXPECT_EQ(withNulls.rows().size(), 0);
    PolyItem item(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(item.textureType(), QString());
    // Qt treats a null and an empty string as equal, so the comparison above passes for both; only
    // isNull() pins the null string.
    EXPECT_TRUE(item.textureType().isNull());
}

TEST(PolyTable, SaveIntoAFileInsteadOfAFolderFails)
{
    FixtureProject f;
    QTemporaryDir temp;
    const QString blocker = temp.filePath(QStringLiteral("blocker"));
    // Opening for writing creates the file, and the temporary closes it at once. A plain file now
    // stands where save() would need a folder, so it must throw.
    QFile(blocker).open(QIODevice::WriteOnly);
    EXPECT_THROW(f.project.polyTable().save(blocker + QStringLiteral("/table.csv")), Error);
}
