// The format-independent scene model: blocked state, name paths and messages, UV set choice, pixel
// polygons and tiling, and what a material does with custom textures.
#include "HostileNames.h"
#include "SceneFakes.h"
#include "SceneTestSupport.h"

#include "model/project/TextureTypeMapping.h"
#include "model/scene/Logger.h"
#include "model/scene/Material.h"
#include "model/scene/MaterialFbx.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace vx;

using namespace scenetest;
using fakes::FakeList;
using fakes::FakeMesh;
using fakes::FakeTexture;

namespace {

// A minimal node with a fixed name path, so that tests can check the blocked state and the message
// prefix without loading a file.
class NamedNode : public SceneNode
{
public:
    // The cast gives the null pointer a type, so the base constructor taking a GProject pointer is
    // selected.
    NamedNode()
        : SceneNode(static_cast<GProject*>(nullptr), QStringLiteral("node"))
    {
    }
    // The path carries its own ": " separator, because errMsg is expected to put it directly in
    // front of the message.
    QString namePath() const override { return QStringLiteral("a.fbx: "); }
};

} // namespace

TEST(SceneModel, BlockedStateAndMessages)
{
    NamedNode node;
    EXPECT_FALSE(node.isBlocked());
    // An empty message blocks the node but adds nothing to its message list, so the two must be
    // asked for separately.
    node.setBlocked(QString());
    EXPECT_TRUE(node.isBlocked());
    EXPECT_TRUE(node.errorMessages().isEmpty());
    // The same text is set twice to show that repeated messages are kept and not merged.
    node.setBlocked(QStringLiteral("x"));
    node.setBlocked(QStringLiteral("x"));
    EXPECT_EQ(node.errorMessages(), (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
    // A warning must not show up among the error messages, so the count stays at 2.
    node.setWarning(QStringLiteral("note"));
    EXPECT_EQ(node.errorMessages().size(), 2);
}

TEST(SceneModel, ErrorMessagesSkipEmptyArguments)
{
    const QString message = QStringLiteral("A %1 B %2");
    // An empty argument uses up no placeholder: "x" moves into %1 whether it is given first or
    // second, and %2 stays in the text because no argument is left for it.
    EXPECT_EQ(Logger::errMsg(nullptr, message, QString(), QStringLiteral("x")), QStringLiteral("A x B %2"));
    EXPECT_EQ(Logger::errMsg(nullptr, message, QStringLiteral("x"), QString()), QStringLiteral("A x B %2"));
    NamedNode node;
    EXPECT_EQ(Logger::errMsg(&node, message, QStringLiteral("x"), QStringLiteral("y")),
              QStringLiteral("a.fbx: A x B y"));
    // A name read from a file is text: its own placeholders stay as they are.
    for (const QString& name : vxtest::formatNames())
        EXPECT_EQ(Logger::errMsg(nullptr, message, name, QStringLiteral("y")),
                  QStringLiteral("A ") + name + QStringLiteral(" B y"));
    EXPECT_THROW(Logger::throwError(&node, message, QStringLiteral("x")), Error);
}

// Checks how the UV set name a texture asks for is resolved against the sets a mesh has.
TEST(SceneModel, UvSetToUse)
{
    Scene scene(nullptr);
    FakeMesh two(QStringLiteral("two"), &scene, {QStringLiteral("map1"), QStringLiteral("map2")});
    FakeMesh none(QStringLiteral("none"), &scene);
    FakeMesh onlyDefault(QStringLiteral("onlyDefault"), &scene, {QStringLiteral("default")});
    struct Case
    {
        Mesh* mesh;
        QString wanted;
        QString expected;
    };
    // "default" and an empty name both fall back to the first set, here "map1", unless a set is
    // really called "default". Any other name has to match: "uv3" gives an empty result and not
    // the first set. A mesh without sets gives an empty result too.
    const QList<Case> cases = {
        {&two, QStringLiteral("default"), QStringLiteral("map1")},
        {&two, QString(), QStringLiteral("map1")},
        {&two, QStringLiteral("map2"), QStringLiteral("map2")},
        {&two, QStringLiteral("uv3"), QString()},
        {&none, QStringLiteral("default"), QString()},
        {&none, QString(), QString()},
        {&onlyDefault, QStringLiteral("default"), QStringLiteral("default")},
    };
    for (const Case& c : cases) {
        FakeTexture texture(QString(), QSize(), &scene, c.wanted);
        EXPECT_EQ(texture.uvSetToUse(c.mesh), c.expected) << c.wanted.toStdString();
    }
}

TEST(SceneModel, PixelPolygonsRoundHalfAwayFromZero)
{
    // On a 2 x 2 image 0.25 becomes 0.5 and rounds to 1, 0.75 becomes 1.5 and rounds to 2, and
    // -0.25 becomes -0.5 and rounds to -1. Rounding halves upwards would give 0 for the last one.
    FakeList list({QPolygonF({QPointF(0.25, 0.75), QPointF(-0.25, 0)}), QPolygonF()});
    const QList<GPolygon> pixels = list.pixelPolygons(QSize(2, 2));
    // The empty polygon keeps its place in the result, so pixel polygons can be matched to the
    // source polygons by index.
    ASSERT_EQ(pixels.size(), 2);
    EXPECT_EQ(pixels.at(0), GPolygon({QPoint(1, 2), QPoint(-1, 0)}));
    EXPECT_TRUE(pixels.at(1).isEmpty());
    // A zero size moves the points to the origin but does not drop them.
    EXPECT_EQ(list.pixelPolygons(QSize(0, 0)).at(0), GPolygon({QPoint(0, 0), QPoint(0, 0)}));
}

TEST(SceneModel, TilingAndValuesThatCannotBePacked)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        QPointF point;
        bool tiling;
    };
    // Both borders, 0 and 1, count as inside, and there is no tolerance wide enough to hide an
    // excess of 1e-7. NaN and both infinities count as tiling.
    const QList<Case> cases = {
        {QPointF(0, 1), false},       {QPointF(1, 0), false},    {QPointF(1.0000001, 0.5), true},
        {QPointF(0.5, -0.001), true}, {QPointF(nan, 0.5), true}, {QPointF(0.5, inf), true},
        {QPointF(-inf, 0.5), true},
    };
    // The first point is always inside the unit square, so the second one alone decides the
    // result.
    for (const Case& c : cases)
        EXPECT_EQ(FakeList({QPolygonF({QPointF(0.5, 0.5), c.point})}).usesTiling(), c.tiling)
            << c.point.x() << "," << c.point.y();
    EXPECT_FALSE(FakeList({}).usesTiling());

    // Regression: such values reached the integer grid through an undefined conversion.
    EXPECT_THROW(FakeList({QPolygonF({QPointF(nan, 0)})}).pixelPolygons(QSize(64, 64)), Error);
    EXPECT_THROW(FakeList({QPolygonF({QPointF(0, inf)})}).pixelPolygons(QSize(64, 64)), Error);
    // A finite value can fail as well: 1e12 times 64 is 6.4e13, far beyond a 32-bit integer.
    EXPECT_THROW(FakeList({QPolygonF({QPointF(1e12, 0)})}).pixelPolygons(QSize(64, 64)), Error);
}

// Follows a custom texture through a loaded material: added twice, reached through a mapped type
// name, then removed from material and scene.
TEST(SceneModel, CustomTexturesOnAnFbxMaterial)
{
    LoadedModel model = loadModel(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")));
    ASSERT_TRUE(model.file);
    Scene* scene = model.file->scene();
    Material* material = scene->allMaterials().at(0);
    Texture* fileTexture = material->textureByOrigType(QStringLiteral("DiffuseColor"));
    ASSERT_TRUE(fileTexture);

    // Loading gave the material the project's mapping of its one original type.
    ASSERT_EQ(material->typeMappings().size(), 1);
    ASSERT_EQ(model.project->textureTypes()->count(), 1);

    auto* custom = new FakeTexture(QString(), QSize(), scene);
    material->addTexture(custom, QStringLiteral("NormalMap"));
    EXPECT_EQ(scene->allTextures().count(custom), 1);
    // Adding the same texture again leaves a single entry in the scene but gives the material
    // another mapping, so its count goes from 1 to 3 over the two calls. The project gains only
    // one type, since both mappings have the original type "NormalMap".
    material->addTexture(custom, QStringLiteral("NormalMap"));
    EXPECT_EQ(scene->allTextures().count(custom), 1);
    EXPECT_EQ(material->typeMappings().size(), 3);
    EXPECT_EQ(model.project->textureTypes()->count(), 2);

    // The list is sorted by original type: "DiffuseColor", then "NormalMap".
    model.project->textureTypes()->at(1)->setMappedTypeName(QStringLiteral("Normal"));
    EXPECT_EQ(material->textureByType(QStringLiteral("Normal")), custom);
    // Setting the mapped name once in the project shows in both of the material's "NormalMap"
    // mappings, so "Normal" is listed twice.
    EXPECT_EQ(material->textureTypes(),
              (QStringList{QStringLiteral("Albedo"), QStringLiteral("Normal"), QStringLiteral("Normal")}));

    // Removal is refused both for the texture that came from the file and for a type the material
    // does not have.
    EXPECT_THROW(material->removeTexture(QStringLiteral("DiffuseColor")), Error);
    EXPECT_THROW(material->removeTexture(QStringLiteral("Bump")), Error);
    material->removeTexture(QStringLiteral("NormalMap"));
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("NormalMap")), nullptr);
    // One call takes away one of the two "NormalMap" mappings, from 3 to 2, yet the texture can no
    // longer be looked up and only the file texture is counted.
    EXPECT_EQ(material->typeMappings().size(), 2);
    EXPECT_EQ(material->textureCount(), 1);
    // The scene has to let go of the texture before it is deleted, otherwise its list would keep a
    // dangling pointer.
    scene->removeTexture(custom);
    delete custom;
}
