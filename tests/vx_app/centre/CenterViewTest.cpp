// The centre pane: its title and pages by selection, the start screen with the recent projects, and
// files dropped on its parts.
#include "CentreTestSupport.h"
#include "SeenText.h"

#include "app/centre/CenterView.h"
#include "app/centre/InputTexturesView.h"
#include "app/centre/StartupScreen.h"
#include "app/controller/ItemSelectionModel.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/widgets/containers/ElidedLabel.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace vx;

using namespace centretest;

namespace {

// Members are built in the order they stand and destroyed in reverse. The pane is given the
// selection's address, so it has to be declared after the selection and is gone before it.
class CenterViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The selection and the pane are told of the project separately; both must get the same
        // one, or the pane would be asked to show items of a project it does not have.
        selection.setProject(project.data());
        centre.setProject(project);
        centre.resize(900, 700);
        centre.show();
    }

    QString title() const { return centre.titleLabel()->text(); }
    QWidget* page() const { return centre.pages()->currentWidget(); }

    StylesFilled styles;
    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    ItemSelectionModel selection;
    CenterView centre{nullptr, &selection};
};

TEST_F(CenterViewTest, TheStartScreenGivesWayToTheCardsAndThenToTheEmptyPage)
{
    // The project has no model yet, and nothing is selected.
    EXPECT_EQ(title(), QStringLiteral("Textures"));
    EXPECT_EQ(page(), centre.startupScreen());

    GraphicsModelFile* file = vxtest::addModel(
        *project, vxtest::fixturePath(QStringLiteral("blender_multi_material/blender_multi_material.fbx")));
    ASSERT_TRUE(file);
    selection.setSelectedProperties({file->scene()->allMaterials().first()});
    EXPECT_EQ(title(), QStringLiteral("Textures of material 'Mat_PNG'"));
    EXPECT_EQ(page(), centre.texturesView());

    // A model is named by its file without folder and ending: blender_multi_material.fbx gives
    // 'blender_multi_material'.
    selection.setSelectedProperties({file});
    EXPECT_EQ(title(), QStringLiteral("Textures of model 'blender_multi_material'"));

    // Nothing is selected, as at the beginning, but the project holds a model now: that leads to
    // the empty page and not back to the start screen.
    selection.setSelectedProperties({});
    EXPECT_EQ(title(), QStringLiteral("Textures"));
    EXPECT_EQ(page(), centre.emptyPage());
}

TEST_F(CenterViewTest, FilesDroppedOnTheTitleOrTheStartScreenAreReported)
{
    const QString fbx = vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    QSignalSpy dropped(&centre, &CenterView::filesDropped);
    // The casts give both entries the one type that the braced list of the loop needs.
    for (QWidget* target :
         {static_cast<QWidget*>(centre.titleLabel()), static_cast<QWidget*>(centre.startupScreen())}) {
        ASSERT_TRUE(dragAndDrop(target, {fbx}));
        // QSignalSpy::wait() counts only a signal that comes while it waits. The report is thus
        // expected from the event loop after the drop has returned, not during it.
        ASSERT_TRUE(dropped.wait());
        // Taking the entry out leaves the spy empty for the next target.
        EXPECT_EQ(dropped.takeFirst().constFirst().toStringList(), QStringList{fbx});
    }
}

TEST_F(CenterViewTest, FilesTheCardsDoNotTakeAreReportedByThePane)
{
    const QString image = vxtest::fixturePath(QStringLiteral("blender_shared_material/textures/shared_wood.png"));
    const QString fbx = vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx"));
    QSignalSpy dropped(&centre, &CenterView::filesDropped);

    // A model file that did not load: the cards show no material, so they refuse even images.
    auto* broken = new GraphicsModelFile(project.data());
    // Only the name is set and load() is not called, so the file has no materials to offer.
    broken->filenameProp()->setValueWithoutUndoAndAnnounceChange(QStringLiteral("/nowhere/car.fbx"));
    project->graphicsModelFilesProp()->add(broken, QString());
    selection.setSelectedProperties({broken});
    // A selected model brings up the cards page even when it has no cards to show.
    ASSERT_EQ(page(), centre.texturesView());
    ASSERT_TRUE(dragAndDrop(centre.texturesView()->widget(), {image}));
    ASSERT_TRUE(dropped.wait());
    EXPECT_EQ(dropped.takeFirst().constFirst().toStringList(), QStringList{image});

    // With a material shown the cards take the drop and hand the model file on.
    GraphicsModelFile* file = vxtest::addModel(*project, fbx);
    ASSERT_TRUE(file);
    selection.setSelectedProperties({file});
    ASSERT_TRUE(dragAndDrop(centre.texturesView()->widget(), {fbx}));
    ASSERT_TRUE(dropped.wait());
    EXPECT_EQ(dropped.takeFirst().constFirst().toStringList(), QStringList{fbx});
}

TEST(StartupScreenTest, RecentProjectsAreLinksThatOpenThem)
{
    initStyles();
    QTemporaryDir folder;
    QStringList projects;
    for (const QString& name :
         {QStringLiteral("newest.vx3d"), QStringLiteral("middle.vx3d"), QStringLiteral("oldest.vx3d")}) {
        // Opening for writing creates an empty file. The files have to exist, since a recent path
        // that is not on disk gets no link, as the next test shows.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        projects.append(folder.filePath(name));
    }
    GRecentFileProvider recentFiles;
    recentFiles.updateRecentFileActions(projects);

    StartupScreen screen(nullptr, &recentFiles);
    screen.resize(800, 600);
    screen.show();
    const QList<QLabel*> labels = screen.findChildren<QLabel*>();
    // The heading and one label for each of the three projects; labels[i + 1] therefore belongs to
    // projects[i].
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(vxtest::seenText(labels[0]), QStringLiteral("Open recent project:"));
    for (int i = 0; i < 3; ++i) {
        // A path too long for the screen is cut among its folders.
        const QString seen = vxtest::seenText(labels[i + 1]).trimmed();
        EXPECT_TRUE(vxtest::isWholeOrCut(seen, projects[i])) << seen.toStdString();
        EXPECT_TRUE(labels[i + 1]->text().contains(QStringLiteral("<a href=")));
    }

    QSignalSpy opened(&recentFiles, &GRecentFileProvider::loadFile);
    // labels[2] is the link of projects[1]. The click lands 3 pixels from the left edge, where the
    // link text begins, as a click beside the text would open nothing.
    QTest::mouseClick(labels[2], Qt::LeftButton, Qt::NoModifier, QPoint(3, labels[2]->height() / 2));
    // No waiting here: the click is delivered within mouseClick(), and the signal has to come from
    // it directly.
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.first().first().toString(), projects[1]);
}

TEST(StartupScreenTest, WithoutRecentProjectsThePageIsBlank)
{
    GRecentFileProvider recentFiles;
    // The only path in the list does not exist, so neither a link nor the heading above the links
    // may be made.
    recentFiles.updateRecentFileActions({QStringLiteral("/nowhere/gone.vx3d")});
    StartupScreen screen(nullptr, &recentFiles);
    EXPECT_TRUE(screen.findChildren<QLabel*>().isEmpty());
    // Outside the program's application object there is no list to read.
    StartupScreen plain(nullptr);
    EXPECT_TRUE(plain.findChildren<QLabel*>().isEmpty());
}

} // namespace
