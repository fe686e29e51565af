// Meshes, UV polygon lists and materials of small crafted models: what is read, what blocks a mesh,
// and what a broken file cannot do.
#include "HostileNames.h"
#include "SceneTestSupport.h"

#include "geometry/ShapePlacement.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonListFbx.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vx;

using namespace scenetest;

namespace {

// Each test fills a CraftedModel with pieces of FBX text, writes it to a temporary folder, loads
// it through loadModel and checks the meshes, materials and textures of the resulting scene. The
// UV-mapped models mostly share one shape: two triangles that take their UVs by the indices 0,1,2
// and 0,2,3, the first triangle with material a and the second with b. A fault in the model is
// expected as a message on the mesh, material or texture concerned, or as an Error when a polygon
// is turned into pixels, while the file itself still loads. Loading also prunes what is neither
// used nor blocked, so some tests check that an object is gone.
const QString kQuadUvs = QStringLiteral("0,0,1,0,1,1,0,1");

class MeshFbxTest : public ::testing::Test
{
protected:
    LoadedModel load(const CraftedModel& model)
    {
        // The counter gives each load within a test a file of its own, so a later model does not
        // overwrite an earlier one. The first is model0.fbx, a name that several tests expect in
        // name paths and messages.
        const QString path = writeFile(mDir.path(), QStringLiteral("model%1.fbx").arg(mCount++), craftedText(model));
        return loadModel(path);
    }
    // Checks that the model loaded and holds exactly one mesh. EXPECT is used because ASSERT
    // cannot leave a function that returns a value, so callers must check the pointer themselves.
    // Callers also keep the LoadedModel in scope while they use the mesh.
    static Mesh* onlyMesh(const LoadedModel& model)
    {
        EXPECT_TRUE(model.file);
        if (!model.file)
            return nullptr;
        EXPECT_EQ(model.file->scene()->meshes().size(), 1);
        // value(0) gives a null pointer for an empty list, where at(0) would read outside it.
        return model.file->scene()->meshes().value(0);
    }

    // The folder and the models in it are removed with the fixture, after the test body's own
    // LoadedModel variables have gone.
    QTemporaryDir mDir;
    // GoogleTest makes a new fixture for each test, so the count starts from 0 every time,
    // whatever ran before.
    int mCount = 0;
};

} // namespace

TEST_F(MeshFbxTest, PolygonsPerMaterialWithFlippedV)
{
    CraftedModel crafted;
    // The four UV entries are (0,0), (1,0), (1,0.25) and (0,1); the indices pick entries 0,1,2 for
    // the first triangle and 0,2,3 for the second. An entry at a quarter of the height makes the
    // flip of V show as a value other than 0 or 1.
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), QStringLiteral("0,0,1,0,1,0.25,0,1"),
                                   QStringLiteral("0,1,2,0,2,3"));
    const LoadedModel model = load(crafted);
    Mesh* mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->isBlocked());
    EXPECT_EQ(mesh->name(), QStringLiteral("quad"));
    EXPECT_EQ(mesh->uvSetNames(), QStringList{QStringLiteral("map1")});
    ASSERT_EQ(mesh->polygonLists().size(), 2);
    PolygonList* a = mesh->polygonLists().at(0);
    EXPECT_EQ(a->material()->name(), QStringLiteral("a"));
    EXPECT_EQ(a->uvSet(), QStringLiteral("map1"));
    // V is stored as 1 - v: entry 0 (0,0) becomes (0,1), entry 1 (1,0) becomes (1,1) and entry 2
    // (1,0.25) becomes (1,0.75).
    EXPECT_EQ(a->polygons(), QList<QPolygonF>{QPolygonF({QPointF(0, 1), QPointF(1, 1), QPointF(1, 0.75)})});
    EXPECT_EQ(mesh->polygonLists().at(1)->polygons(),
              QList<QPolygonF>{QPolygonF({QPointF(0, 1), QPointF(1, 0.75), QPointF(0, 0)})});
    // The path ends in a colon and a space, so that an error text can follow it directly, as the
    // test of out-of-range coordinates expects.
    EXPECT_EQ(a->namePath(), QStringLiteral("model0.fbx: Mesh 'quad': Polygon[1]: "));
}

TEST_F(MeshFbxTest, UvByControlPointDirectReadsTheControlPointsEntry)
{
    CraftedModel crafted;
    // With ByVertice and Direct there is no index array: the number of the control point is itself
    // the position in the UV array.
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByVertice"), QStringLiteral("Direct"),
                                   QStringLiteral("0.25,0.1,1,0,1,1,0,1"));
    const LoadedModel model = load(crafted);
    Mesh* mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->polygonLists().size(), 2);
    // The first corner is control point 0, whose entry is (0.25,0.1), and the flip gives 1 - 0.1 =
    // 0.9. QPointF compares with a small tolerance, so rounding in the subtraction does no harm.
    EXPECT_EQ(mesh->polygonLists().at(0)->polygons().at(0).at(0), QPointF(0.25, 0.9));
}

// Regression: an index outside the UV array skipped its vertex, and the rest of the polygon was packed
// as a shape of made-up UVs. Now the mesh is left as it is, with a message naming the index.
TEST_F(MeshFbxTest, UvIndexOutsideTheArrayBlocksTheMesh)
{
    // The array has four coordinates, so valid indices run from 0 to 3. The cases try values just
    // outside and far outside, both ends of the int range, and an index list that stops early:
    // four indices for six polygon vertices leave vertex 4 as the first without one.
    const struct
    {
        const char* indices;
        // Written for the set name 'map1'; the loop puts in the name of the set under test.
        const char* message;
    } cases[] = {
        {"0,1,9,-7,2,3", "uv index 9 of polygon vertex 2 is outside the 4 uv coordinates of uv set 'map1'"},
        {"0,1,2,0,2,2147483647",
         "uv index 2147483647 of polygon vertex 5 is outside the 4 uv coordinates of uv set 'map1'"},
        {"-2147483648,1,2,0,2,3",
         "uv index -2147483648 of polygon vertex 0 is outside the 4 uv coordinates of uv set 'map1'"},
        {"0,1,2,1000000,2,3", "uv index 1000000 of polygon vertex 3 is outside the 4 uv coordinates of uv set 'map1'"},
        {"0,1,2,0", "uv set 'map1' has 4 uv indices, none for polygon vertex 4"},
    };
    // A uv set's name is the file's text: one that holds "%1" is named as it is.
    for (const QString& uvSet : QStringList{QStringLiteral("map1")} + vxtest::formatNames()) {
        for (const auto& c : cases) {
            // The trace is added to every failure of this round, including those raised inside
            // onlyMesh, which does not know the case.
            SCOPED_TRACE(c.indices + (" in uv set " + uvSet.toStdString()));
            CraftedModel crafted;
            crafted.uvElements = uvElement(0, uvSet, QStringLiteral("ByPolygonVertex"), QStringLiteral("IndexToDirect"),
                                           kQuadUvs, QString::fromLatin1(c.indices));
            const LoadedModel model = load(crafted);
            Mesh* mesh = onlyMesh(model);
            ASSERT_TRUE(mesh);
            EXPECT_TRUE(mesh->isBlocked());
            // replace inserts the set name as plain text, so a name that holds "%1" is expected
            // unchanged in the message.
            const QString message = QString::fromLatin1(c.message).replace(
                QStringLiteral("'map1'"), QLatin1Char('\'') + uvSet + QLatin1Char('\''));
            // Exactly one message is expected, for the first bad vertex: in "0,1,9,-7,2,3" index 9
            // at vertex 2 is named and -7 at vertex 3 is not.
            EXPECT_EQ(mesh->errorMessages(), QStringList{message});
            // No part of the mesh is kept, not even a sound polygon: in "0,1,2,1000000,2,3" the
            // first triangle is valid, yet there is no list for it.
            EXPECT_TRUE(mesh->polygonLists().isEmpty());
            // Only the start is compared, because the number in the file name grows with each load
            // of this test.
            EXPECT_TRUE(mesh->namePath().startsWith(QStringLiteral("model"))) << qPrintable(mesh->namePath());
        }
    }
}

// Regression: "Coordinate -inf is outside the supported range" named no file. The mesh's polygons say
// where they come from.
TEST_F(MeshFbxTest, CoordinatesOutOfRangeNameTheFileAndTheMesh)
{
    CraftedModel crafted;
    // The infinity is the U of entry 2, which both triangles use through their indices.
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), QStringLiteral("0,0,1,0,-inf,1,0,1"),
                                   QStringLiteral("0,1,2,0,2,3"));
    const LoadedModel model = load(crafted);
    Mesh* mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    // Loading accepts the value and builds both lists; the range is checked only when the polygons
    // are converted to pixels below.
    ASSERT_EQ(mesh->polygonLists().size(), 2);
    try {
        mesh->polygonLists().at(0)->pixelPolygons(QSize(64, 64));
        // Reached only when the conversion throws nothing, which would otherwise let the test pass
        // without a check.
        FAIL() << "no error";
    } catch (const Error& error) {
        // Only the beginning is compared, so the wording of the range after it may change without
        // breaking this test.
        EXPECT_TRUE(error.toString().startsWith(
            QStringLiteral("model0.fbx: Mesh 'quad': Polygon[1]: Coordinate -inf is outside")))
            << qPrintable(error.toString());
    }
}

// Regression: a UV set without its coordinate array threw std::runtime_error past the callers that
// catch Error. Now the mesh is blocked and the file loads.
TEST_F(MeshFbxTest, UvSetWithoutCoordinatesBlocksTheMesh)
{
    CraftedModel crafted;
    // The indices are complete and in order, so the missing coordinates are the one reason to
    // block the mesh.
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), QString(), QStringLiteral("0,1,2,0,2,3"));
    const LoadedModel model = load(crafted);
    Mesh* mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->isBlocked());
    EXPECT_EQ(mesh->errorMessages(), QStringList{QStringLiteral("uv set 'map1' has no uv coordinates")});
    EXPECT_TRUE(mesh->polygonLists().isEmpty());
}

// Runs one mesh through several ways of assigning materials to polygons. A case ends in one of
// three ways: polygon lists, a blocked mesh with a message, or a mesh with neither, which is
// pruned.
TEST_F(MeshFbxTest, MaterialMappings)
{
    const QString byPolygon = QStringLiteral("ByPolygon");
    struct Case
    {
        QString mapping;
        QString reference;
        QString indices;
        // {2} means one list holding both triangles, {1} one list with a single triangle.
        QList<int> polygonsPerList; // one entry per polygon list
        QString message;            // blocking message, or empty
    };
    // AllSame with index 0 or 1 puts both triangles under one material. Index 5 names no material
    // of the model, so no list is made, and no message either. In "-1,1" the first triangle has no
    // material and is left out, so only the second is listed. ByPolygon with a single index for
    // two polygons, ByPolygonVertex, and a Direct reference are refused as unsupported.
    const QList<Case> cases = {
        {QStringLiteral("AllSame"), QStringLiteral("IndexToDirect"), QStringLiteral("0"), {2}, QString()},
        {QStringLiteral("AllSame"), QStringLiteral("IndexToDirect"), QStringLiteral("1"), {2}, QString()},
        {QStringLiteral("AllSame"), QStringLiteral("IndexToDirect"), QStringLiteral("5"), {}, QString()},
        {byPolygon, QStringLiteral("IndexToDirect"), QStringLiteral("-1,1"), {1}, QString()},
        {byPolygon,
         QStringLiteral("IndexToDirect"),
         QStringLiteral("0"),
         {},
         QStringLiteral("unsupported material/polygon mapping")},
        {QStringLiteral("ByPolygonVertex"),
         QStringLiteral("IndexToDirect"),
         QStringLiteral("0,0,0,0,0,0"),
         {},
         QStringLiteral("unsupported material/polygon mapping")},
        {byPolygon,
         QStringLiteral("Direct"),
         QStringLiteral("0,1"),
         {},
         QStringLiteral("unsupported material/polygon mapping")},
    };
    for (const Case& c : cases) {
        CraftedModel crafted;
        crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                       QStringLiteral("IndexToDirect"), kQuadUvs, QStringLiteral("0,1,2,0,2,3"));
        // The number after the asterisk is the array's length, counted from the commas:
        // "0,0,0,0,0,0" gives *6. All four values go into a single arg call, so text put in for
        // one marker is not searched for the next.
        crafted.materialElement =
            QStringLiteral(" LayerElementMaterial: 0 {\n MappingInformationType: \"%1\"\n "
                           "ReferenceInformationType: \"%2\"\n Materials: *%3 {\n a: %4\n }\n }\n")
                .arg(c.mapping, c.reference, QString::number(c.indices.split(QLatin1Char(',')).size()), c.indices);
        const LoadedModel model = load(crafted);
        const std::string what = (c.mapping + QLatin1Char(' ') + c.indices).toStdString();
        // This must come before onlyMesh, which would report a failure for a scene without a mesh.
        if (c.polygonsPerList.isEmpty() && c.message.isEmpty()) {
            // Loading prunes a mesh that is neither packed nor blocked.
            ASSERT_TRUE(model.file) << what;
            EXPECT_TRUE(model.file->scene()->meshes().isEmpty()) << what;
            continue;
        }
        Mesh* mesh = onlyMesh(model);
        ASSERT_TRUE(mesh);
        QList<int> sizes;
        for (PolygonList* list : mesh->polygonLists())
            sizes.append(int(list->polygons().size()));
        // Comparing the whole list checks the number of lists and the size of each at once. For a
        // blocked case both sides are empty.
        EXPECT_EQ(sizes, c.polygonsPerList) << what;
        EXPECT_EQ(mesh->isBlocked(), !c.message.isEmpty()) << what;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(mesh->errorMessages(), QStringList{c.message}) << what;
        }
    }
}

TEST_F(MeshFbxTest, TwoMaterialElementsBlockButStillSortByTheFirst)
{
    CraftedModel crafted;
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), kQuadUvs, QStringLiteral("0,1,2,0,2,3"));
    // Appending the element to itself gives the mesh two identical material elements.
    crafted.materialElement += crafted.materialElement;
    const LoadedModel model = load(crafted);
    Mesh* mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->errorMessages(),
              QStringList{QStringLiteral("2 FbxGeometryElementMaterial objects found (expected: 1)")});
    // Unlike an unsupported mapping, this block leaves the polygon lists in place: one per
    // material, as with a single element.
    EXPECT_EQ(mesh->polygonLists().size(), 2);
}

// Loads three models in turn: two UV sets, no UV set and no texture, and no UV set but a texture.
// Only the middle one is left unblocked.
TEST_F(MeshFbxTest, UvSetChecks)
{
    const QString map1 = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), kQuadUvs, QStringLiteral("0,1,2,0,2,3"));
    const QString map2 = uvElement(1, QStringLiteral("map2"), QStringLiteral("ByVertice"), QStringLiteral("Direct"),
                                   QStringLiteral("0,0,1,0,1,1,0,0.5"));
    const QString texture = fileTexture(40, QStringLiteral("wood"));
    // Connects texture 40 to the DiffuseColor property of object 30, which is material a; material
    // b is object 31.
    const QString bound = QStringLiteral(" C: \"OP\",40,30, \"DiffuseColor\"\n");

    CraftedModel two;
    two.uvElements = map1 + map2;
    LoadedModel model = load(two);
    Mesh* mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->errorMessages(), QStringList{QStringLiteral("mesh defines multiple uv sets")});
    EXPECT_EQ(mesh->uvSetNames(), (QStringList{QStringLiteral("map1"), QStringLiteral("map2")}));
    // Neither set is chosen over the other, so no polygons are read, although both names are still
    // reported.
    EXPECT_TRUE(mesh->polygonLists().isEmpty());
    // The scene passes on the state of its mesh, so a caller can ask the scene alone.
    EXPECT_TRUE(model.file->scene()->hasBlockedChildren());

    // Without UVs the mesh has no polygon lists and is not blocked, so loading prunes it.
    CraftedModel none;
    model = load(none);
    ASSERT_TRUE(model.file);
    EXPECT_TRUE(model.file->scene()->meshes().isEmpty());

    CraftedModel textured;
    textured.objects = texture;
    textured.connections = bound;
    model = load(textured);
    // The mesh is fetched again because the earlier pointer came from a scene that has since been
    // replaced.
    mesh = onlyMesh(model);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->errorMessages(), QStringList{QStringLiteral("mesh uses textures without defining uv set")});
}

TEST_F(MeshFbxTest, MaterialBindings)
{
    CraftedModel crafted;
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), kQuadUvs, QStringLiteral("0,1,2,0,2,3"));
    crafted.objects = fileTexture(40, QStringLiteral("wood")) + fileTexture(41, QStringLiteral("bark"))
                      + fileTexture(42, QStringLiteral("normal"));
    // Material a binds two textures to one property; b binds one each to two properties.
    crafted.connections = QStringLiteral(" C: \"OP\",40,30, \"DiffuseColor\"\n C: \"OP\",41,30, \"DiffuseColor\"\n"
                                         " C: \"OP\",41,31, \"DiffuseColor\"\n C: \"OP\",42,31, \"NormalMap\"\n");
    const LoadedModel model = load(crafted);
    ASSERT_TRUE(model.file);
    Scene* scene = model.file->scene();
    Material* a = scene->allMaterials().at(0);
    Material* b = scene->allMaterials().at(1);
    // Neither of the two textures is taken: the material is blocked and its texture count stays 0.
    EXPECT_EQ(a->errorMessages(), QStringList{QStringLiteral("DiffuseColor: more than one FbxTexture object found")});
    EXPECT_EQ(a->textureCount(), 0);
    // Texture 41 is bound to both materials, but the conflict on material a does not spread to b.
    EXPECT_FALSE(b->isBlocked());
    EXPECT_EQ(b->origTextureTypes(), (QStringList{QStringLiteral("DiffuseColor"), QStringLiteral("NormalMap")}));
    // fileName(true) is the bare name without a folder.
    EXPECT_EQ(b->textureByOrigType(QStringLiteral("NormalMap"))->fileName(true), QStringLiteral("normal.png"));
    EXPECT_EQ(b->shaderInfo(), QStringLiteral("Shading model: phong"));
    EXPECT_EQ(b->namePath(), QStringLiteral("model0.fbx: Material 'b': "));
    // A blocked material makes the mesh report blocked children, not itself blocked.
    Mesh* mesh = scene->meshes().at(0);
    EXPECT_FALSE(mesh->isBlocked());
    EXPECT_TRUE(mesh->hasBlockedChildren());
    EXPECT_TRUE(scene->hasBlockedChildren());
}

// A texture the run cannot pack but a viewer reads through the mesh's UVs blocks its material, so the
// run leaves those UVs where they are; one the material binds under a type that is read follows the
// mesh to its atlas and blocks nothing.
TEST_F(MeshFbxTest, TexturesTheRunCannotPackBlockTheirMaterial)
{
    // A shader implementation and its binding table, joined by the name "root". The table's one
    // entry lists Maya|baseColor, so in the cases that connect it to material a,
    // Maya|emissionColor is a property outside the table.
    const QString implementation = QStringLiteral(
        " Implementation: 50, \"Implementation::impl\", \"\" {\n  Properties70:  {\n"
        "   P: \"RootBindingName\", \"KString\", \"\", \"\", \"root\"\n  }\n }\n"
        " BindingTable: 51, \"BindingTable::root\", \"\" {\n  Properties70:  {\n"
        "   P: \"TargetName\", \"KString\", \"\", \"\", \"root\"\n  }\n"
        "  Entry: \"Maya|baseColor\", \"FbxPropertyEntry\", \"color\", \"FbxSemanticEntry\"\n }\n");
    struct Case
    {
        const char* name;
        // Added after the two bitmaps 40 and 41, which every case has.
        QString objects;
        QString connections;
        QStringList messages;
    };
    // In the first two cases bitmap 41 reaches the material only through texture 45 on
    // EmissiveColor, and the message names that property. On SomeUnreadProp the outcome depends on
    // the bitmap: 41 is bound nowhere else and blocks, while 40 is already read as DiffuseColor
    // and does not.
    const QList<Case> cases = {
        {"bitmap under a procedural map",
         QStringLiteral(" ProceduralTexture: 45, \"ProceduralTexture::tweak\", \"\" {\n }\n"),
         QStringLiteral(" C: \"OP\",45,30, \"EmissiveColor\"\n C: \"OP\",41,45, \"Map\"\n"),
         {QStringLiteral("EmissiveColor: unsupported procedural texture")}},
        // 3ds Max writes its colour tweaks and bump maps so.
        {"bitmap under a map with no file name",
         QStringLiteral(" Texture: 45, \"Texture::tweak\", \"\" {\n  FileName: \"\"\n  RelativeFilename: \"\"\n }\n"),
         QStringLiteral(" C: \"OP\",45,30, \"EmissiveColor\"\n C: \"OO\",41,45\n"),
         {QStringLiteral("EmissiveColor: unsupported map with no file name holding other textures")}},
        {"another bitmap on a property no type reads",
         QString(),
         QStringLiteral(" C: \"OP\",41,30, \"SomeUnreadProp\"\n"),
         {QStringLiteral("SomeUnreadProp: texture on a property no texture type reads")}},
        {"the bound bitmap on a property no type reads too",
         QString(),
         QStringLiteral(" C: \"OP\",40,30, \"SomeUnreadProp\"\n"),
         {}},
        {"a property outside the binding table",
         implementation,
         QStringLiteral(" C: \"OO\",50,30\n C: \"OO\",51,50\n C: \"OP\",40,30, \"Maya|baseColor\"\n"
                        " C: \"OP\",41,30, \"Maya|emissionColor\"\n"),
         {QStringLiteral("Maya|emissionColor: texture on a property no texture type reads")}},
        {"only properties of the binding table",
         implementation,
         QStringLiteral(" C: \"OO\",50,30\n C: \"OO\",51,50\n C: \"OP\",40,30, \"Maya|baseColor\"\n"),
         {}},
    };
    for (const Case& c : cases) {
        CraftedModel crafted;
        crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                       QStringLiteral("IndexToDirect"), kQuadUvs, QStringLiteral("0,1,2,0,2,3"));
        crafted.objects = fileTexture(40, QStringLiteral("wood")) + fileTexture(41, QStringLiteral("glow")) + c.objects;
        // Bitmap 40 is on DiffuseColor in every case. Bitmap 41 stays unconnected unless the case
        // connects it, and then it causes no message.
        crafted.connections = QStringLiteral(" C: \"OP\",40,30, \"DiffuseColor\"\n") + c.connections;
        const LoadedModel model = load(crafted);
        ASSERT_TRUE(model.file) << c.name;
        Material* a = model.file->scene()->allMaterials().at(0);
        EXPECT_EQ(a->errorMessages(), c.messages) << c.name;
        EXPECT_EQ(a->isBlocked(), !c.messages.isEmpty()) << c.name;
        // The bitmap stays bound; the mesh keeps its polygon lists.
        EXPECT_EQ(a->textureCount(), 1) << c.name;
        EXPECT_EQ(onlyMesh(model)->polygonLists().size(), 2) << c.name;
    }
}

// Checks the texture's own messages, with no material or mesh attached, and where the tolerance
// for each kind of transform lies.
TEST_F(MeshFbxTest, TextureTransformChecks)
{
    struct Case
    {
        QString property;
        QStringList messages;
    };
    // A scale of 1.000005, off by 0.000005, still counts as 1, while 1.00001 and 0.99999, off by
    // 0.00001, do not. A scale of -1 is refused too, so the sign matters as well as the size. For
    // translation 1e-50 passes as zero and 1e-6 does not.
    const QList<Case> cases = {
        {QStringLiteral("P: \"Scaling\", \"Vector\", \"\", \"A\",1.000005,1,1"), {}},
        {QStringLiteral("P: \"Scaling\", \"Vector\", \"\", \"A\",1.00001,1,1"),
         {QStringLiteral("uv scale factors != 1 not supported")}},
        {QStringLiteral("P: \"Scaling\", \"Vector\", \"\", \"A\",1,0.99999,1"),
         {QStringLiteral("uv scale factors != 1 not supported")}},
        {QStringLiteral("P: \"Scaling\", \"Vector\", \"\", \"A\",-1,1,1"),
         {QStringLiteral("uv scale factors != 1 not supported")}},
        {QStringLiteral("P: \"Translation\", \"Vector\", \"\", \"A\",1e-50,0,0"), {}},
        {QStringLiteral("P: \"Translation\", \"Vector\", \"\", \"A\",0,1e-6,0"),
         {QStringLiteral("uv translation offsets not supported")}},
        {QStringLiteral("P: \"Rotation\", \"Vector\", \"\", \"A\",0,0,90"),
         {QStringLiteral("uv rotation not supported")}},
        {QStringLiteral("P: \"UVSwap\", \"bool\", \"\", \"\",1"), {QStringLiteral("uv swapping not supported")}},
    };
    for (const Case& c : cases) {
        CraftedModel crafted;
        crafted.objects = fileTexture(40, QStringLiteral("wood"),
                                      QStringLiteral("   ") + c.property + QLatin1Char('\n'));
        const LoadedModel model = load(crafted);
        ASSERT_TRUE(model.file);
        // value(0) yields null when the texture was pruned, which is the expected result for an
        // accepted transform.
        Texture* texture = model.file->scene()->allTextures().value(0);
        if (c.messages.isEmpty()) {
            // No mesh uses the texture: loading prunes it unless it is blocked.
            EXPECT_FALSE(texture) << c.property.toStdString();
            continue;
        }
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->errorMessages(), c.messages) << c.property.toStdString();
        EXPECT_EQ(texture->isBlocked(), !c.messages.isEmpty());
    }
}

// A texture with a UV transform of its own reads other texels through UVs moved onto an atlas, and the
// saved model keeps the transform: its material's meshes keep their UVs.
TEST_F(MeshFbxTest, TextureTransformBlocksItsMaterial)
{
    struct Case
    {
        QString property;
        QString message;
    };
    // Each message is the texture's own, with the property that binds it in front. The last case
    // stays within the scale tolerance and must not block.
    const QList<Case> cases = {
        {QStringLiteral("P: \"Translation\", \"Vector\", \"\", \"A\",0.25,0,0"),
         QStringLiteral("DiffuseColor: uv translation offsets not supported")},
        {QStringLiteral("P: \"Scaling\", \"Vector\", \"\", \"A\",2,2,1"),
         QStringLiteral("DiffuseColor: uv scale factors != 1 not supported")},
        {QStringLiteral("P: \"Rotation\", \"Vector\", \"\", \"A\",0,0,90"),
         QStringLiteral("DiffuseColor: uv rotation not supported")},
        {QStringLiteral("P: \"Scaling\", \"Vector\", \"\", \"A\",1.000005,1,1"), QString()},
    };
    for (const Case& c : cases) {
        CraftedModel crafted;
        crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                       QStringLiteral("IndexToDirect"), kQuadUvs, QStringLiteral("0,1,2,0,2,3"));
        crafted.objects = fileTexture(40, QStringLiteral("wood"),
                                      QStringLiteral("   ") + c.property + QLatin1Char('\n'));
        // This connection sets the test apart from TextureTransformChecks: the texture is in use,
        // so it is kept even when its transform is accepted.
        crafted.connections = QStringLiteral(" C: \"OP\",40,30, \"DiffuseColor\"\n");
        const LoadedModel model = load(crafted);
        ASSERT_TRUE(model.file);
        Material* a = model.file->scene()->allMaterials().at(0);
        EXPECT_EQ(a->errorMessages(), c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.property.toStdString();
        // The texture stays bound although the material is blocked, unlike two textures on one
        // property, where none is kept.
        EXPECT_EQ(a->textureCount(), 1) << c.property.toStdString();
    }
}
