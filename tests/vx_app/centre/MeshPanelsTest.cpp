// The information and error panels below the texture cards, for model files, meshes and materials of
// the public fixtures and for hand-made nodes where no fixture has the case.
#include "CentreTestSupport.h"
#include "MarkingTranslator.h"
#include "SceneFakes.h"

#include "app/centre/MeshErrorBox.h"
#include "app/centre/MeshInfoBox.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/widgets/GWrappingTextView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

using namespace vx;

using namespace centretest;

namespace {

// Selects which pair of setters a row calls on the panels: setFile, setMesh or setMaterial. The
// switch in the fixture test has no default, so a new value needs its own branch there; otherwise
// neither panel would be given anything to show.
enum class Kind
{
    File,
    Mesh,
    Material
};

// One row of the table: the node to hand to both panels and the complete text each must then hold.
// The texts are compared whole, markup included, so a changed word, count, separator or order of
// entries fails the row.
struct PanelCase
{
    // Path below the fixture folder; vxtest::fixturePath makes it usable for loading.
    const char* fixture;
    Kind kind;
    // It stays nullptr in the File rows, where no lookup happens and the trace prints "(file)"
    // instead.
    const char* name; // of the mesh or material
    const char* info; // nullptr: the panel is hidden
    const char* error;
};

// The same error gains a prefix at each level up. For cube_multi_uv.fbx the material row has
// "DiffuseColor: uv cropping not supported", while the mesh and file rows have "Material_1:
// DiffuseColor: ...". The mesh's own "mesh defines multiple uv sets" is bare in the mesh row and
// becomes "cube: mesh defines ..." in the file row. Entries stand in case-sensitive order, so
// Material_1 comes before cube. The File row of blender_shared_material.fbx expects both panels
// hidden, which covers a model that loads with nothing to report.
const PanelCase kCases[] = {
    {"blender_multi_material/blender_multi_material.fbx", Kind::Mesh, "MultiMatCube",
     "Mesh defines 6 polygons.<br><br>Mesh uses 3 materials:<ul style='white-space:pre-wrap'><li>Mat_JPG (2 polygons, "
     "1 texture)</li>"
     "<li>Mat_PNG (2 polygons, 1 texture)</li><li>Mat_TGA (2 polygons, 1 texture)</li></ul>",
     nullptr},
    {"kenney_space_kit_metalTile_7300_ascii/metalTile.fbx", Kind::Mesh, "metalTile",
     "Mesh defines 68 polygons.<br><br>Mesh uses 3 materials:<ul style='white-space:pre-wrap'><li>light (8 polygons, "
     "no textures)</li>"
     "<li>metal (56 polygons, no textures)</li><li>net (4 polygons, 1 texture)</li></ul>",
     nullptr},
    {"blender_two_uvmaps/blender_two_uvmaps.fbx", Kind::Mesh, "TwoUVCube",
     "Mesh defines 2 uv sets, only the first one will be used!<br><br>Mesh defines 0 polygons.<br><br>"
     "Mesh uses 1 material:<ul style='white-space:pre-wrap'><li>TwoUVMat (no polygons, 2 textures)</li></ul>",
     "Mesh cannot be packed, following errors have been detected:<ul style='white-space:pre-wrap'><li>mesh defines "
     "multiple uv sets</li></ul>"},
    {"blender_two_uvmaps/blender_two_uvmaps.fbx", Kind::File, nullptr, nullptr,
     "File content cannot be packed, following errors have been detected:"
     "<ul style='white-space:pre-wrap'><li>TwoUVCube: mesh defines multiple uv sets</li></ul>"},
    {"blender_shared_material/blender_shared_material.fbx", Kind::Material, "SharedMat",
     "Material is used by 2 meshs:<ul style='white-space:pre-wrap'><li>CubeA</li><li>CylinderB</li></ul>", nullptr},
    {"blender_shared_material/blender_shared_material.fbx", Kind::File, nullptr, nullptr, nullptr},
    {"fbxconv_softimage_cube_uv_7300/Models/cube_multi_uv.fbx", Kind::Material, "Material_1",
     "Material is used by 1 mesh:<ul style='white-space:pre-wrap'><li>cube</li></ul>",
     "Material cannot be packed, following errors have been detected:"
     "<ul style='white-space:pre-wrap'><li>DiffuseColor: uv cropping not supported</li>"
     "<li>checkboard.png: uv cropping not supported</li></ul>"},
    {"fbxconv_softimage_cube_uv_7300/Models/cube_multi_uv.fbx", Kind::Mesh, "cube",
     "Mesh defines 2 uv sets, only the first one will be used!<br><br>Mesh defines 0 polygons.<br><br>"
     "Mesh uses 1 material:<ul style='white-space:pre-wrap'><li>Material_1 (no polygons, 1 texture)</li></ul>",
     "Mesh cannot be packed, following errors have been detected:"
     "<ul style='white-space:pre-wrap'><li>Material_1: DiffuseColor: uv cropping not supported</li>"
     "<li>Material_1: checkboard.png: uv cropping not supported</li><li>mesh defines "
     "multiple uv sets</li></ul>"},
    {"fbxconv_softimage_cube_uv_7300/Models/cube_multi_uv.fbx", Kind::File, nullptr, nullptr,
     "File content cannot be packed, following errors have been detected:"
     "<ul style='white-space:pre-wrap'><li>Material_1: DiffuseColor: uv cropping not supported</li>"
     "<li>Material_1: checkboard.png: uv cropping not supported</li><li>cube: mesh defines multiple uv sets</li></ul>"},
    {"ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx", Kind::File, nullptr, nullptr,
     "File content cannot be packed, following errors have been detected:"
     "<ul style='white-space:pre-wrap'><li>lambert2: DiffuseColor: unsupported FbxLayeredTexture</li>"
     "<li>pCube1: mesh defines multiple uv sets</li></ul>"},
};

// Returns the first node whose name matches exactly, or nullptr, so with duplicate names the later
// nodes cannot be reached. The list keeps its nodes; the result is just a pointer into it. Callers
// assert on it before passing it to a panel.
template <typename T>
T* byName(const QList<T*>& nodes, const QString& name)
{
    for (T* node : nodes) {
        if (node->name() == name)
            return node;
    }
    return nullptr;
}

// Both panels as the cards view holds them.
struct Panels
{
    Panels()
        : error(&parent, 20)
        , info(&parent, 20)
    {
        parent.show();
    }

    // Reduces a panel to one comparable string: the marker "(hidden)" or the raw markup of its
    // text view. The view is found by its object name "text", so the panels must keep that name.
    static QString shown(const MessagePanel& panel)
    {
        // isHidden() asks for the panel's own hidden state, not whether it is on screen at the
        // moment. A hidden panel may still hold an old text, so this has to be checked before the
        // text is read.
        if (panel.isHidden())
            return QStringLiteral("(hidden)");
        return panel.findChild<GWrappingTextView*>(QStringLiteral("text"))->text();
    }

    // Declared first because both panels take its address as their parent. Members are destroyed
    // in reverse order, so the panels detach themselves before the parent goes and it does not try
    // to delete them as its children.
    QWidget parent;
    MeshErrorBox error;
    MeshInfoBox info;
};

// Counterpart of Panels::shown: nullptr turns into the same marker, so a single comparison covers
// both a wrong text and a panel that is wrongly shown or hidden.
QString expected(const char* text)
{
    return text ? QString::fromUtf8(text) : QStringLiteral("(hidden)");
}

} // namespace

TEST(MeshPanelsTest, PanelTextsForFilesMeshesAndMaterialsOfTheFixtures)
{
    initStyles();
    for (const PanelCase& c : kCases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + (c.name ? c.name : "(file)"));
        // A new project for each row keeps models of earlier rows out. The panels are declared
        // after it and so are destroyed while the nodes they were given still exist.
        Project project;
        GraphicsModelFile* file = vxtest::addModel(project, vxtest::fixturePath(QString::fromUtf8(c.fixture)));
        // A failed assertion leaves the whole test, so the rows after it are not run; the scoped
        // trace tells which row it was.
        ASSERT_TRUE(file);
        Panels panels;
        switch (c.kind) {
        case Kind::File:
            panels.info.setFile(file);
            panels.error.setFile(file);
            break;
        case Kind::Mesh: {
            Mesh* mesh = byName(file->scene()->meshes(), QString::fromUtf8(c.name));
            ASSERT_TRUE(mesh);
            panels.info.setMesh(mesh);
            panels.error.setMesh(mesh);
            break;
        }
        case Kind::Material: {
            Material* material = byName(file->scene()->allMaterials(), QString::fromUtf8(c.name));
            ASSERT_TRUE(material);
            panels.info.setMaterial(material);
            panels.error.setMaterial(material);
            break;
        }
        }
        // Both panels are checked in each row, also where one or both must stay hidden.
        EXPECT_EQ(Panels::shown(panels.info), expected(c.info));
        EXPECT_EQ(Panels::shown(panels.error), expected(c.error));
    }
}

TEST(MeshPanelsTest, AFileThatDidNotLoadNamesItsPathAndCauseAndHidesTheInformation)
{
    initStyles();
    QTemporaryDir folder;
    // The name holds characters that mean something in HTML. If the panel put the path into its
    // markup unescaped, "<truck>" would be read as a tag and be missing from the plain text
    // compared below.
    const QString damaged = folder.filePath(QStringLiteral("car & <truck>.fbx"));
    QFile text(damaged);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("These are my notes, not a model.\n");
    // Closing writes the buffered text to disk before load() reads the file.
    text.close();
    const struct
    {
        const char* name;
        QString path;
        // An empty cause means that load() is not called at all, and the message must then end
        // with the path.
        QString cause; // the start of it
    } cases[] = {
        {"never loaded", QStringLiteral("/nonexistent/folder/car.fbx"), QString()},
        {"gone", QStringLiteral("/nonexistent/folder/car.fbx"), QStringLiteral(": File not found")},
        {"damaged", damaged, QStringLiteral(": expected a node name")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        GraphicsModelFile file(&project);
        if (!c.cause.isEmpty()) {
            EXPECT_FALSE(file.load(c.path));
        }
        // For the row without a load this is the one place where the file gets its path, which the
        // message has to name.
        file.filenameProp()->setValueWithoutUndoAndAnnounceChange(c.path);
        Panels panels;
        // Gives the panel a text first, so that the hidden check below proves that setFile takes
        // an earlier message away.
        panels.info.setText(QStringLiteral("left from before"));
        panels.info.setFile(&file);
        panels.error.setFile(&file);
        EXPECT_EQ(Panels::shown(panels.info), QStringLiteral("(hidden)"));
        // Converting to plain text drops the tags and decodes the entities, so the path can be
        // compared as it was written.
        const QString shown = QTextDocumentFragment::fromHtml(Panels::shown(panels.error)).toPlainText();
        // Only the start is compared, which leaves the rest of the cause open, such as the details
        // after "expected a node name".
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to load ") + c.path + c.cause)) << shown.toStdString();
        // The prefix check above would also accept a cause added to the path, so this row needs
        // the exact comparison.
        if (c.cause.isEmpty()) {
            EXPECT_EQ(shown, QStringLiteral("Failed to load ") + c.path);
        }
    }
}

// What loading noticed stays visible with the model: a texture found elsewhere than where the model
// says is not taken silently.
TEST(MeshPanelsTest, AModelsLoadWarningsShowWithTheFile)
{
    initStyles();
    QTemporaryDir folder;
    // The model goes into "m" and its texture into a sibling folder "textures", whereas in the
    // fixture the textures folder lies beside the model. The recorded place therefore does not
    // fit, and the image has to be searched for.
    const QString model = folder.filePath(QStringLiteral("m/model.fbx"));
    const QString found = folder.filePath(QStringLiteral("textures/cube_basecolor.png"));
    // QFile::copy does not create missing folders, so both must exist before the copies.
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("m"))));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("textures"))));
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")), model));
    ASSERT_TRUE(
        QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")), found));
    Project project;
    GraphicsModelFile* file = vxtest::addModel(project, model);
    ASSERT_TRUE(file);
    Panels panels;
    panels.info.setFile(file);
    const QString shown = QTextDocumentFragment::fromHtml(Panels::shown(panels.info)).toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Loading the model noticed:"))) << shown.toStdString();
    // The warning must name the file that was really used, with its full path.
    EXPECT_TRUE(shown.contains(QStringLiteral("using ") + found + QStringLiteral(" found by the folder search")))
        << shown.toStdString();
}

TEST(MeshPanelsTest, NodesWithoutMeshesOrMaterialsStillShowTheListMarkup)
{
    initStyles();
    // An empty texture list, and no mesh that uses the material.
    fakes::FakeMaterial material({});
    fakes::FakeMesh mesh(QStringLiteral("Lonely"));
    Panels panels;
    panels.info.setMaterial(&material);
    // With a count of zero the sentence ends in a full stop instead of a colon, and the list still
    // follows with one empty entry.
    EXPECT_EQ(Panels::shown(panels.info),
              QStringLiteral("Material is used by no meshs.<ul style='white-space:pre-wrap'><li></li></ul>"));
    // The same panel is used again, so the mesh text must replace the material text completely.
    panels.info.setMesh(&mesh);
    EXPECT_EQ(
        Panels::shown(panels.info),
        QStringLiteral(
            "Mesh defines 0 polygons.<br><br>Mesh uses no materials.<ul style='white-space:pre-wrap'><li></li></ul>"));
}

TEST(MeshPanelsTest, EqualEntriesAreListedOnceAfterTheirPrefixes)
{
    initStyles();
    // The fakes answer the name for either form of fileName.
    fakes::FakeTexture first(QStringLiteral("wall.png"), QSize(4, 4));
    // A separate texture with the same name as the first, so both produce an identical message.
    fakes::FakeTexture second(QStringLiteral("wall.png"), QSize(4, 4));
    fakes::FakeTexture third(QStringLiteral("floor.png"), QSize(4, 4));
    for (fakes::FakeTexture* texture : {&first, &second, &third})
        texture->setBlocked(QStringLiteral("bad transform"));
    fakes::FakeMaterial material({{QStringLiteral("Albedo"), &first},
                                  {QStringLiteral("Emissive"), &second},
                                  {QStringLiteral("Normal"), &third}});
    // materialErrors keeps the order of the material's textures and does not merge equal entries:
    // three textures give three messages, with wall.png twice.
    EXPECT_EQ(MeshErrorBox::materialErrors(&material),
              QStringList({QStringLiteral("wall.png: bad transform"), QStringLiteral("wall.png: bad transform"),
                           QStringLiteral("floor.png: bad transform")}));
    Panels panels;
    panels.error.setMaterial(&material);
    // Merging and sorting happen on the way into the panel: wall, wall, floor becomes floor, wall.
    EXPECT_EQ(
        Panels::shown(panels.error),
        QStringLiteral(
            "Material cannot be packed, following errors have been detected:"
            "<ul style='white-space:pre-wrap'><li>floor.png: bad transform</li><li>wall.png: bad transform</li></ul>"));
}

// The third argument ends the phrase for zero, the fourth for other counts. The plural is the noun
// plus "s", so "meshs" is the expected form here and in the panel texts above.
TEST(MeshPanelsTest, PluralizeCountsWithThePlainSPlural)
{
    const QString noun = QStringLiteral("mesh");
    EXPECT_EQ(pluralize(1, noun, QStringLiteral("."), QStringLiteral(":")), QStringLiteral("1 mesh:"));
    EXPECT_EQ(pluralize(0, noun, QStringLiteral("."), QStringLiteral(":")), QStringLiteral("no meshs."));
    EXPECT_EQ(pluralize(3, noun, QStringLiteral("."), QStringLiteral(":")), QStringLiteral("3 meshs:"));
}

TEST(MeshPanelsTest, AModelWithoutTexturesOrMaterialsSaysSo)
{
    initStyles();
    Project project;
    GraphicsModelFile* file = vxtest::addModel(
        project, vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")));
    ASSERT_TRUE(file);
    Scene* scene = file->scene();
    Panels panels;

    // Taken out of the scene's list only; the scene owns it again before it goes.
    Texture* texture = scene->allTextures().constFirst();
    scene->removeTexture(texture);
    panels.info.setFile(file);
    EXPECT_EQ(Panels::shown(panels.info), QStringLiteral("Model does not refer to any texture file."));
    // Put back before the next step, so that the second message comes from the missing material
    // alone.
    scene->addTexture(texture);

    scene->removeMaterial(scene->allMaterials().constFirst());
    panels.info.setFile(file);
    EXPECT_EQ(Panels::shown(panels.info), QStringLiteral("Model does not define any materials."));
}

// The panels' texts go through the translation.
TEST(MeshPanelsTest, PanelTextsAreTranslated)
{
    initStyles();
    Project project;
    GraphicsModelFile* file = vxtest::addModel(
        project, vxtest::fixturePath(QStringLiteral("blender_two_uvmaps/blender_two_uvmaps.fbx")));
    ASSERT_TRUE(file);
    Mesh* mesh = file->scene()->meshes().first();
    Panels panels;
    // Created after the panels but before the setters, which build the texts. The marks « »
    // surround each translated string and so show which parts went through the translation.
    vxtest::MarkingTranslator marks;
    panels.info.setMesh(mesh);
    panels.error.setMesh(mesh);
    // The number stands inside the marks: the sentence is translated with its %1, and the 2 is
    // filled in afterwards.
    EXPECT_TRUE(Panels::shown(panels.info)
                    .startsWith(QStringLiteral("«Mesh defines %1 uv sets, only the first one will be used!»")
                                    .replace(QStringLiteral("%1"), QStringLiteral("2"))))
        << Panels::shown(panels.info).toStdString();
    // The noun is translated by itself and then inserted, which gives nested marks: «Mesh uses 1
    // «material»:».
    EXPECT_TRUE(
        Panels::shown(panels.info)
            .contains(QStringLiteral("«Mesh uses %1»").replace(QStringLiteral("%1"), QStringLiteral("1 «material»:"))))
        << Panels::shown(panels.info).toStdString();
    EXPECT_TRUE(Panels::shown(panels.error)
                    .startsWith(QStringLiteral("««Mesh» cannot be packed, following errors have been detected:»")))
        << Panels::shown(panels.error).toStdString();

    Scene* scene = file->scene();
    // Removing the first material is enough to reach the message about a model without any, as the
    // fixture has just one.
    scene->removeMaterial(scene->allMaterials().constFirst());
    panels.info.setFile(file);
    EXPECT_EQ(Panels::shown(panels.info), QStringLiteral("«Model does not define any materials.»"));
}
