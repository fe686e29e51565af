// The texture cards view over the public fixtures: what a selection shows (header, cards, panels),
// the grid's columns by width, drops of images, folders and model files, the mapping of chosen files,
// clicks on cards and the refresh on a renamed texture type.
#include "CentreTestSupport.h"
#include "HostileNames.h"
#include "ModalScript.h"

#include "app/centre/AddTextureWidget.h"
#include "app/centre/InputTexturesView.h"
#include "app/centre/MeshErrorBox.h"
#include "app/centre/MeshInfoBox.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/controller/ProjectController.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/GlobalSettings.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GWrappingTextView.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>
#include <optional>

using namespace vx;

using namespace centretest;

namespace {

// Answers the view's dialogs and remembers what they were asked.
class FakeDialogs : public TextureCardDialogs
{
public:
    // Keeps the question that a dialog would ask before it applies its answer, so that a test can
    // ask it later, when the model may be gone.
    void configureTexture(Texture* texture, std::function<bool()> stillApplies) override
    {
        configured.append(texture);
        textureStillThere = std::move(stillApplies);
    }
    // Goes into the same list as the plain textures, so a test tells from the list's order which
    // card was clicked.
    void configureCustomTexture(CustomTextureAdapter* texture) override { configured.append(texture); }
    // Records what was offered and keeps the callback. With `answer` set it replies before
    // returning, so the view's changes are done when the call that led here returns; without it
    // the dialog counts as cancelled, or as still open until a test calls `pending`.
    void chooseTextureTypes(QWidget*, const QStringList& files, const TextureTypeList*,
                            const QList<Material*>& materials,
                            const std::function<void(const NewTextures&)>& chosen) override
    {
        offeredFiles = files;
        offeredMaterials = materials;
        pending = chosen;
        if (answer)
            chosen(*answer);
    }

    QList<Texture*> configured;
    QStringList offeredFiles;
    QList<Material*> offeredMaterials;
    // Empty by default. A value stays in force for each later question until the test replaces or
    // resets it.
    std::optional<NewTextures> answer;
    std::function<bool()> textureStillThere;
    // The last dialog's answer, for a test to give later.
    std::function<void(const NewTextures&)> pending;
};

// A view over a project and a selection of its own, with its dialogs replaced by FakeDialogs.
// Tests drive it by selecting, dropping and clicking, and read the result back from the cards, the
// grid and the signals.
class InputTexturesViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        selection.setProject(project.data());
        view.setProject(project);
        auto fake = std::make_unique<FakeDialogs>();
        // The plain pointer is taken before the ownership moves to the view; it is good for as
        // long as the view keeps these dialogs.
        dialogs = fake.get();
        view.setDialogs(std::move(fake));
        setViewportWidth(900);
        view.show();
    }

    GraphicsModelFile* load(const QString& relative)
    {
        GraphicsModelFile* file = vxtest::addModel(*project, vxtest::fixturePath(relative));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one. After a failure the caller gets the null pointer.
        EXPECT_TRUE(file);
        return file;
    }

    void select(const QSet<Property*>& properties) { selection.setSelectedProperties(properties); }

    // Tall enough that no vertical scroll bar takes room from the cards.
    void setViewportWidth(int width) { view.resize(width + view.width() - view.viewport()->width(), 3000); }

    QStringList titles() const
    {
        QStringList result;
        for (TexturePreviewWidget* card : view.previewWidgets())
            result.append(card->title());
        return result;
    }
    // The cards' texts once every picture is decoded (on the pool).
    QStringList subtitles() const
    {
        // The picture's size is part of the text and is known only after decoding. The wait's
        // result is ignored on purpose: after a timeout the texts are read as they are, and the
        // caller's comparison reports the difference.
        const QList<TexturePreviewWidget*> cards = view.previewWidgets();
        (void)QTest::qWaitFor([&cards] {
            // Holds at once for an empty list, so a view without cards costs no waiting.
            return std::none_of(cards.begin(), cards.end(), [](const auto* card) { return card->isLoadingPreview(); });
        });
        QStringList result;
        for (TexturePreviewWidget* card : view.previewWidgets())
            result.append(card->subtitle());
        return result;
    }
    // The place as x = column and y = row, the reverse of the order getItemPosition() fills them
    // in: row 1, column 0 becomes QPoint(0, 1).
    QPoint cellOf(QWidget* widget) const
    {
        int row = -1, column = -1, rows = 0, columns = 0;
        view.cardGrid()->getItemPosition(view.cardGrid()->indexOf(widget), &row, &column, &rows, &columns);
        return QPoint(column, row);
    }

    // Gives the first node of that name, or null when there is none; a name that occurs twice
    // always leads to the earlier one.
    template <typename T>
    static T* byName(const QList<T*>& nodes, const QString& name)
    {
        for (T* node : nodes) {
            if (node->name() == name)
                return node;
        }
        return nullptr;
    }

    // The view is built last and destroyed first, since it works on the selection and the project
    // declared above it.
    StylesFilled styles;
    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    ItemSelectionModel selection;
    InputTexturesView view{nullptr, &selection};
    // Owned by the view, never deleted here.
    FakeDialogs* dialogs = nullptr;
};

TEST_F(InputTexturesViewTest, AModelFileShowsACardPerTextureTypeOfEachMaterial)
{
    // The titles and subtitles are listed in the order of the cards, so the comparisons check the
    // order too.
    struct Case
    {
        QString fixture;
        QString header;
        QStringList titles;
        QStringList subtitles;
    };
    const QList<Case> cases = {
        {QStringLiteral("blender_multi_material/blender_multi_material.fbx"),
         QStringLiteral("model 'blender_multi_material'"),
         {QStringLiteral("mm_red.png"), QStringLiteral("mm_green.jpg"), QStringLiteral("mm_blue.tga")},
         {QStringLiteral("Albedo, 64x64"), QStringLiteral("Albedo, 96x64"), QStringLiteral("Albedo, 64x32")}},
        {QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"),
         QStringLiteral("model 'blender_pbr_channels'"),
         {QStringLiteral("monkey_basecolor.png"), QStringLiteral("monkey_normal.png"),
          QStringLiteral("monkey_roughness.png")},
         {QStringLiteral("Albedo, 128x128"), QStringLiteral("NormalMap, 128x128"),
          QStringLiteral("ShininessExponent, 128x128")}},
        // The ending is taken off whatever its case, as a model is told by it.
        {QStringLiteral("fbxconv_3dsmax_textured_6100_binary/textured_bin.FBX"),
         QStringLiteral("model 'textured_bin'"),
         {QStringLiteral("mineShaftWall001.png")},
         {QStringLiteral("Albedo, 512x512")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        GraphicsModelFile* file = load(c.fixture);
        // Made after the load and anew for each case, so the count of one covers this selection
        // alone.
        QSignalSpy header(&view, &InputTexturesView::setHeader);
        // The models of earlier cases stay in the same project, so the lists below also show that
        // only the selected model's cards appear.
        select({file});
        ASSERT_EQ(header.count(), 1);
        EXPECT_EQ(header.first().first().toString(), c.header);
        EXPECT_EQ(titles(), c.titles);
        EXPECT_EQ(subtitles(), c.subtitles);
        EXPECT_TRUE(view.addTextureWidget()->isVisible());
    }
}

TEST_F(InputTexturesViewTest, AMaterialOrAMeshShowsItsOwnCardsAndPanels)
{
    GraphicsModelFile* file = load(QStringLiteral("blender_multi_material/blender_multi_material.fbx"));
    QSignalSpy header(&view, &InputTexturesView::setHeader);
    Material* green = byName(file->scene()->allMaterials(), QStringLiteral("Mat_JPG"));
    select({green});
    // Taking the header out empties the spy, so that the last check of this test can tell whether
    // another one was sent.
    EXPECT_EQ(header.takeFirst().constFirst().toString(), QStringLiteral("material 'Mat_JPG'"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("mm_green.jpg")});
    // Looks the text up at each call, so it is read as it stands after the latest selection.
    const auto infoText = [this] {
        return view.infoBox()->findChild<GWrappingTextView*>(QStringLiteral("text"))->text();
    };
    EXPECT_EQ(infoText(),
              QStringLiteral("Material is used by 1 mesh:<ul style='white-space:pre-wrap'><li>MultiMatCube</li></ul>"));

    Mesh* mesh = file->scene()->meshes().first();
    select({mesh});
    EXPECT_EQ(header.takeFirst().constFirst().toString(), QStringLiteral("mesh 'MultiMatCube'"));
    // The mesh uses all three materials, so it shows the cards of each; the single material above
    // gave one.
    EXPECT_EQ(view.previewWidgets().size(), 3);
    // Polygons are counted as the model has them: a cube's 6 squares, not the 12 triangles they
    // would split into.
    EXPECT_TRUE(infoText().startsWith(QStringLiteral("Mesh defines 6 polygons.")));

    // Two rows at once, or none: the cards stay as they were and no header is sent.
    select({mesh, green});
    // Following the material of the pair would leave one card here.
    EXPECT_EQ(view.previewWidgets().size(), 3);
    select({});
    EXPECT_EQ(view.previewWidgets().size(), 3);
    EXPECT_TRUE(header.isEmpty());
}

TEST_F(InputTexturesViewTest, AModelFileThatDidNotLoadShowsNoCards)
{
    // The name is set without a load, so the file is in the project but has no materials.
    auto* file = new GraphicsModelFile(project.data());
    file->filenameProp()->setValueWithoutUndoAndAnnounceChange(QStringLiteral("/nowhere/car.fbx"));
    project->graphicsModelFilesProp()->add(file, QString());
    QSignalSpy header(&view, &InputTexturesView::setHeader);
    select({file});
    // The header needs only the file name: /nowhere/car.fbx gives 'car' although nothing could be
    // read from it.
    EXPECT_EQ(header.first().first().toString(), QStringLiteral("model 'car'"));
    EXPECT_TRUE(view.previewWidgets().isEmpty());
    // Without a material there is nothing to add a texture to, so the add card goes as well.
    EXPECT_FALSE(view.addTextureWidget()->isVisible());
}

TEST_F(InputTexturesViewTest, ColumnsFollowTheViewportWidth)
{
    select({load(QStringLiteral("blender_multi_material/blender_multi_material.fbx"))});
    const QList<TexturePreviewWidget*> cards = view.previewWidgets();
    ASSERT_EQ(cards.size(), 3);

    setViewportWidth(572);
    // The view is wider than its viewport by its frame, and setViewportWidth() adds that
    // difference. The checks below hold to the pixel, so the width is made sure of first.
    ASSERT_EQ(view.viewport()->width(), 572);
    // 572 is the narrowest width with two columns; one pixel less, tested below, gives one.
    EXPECT_EQ(view.columns(), 2);
    EXPECT_EQ(cellOf(cards[0]), QPoint(0, 0));
    EXPECT_EQ(cellOf(cards[1]), QPoint(1, 0));
    EXPECT_EQ(cellOf(cards[2]), QPoint(0, 1));
    // The add card takes the cell after the last texture: with three cards in two columns it is
    // the fourth item, in column 1 of row 1.
    EXPECT_EQ(cellOf(view.addTextureWidget()), QPoint(1, 1));
    // The stretch lies outside the cells in use (rows and columns 0 and 1) and takes the spare
    // room, so the cards stay together at the top left.
    EXPECT_EQ(view.cardGrid()->rowStretch(3), 100);
    EXPECT_EQ(view.cardGrid()->columnStretch(2), 100);

    setViewportWidth(571);
    EXPECT_EQ(view.columns(), 1);
    EXPECT_EQ(cellOf(cards[1]), QPoint(0, 1));
    EXPECT_EQ(cellOf(cards[2]), QPoint(0, 2));
    EXPECT_EQ(cellOf(view.addTextureWidget()), QPoint(0, 3));

    // The count must not fall to zero however little room there is, since the cards could then be
    // given no cell.
    setViewportWidth(200);
    EXPECT_EQ(view.columns(), 1);
}

TEST_F(InputTexturesViewTest, DroppedModelFilesArePassedOnAndDropsWithoutMaterialsAreRefused)
{
    const QString fbx = vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    QSignalSpy passedOn(&view, &InputTexturesView::nonImageFilesDropped);
    // Nothing is selected yet, so there is no material to take a texture and the drag is refused,
    // even for a model file.
    EXPECT_FALSE(dragAndDrop(view.widget(), {fbx}));

    select({load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"))});
    ASSERT_TRUE(dragAndDrop(view.widget(), {fbx}));
    // The signal has to come while the spy waits, which means after the drop has returned.
    ASSERT_TRUE(passedOn.wait());
    EXPECT_EQ(passedOn.first().first().toStringList(), QStringList{fbx});
    // A model file is handed on without the texture dialog being asked.
    EXPECT_TRUE(dialogs->offeredFiles.isEmpty());
}

TEST_F(InputTexturesViewTest, ADroppedFolderOffersEveryImageBelowIt)
{
    QTemporaryDir folder;
    // An image, an image one folder deeper with its ending in capitals, and a file that is no
    // image and must be left out.
    for (const QString& name : {QStringLiteral("textures/a.png"), QStringLiteral("textures/deeper/B.PNG"),
                                QStringLiteral("textures/notes.txt")}) {
        QDir().mkpath(QFileInfo(folder.filePath(name)).absolutePath());
        QFile file(folder.filePath(name));
        // Creates an empty file: the images have to be recognised by their names, as there is no
        // content to look at.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    select({file});
    ASSERT_TRUE(dragAndDrop(view.widget(), {folder.path()}));
    // The offer may come only after the drop has returned, hence the repeated comparison. It also
    // fixes the order, with the upper folder's image first.
    QTRY_COMPARE(dialogs->offeredFiles, QStringList({folder.filePath(QStringLiteral("textures/a.png")),
                                                     folder.filePath(QStringLiteral("textures/deeper/B.PNG"))}));
    EXPECT_EQ(dialogs->offeredMaterials, file->scene()->allMaterials());
}

TEST_F(InputTexturesViewTest, ChosenFilesReplaceExistingTexturesOrBecomeCustomTextures)
{
    GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    Material* material = file->scene()->allMaterials().first();
    select({material});
    const QString wood = vxtest::fixturePath(QStringLiteral("blender_shared_material/textures/shared_wood.png"));
    const QString red = vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_red.png"));
    // Files and types belong together by position: the wood picture is meant for Albedo, the red
    // one for Emissive.
    dialogs->answer = TextureCardDialogs::NewTextures{
        {wood, red}, {QStringLiteral("Albedo"), QStringLiteral("Emissive")}, material};

    // Calls the handler directly, without a drag. The answer set above is given within the call,
    // so the results can be checked right after it.
    view.handleDroppedTextureFiles({wood, red});
    EXPECT_EQ(dialogs->offeredFiles, QStringList({wood, red}));
    // The material has an Albedo texture already, so only the file it maps to changes and no
    // custom texture is made for it.
    EXPECT_EQ(material->textureByType(QStringLiteral("Albedo"))->fileMapping()->mappedFileName(), wood);
    // The material has no Emissive texture, so that file becomes a custom texture of the project.
    ASSERT_EQ(project->customTextures()->count(), 1);
    EXPECT_EQ(project->customTextures()->at(0)->fileName(false), red);
    EXPECT_EQ(titles(), QStringList({QStringLiteral("shared_wood.png"), QStringLiteral("mm_red.png")}));
    EXPECT_EQ(subtitles(), QStringList({QStringLiteral("Albedo, 128x64"), QStringLiteral("Emissive, 64x64")}));
    // The custom texture's card wears the custom colours.
    EXPECT_EQ(view.previewWidgets().at(1)->palette().color(QPalette::AlternateBase),
              WidgetStyles::CustomTextureCardPalette.color(QPalette::AlternateBase));

    // A second choice for the custom type replaces the custom texture's file.
    dialogs->answer = TextureCardDialogs::NewTextures{{wood}, {QStringLiteral("Emissive")}, material};
    view.handleDroppedTextureFiles({wood});
    EXPECT_EQ(project->customTextures()->count(), 1);
    EXPECT_EQ(project->customTextures()->at(0)->fileName(false), wood);

    // Cancelled: nothing changes.
    const int steps = project->undoStack()->count();
    // Without an answer the callback is kept but not called, as when a dialog is cancelled.
    dialogs->answer.reset();
    view.handleDroppedTextureFiles({red});
    EXPECT_EQ(project->undoStack()->count(), steps);
}

// Regression: the new textures dialog's Ok was dropped without a word once its material was no longer
// shown (an add of models ended and selected its first model meanwhile). The answer goes to the material
// it was asked about while that is still in the project shown, whatever is shown then; otherwise the
// window is told that it was not carried out, and nothing changes.
TEST_F(InputTexturesViewTest, ChosenTexturesGoToTheMaterialAskedAboutOrAreSaidToBeDropped)
{
    const QString red = vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_red.png"));
    const struct
    {
        const char* name;
        // What happens between the dialog's opening and its answer; it gets the model file whose
        // material was asked about.
        std::function<void(GraphicsModelFile*)> meanwhile;
        bool applied;
    } cases[] = {
        {"still shown", [](GraphicsModelFile*) {}, true},
        {"another model selected",
         [this](GraphicsModelFile*) {
             select({load(QStringLiteral("blender_multi_material/blender_multi_material.fbx"))});
         },
         true},
        {"its model removed",
         [this](GraphicsModelFile* file) {
             // The selection is emptied first, so it holds nothing of the model when that is taken
             // out of the project.
             select({});
             project->graphicsModelFilesProp()->remove(file, QStringLiteral("remove model file"));
         },
         false},
        {"another project shown",
         [this](GraphicsModelFile*) {
             select({});
             // Only the view moves to the new project. The fixture's `project` keeps the old one
             // alive, so the checks below can still read its textures and undo steps.
             view.setProject(QSharedPointer<Project>::create());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a project of its own, as the one before has added textures,
        // removed its model or left the view on another project.
        project = QSharedPointer<Project>::create();
        selection.setProject(project.data());
        view.setProject(project);
        GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
        Material* material = file->scene()->allMaterials().first();
        select({material});
        QSignalSpy said(&view, &InputTexturesView::statusText);
        view.handleDroppedTextureFiles({red});
        // No answer was set, so the dialog counts as open and its callback waits here.
        ASSERT_TRUE(dialogs->pending);
        EXPECT_EQ(dialogs->offeredMaterials, QList<Material*>{material});
        // Copied before `meanwhile` runs, so the expected message does not need the material after
        // its model has left the project.
        const QString name = material->name();

        c.meanwhile(file);
        // Counted after `meanwhile`, whose own changes may add steps; a difference later on can
        // only come from the answer.
        const int steps = project->undoStack()->count();
        // The late Ok of the dialog, with the material it was asked about and not the one shown
        // now.
        dialogs->pending(TextureCardDialogs::NewTextures{{red}, {QStringLiteral("Emissive")}, material});
        if (c.applied) {
            EXPECT_TRUE(said.isEmpty());
            ASSERT_EQ(project->customTextures()->count(), 1);
            EXPECT_EQ(project->customTextures()->at(0)->fileName(false), red);
            // The texture must be found on the first material, also in the case where another
            // model is selected by now.
            EXPECT_EQ(material->textureByType(QStringLiteral("Emissive"))->fileName(false), red);
        } else {
            // Exactly one message: silence would hide that the choice was lost.
            ASSERT_EQ(said.size(), 1);
            EXPECT_EQ(said.first().first().toString(),
                      QStringLiteral("The textures chosen for material '%1' were not added: it is no longer in the "
                                     "project.")
                          .arg(name));
            EXPECT_EQ(project->customTextures()->count(), 0);
            EXPECT_EQ(project->undoStack()->count(), steps);
        }
    }
}

TEST_F(InputTexturesViewTest, ClickingACardConfiguresItsTextureAndRemovalTakesACustomTextureAway)
{
    GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    Material* material = file->scene()->allMaterials().first();
    select({material});
    const QString red = vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_red.png"));
    // Gives the material a second card, so there is one of each kind to click: card 0 is the
    // model's own texture, card 1 the custom one.
    dialogs->answer = TextureCardDialogs::NewTextures{{red}, {QStringLiteral("Emissive")}, material};
    view.handleDroppedTextureFiles({red});
    ASSERT_EQ(view.previewWidgets().size(), 2);

    QTest::mouseClick(view.previewWidgets().at(0), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The dialog may be asked only after the click has been handled, so the comparison is repeated
    // until it holds.
    QTRY_COMPARE(dialogs->configured.size(), 1);
    EXPECT_EQ(dialogs->configured.first(), material->textureByType(QStringLiteral("Albedo")));
    ASSERT_TRUE(dialogs->textureStillThere);
    EXPECT_TRUE(dialogs->textureStillThere());
    // Kept aside to be asked once more at the end, when the model has been removed.
    const std::function<bool()> albedoStillThere = dialogs->textureStillThere;

    // The material hands out a custom texture through its adapter. The cast gives null for a plain
    // texture, which the next line catches.
    auto* custom = dynamic_cast<CustomTextureAdapter*>(material->textureByType(QStringLiteral("Emissive")));
    ASSERT_TRUE(custom);
    QTest::mouseClick(view.previewWidgets().at(1), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTRY_COMPARE(dialogs->configured.size(), 2);
    EXPECT_EQ(dialogs->configured.last(), custom);

    // Sent in the dialog's name: the view listens to its dialogs for the removal and takes both
    // the card and the project's custom texture away.
    emit dialogs->removeTexture(custom);
    QTRY_COMPARE(view.previewWidgets().size(), 1);
    EXPECT_EQ(project->customTextures()->count(), 0);

    // The chooser's answer comes later: once the model has gone, it is dropped, and the window told.
    QSignalSpy said(&view, &InputTexturesView::statusText);
    select({});
    project->graphicsModelFilesProp()->remove(file, QStringLiteral("remove model file"));
    // The same question was answered with true while the model was in the project. Removal and
    // question together must lead to one message, as the spy was made before both.
    EXPECT_FALSE(albedoStillThere());
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().first().toString(),
              QStringLiteral("The file chosen for a texture of blender_cube_png.fbx was not used: the model is no "
                             "longer in the project."));
}

TEST_F(InputTexturesViewTest, RenamingAMappedTextureTypeRefreshesTheCards)
{
    GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    select({file});
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("Albedo, 128x128")});
    // The mapping stands between the type the model names and the type shown; renaming it touches
    // neither the texture nor its file.
    TextureTypeMapping* mapping = file->scene()->allMaterials().first()->typeMappings().first();
    mapping->setMappedTypeName(QStringLiteral("BaseColor"));
    // No new selection and no refresh() in between: the view has to notice the new name by itself.
    // The size stays, as the picture is the same.
    EXPECT_EQ(subtitles(), QStringList{QStringLiteral("BaseColor, 128x128")});
}

TEST_F(InputTexturesViewTest, MaterialsOfARemovedModelFileAreNoLongerShown)
{
    GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    select({file->scene()->allMaterials().first()});
    // An empty selection leaves the last cards standing, so the view still shows the material when
    // its model is removed next.
    select({});
    project->graphicsModelFilesProp()->remove(file, QStringLiteral("remove model file"));
    // The view has to drop the cards by looking at the project, since the selection names nothing
    // new to show.
    view.refresh();
    EXPECT_TRUE(view.previewWidgets().isEmpty());
    // With its materials gone the view refuses drops again, as it does before anything was
    // selected.
    EXPECT_FALSE(
        dragAndDrop(view.widget(), {vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx"))}));
}

} // namespace

TEST_F(InputTexturesViewTest, TheAddCardAsksForATextureStartingBesideTheModel)
{
    // The script types into the dialog's widgets, which only Qt's own dialog has; a native one
    // would be out of its reach.
    GFileDialog::setNativeDialogsAllowed(false);
    // A folder remembered from an earlier import would be used to start in, so it is cleared to
    // bring out the fallback to the model's folder.
    GlobalSettings().setLastTextureImportPath(QString());
    GraphicsModelFile* file = load(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    select({file});
    const QString wood = vxtest::fixturePath(QStringLiteral("blender_shared_material/textures/shared_wood.png"));

    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    // The step is set up before the click, because the modal dialog runs an event loop of its own
    // and has to be answered from within it.
    script.then(vxtest::typeIntoFileDialog(wood, &seen));
    QTest::mouseClick(view.addTextureWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Checked first, since `seen` is filled only if the dialog came up and was answered.
    ASSERT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.caption, QStringLiteral("Select texture"));
    EXPECT_TRUE(apptest::offersImagesThenAllFiles(seen.nameFilters))
        << qPrintable(seen.nameFilters.join(QStringLiteral(";;")));
    // Compared as QDir and not as text, so that a different spelling of the same folder does not
    // matter.
    EXPECT_EQ(QDir(seen.directory), QDir(QFileInfo(file->filename(false)).absolutePath()));
    EXPECT_EQ(dialogs->offeredFiles, QStringList{wood});
    // The folder of the chosen file, not the one the dialog started in, is remembered for the next
    // time.
    EXPECT_EQ(GlobalSettings().lastTextureImportPath(), QFileInfo(wood).absolutePath());
}

// Regression: the error panel of a model that failed to load did not wrap, so "Failed to load <a long
// path>" was cut at the panel's edge and needed a horizontal scroll bar; and it showed the path as no
// other message did. It wraps anywhere in the path, shows all of it, and names it as every message does.
TEST_F(InputTexturesViewTest, TheErrorPanelOfAFailedModelWrapsItsPathAndNamesItOneWay)
{
    QTemporaryDir temp;
    // A little more than one card's column, far less than the path's line.
    setViewportWidth(InputTexturesView::oneColumnWidth() + 100);
    for (const vxtest::HostileName& hostile : vxtest::hostileNames()) {
        SCOPED_TRACE(hostile.what);
        // Such a name has no exact form as a QString, so no path could be built from it to compare
        // with.
        if (!hostile.isUtf8())
            continue;
        // Long enough to wrap many times, and short enough for a message to name it whole (it cuts a longer
        // path), wherever the temporary folder lies.
        const qsizetype room = ProjectController::kMaxShownPathChars - temp.path().size() - hostile.shown.size() - 20;
        // The folder of l's takes the room left but stays between 40 and 150 characters: a room of
        // 10 gives 40, one of 300 gives 150. The lower bound also keeps the count positive when
        // the temporary path is long.
        const QString path = temp.filePath(hostile.name() + QLatin1Char('/')
                                           + QString(std::clamp<qsizetype>(room, 40, 150), QLatin1Char('l'))
                                           + QStringLiteral("/gone.fbx"));
        auto* file = new GraphicsModelFile(project.data());
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
        // The file was never created, so the load must fail; the attempt is what gives the panel
        // its error text, which setting the name alone does not.
        ASSERT_FALSE(file->load(path));
        project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
        select({file});
        const auto* text = view.errorBox()->findChild<GWrappingTextView*>(QStringLiteral("text"));
        ASSERT_NE(text, nullptr);
        // The panel gets its final height only when the layout has run. The wait ends once the
        // text is as high as its wrapped lines need at the width it was given.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return text->isVisible() && text->height() >= text->heightForWidth(text->width()); }));
        // Its raw text: toPlainText() would show a no-break space as a space.
        const QString shown = text->document()->toRawText();
        // The colon right after the path shows that the path is complete and not cut short.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to load ") + hostile.shownPath(path) + QLatin1Char(':')))
            << shown.toStdString();
        EXPECT_EQ(vxtest::misnamedLine(shown, temp.path() + QLatin1Char('/') + hostile.name(), hostile), QString());
        // The viewport must be at least as high as the laid out document, or lines at the end
        // would be hidden.
        EXPECT_GE(text->viewport()->height(), int(text->document()->size().height())) << "the whole text shows";
        EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
        // Wrapping alone is not enough: the panel itself must not reach past the right edge of the
        // view either.
        EXPECT_LE(view.errorBox()->geometry().right(), view.viewport()->width());
    }
}
