// The program as a user drives it: models added through "Add model" and by a drop, the tree and the
// texture cards, PNG picked, "Run packer" into a fresh folder, the run's summary and report, every
// written atlas and saved model read back, the project saved, closed and opened again from the start
// screen; a damaged model added; a run with a texture gone; a run into a folder that cannot be made; a
// run the user tries to stop with Escape and a modified window closed with Cancel.
#include "TestSupport.h"
#include "UserFlows.h"

#include "../sidebars/SidebarTestSupport.h"
#include "app/centre/StartupScreen.h"
#include "app/window/MainWindow.h"
#include "app/window/RunSummary.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusMessage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace vx;

using sidebartest::filesBelow;
using sidebartest::ProgressRecorder;
using sidebartest::ShownProgress;

namespace {

// The largest atlas side the output side bar offers unless changed.
constexpr int kMaxTextureSize = 2048;

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

QStringList texts(const QList<ShownProgress>& shown)
{
    QStringList list;
    for (const ShownProgress& p : shown)
        list.append(p.text);
    return list;
}

// Every atlas the run wrote: a power of two on each side and within the maximum.
void checkAtlases(const QString& out)
{
    const QStringList atlases = filesBelow(out + QStringLiteral("/textures"));
    ASSERT_FALSE(atlases.isEmpty());
    for (const QString& name : atlases) {
        EXPECT_TRUE(name.endsWith(QStringLiteral(".png"))) << name.toStdString();
        const QSize size = QImageReader(out + QStringLiteral("/textures/") + name).size();
        EXPECT_TRUE(isPowerOfTwo(size.width()) && isPowerOfTwo(size.height())) << name.toStdString();
        EXPECT_LE(std::max(size.width(), size.height()), kMaxTextureSize) << name.toStdString();
    }
}

// A saved model read back through our FBX layer: its textures lie under textures/ of the output folder
// and its UVs, now pointing into atlases, lie inside the unit square.
void checkSavedModel(const QString& saved, const QString& out)
{
    Project project;
    GraphicsModelFile file(&project);
    ASSERT_TRUE(file.load(saved)) << saved.toStdString();
    const QString textures = QDir(out).absoluteFilePath(QStringLiteral("textures")) + QLatin1Char('/');
    ASSERT_FALSE(file.scene()->allTextures().isEmpty());
    for (Texture* texture : file.scene()->allTextures()) {
        const QString name = texture->fileName(false);
        EXPECT_TRUE(name.startsWith(textures)) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    }
    int points = 0;
    for (Mesh* mesh : file.scene()->meshes()) {
        for (PolygonList* list : mesh->polygonLists()) {
            for (const QPolygonF& polygon : list->polygons()) {
                for (const QPointF& uv : polygon) {
                    ++points;
                    EXPECT_TRUE(uv.x() >= -1e-6 && uv.x() <= 1 + 1e-6 && uv.y() >= -1e-6 && uv.y() <= 1 + 1e-6)
                        << saved.toStdString() << " " << uv.x() << "," << uv.y();
                }
            }
        }
    }
    EXPECT_GT(points, 0) << saved.toStdString();
}

// The push button of a widget with that object name.
QPushButton* buttonNamed(QWidget* within, const QString& objectName)
{
    return within ? within->findChild<QPushButton*>(objectName) : nullptr;
}

// Types the output folder into the side bar's folder field, as the user may instead of choosing one.
void typeOutputFolder(MainWindow* window, const QString& path)
{
    auto* edit = window->findChild<GAbstractFilePathEdit*>(QStringLiteral("PropertyFilenameEdit(output_directory)"));
    ASSERT_NE(edit, nullptr);
    QLineEdit* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setFocus(Qt::MouseFocusReason);
    line->selectAll();
    QTest::keyClicks(line, path);
    QTest::keyClick(line, Qt::Key_Return);
    // Leaving the field takes the text too.
    window->findChild<QTreeView*>()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(window->project()->outputSettings()->outputDirectory(), path);
}

// Clicks the link of the start screen that names the file.
bool clickRecentLink(MainWindow* window, const QString& projectFile)
{
    auto* start = window->findChild<StartupScreen*>();
    if (!start || !start->isVisible())
        return false;
    for (QLabel* link : start->findChildren<QLabel*>()) {
        if (!link->text().contains(projectFile))
            continue;
        // Over the start of the link's text, where the press and the release both find it.
        const QPoint at(link->contentsRect().left() + 4, link->contentsRect().center().y());
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    return false;
}

class AppEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = e2e::newProjectWindow();
        ASSERT_NE(window, nullptr);
        const QString missing = e2e::missingPanes(window);
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
    }

    void TearDown() override
    {
        // A window left modified by a failed step is discarded, not saved.
        if (window) {
            vxtest::ModalScript script;
            script.then(vxtest::clickMessageBox(QMessageBox::Discard));
            window->close();
        }
    }

    QPointer<MainWindow> window;
    QTemporaryDir folder;
};

} // namespace

TEST_F(AppEndToEnd, AddPackSaveCloseAndReopenFromTheStartScreen)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString multi = vxtest::fixtureModel(QStringLiteral("blender_multi_material"));
    e2e::screenshot(window, QStringLiteral("empty"));
    EXPECT_EQ(e2e::textureCards(window), 0);

    e2e::addModelThroughDialog(window, cube);
    ASSERT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("blender_cube_png.fbx")});
    EXPECT_FALSE(e2e::treeRows(window, QStringLiteral("blender_cube_png.fbx")).isEmpty());
    ASSERT_TRUE(e2e::dropOnModelTree(window, {multi}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e2e::treeRows(window).size() == 2; }));
    EXPECT_EQ(e2e::treeRows(window),
              (QStringList{QStringLiteral("blender_cube_png.fbx"), QStringLiteral("blender_multi_material.fbx")}));
    // The model just dropped is the selected one; its texture cards show.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e2e::textureCards(window) > 0; }));
    EXPECT_TRUE(window->isModified());

    const QString format = QStringLiteral("PropertyEnumEdit(image_format)");
    e2e::typeIntoCombo(window, format, Qt::Key_J);
    EXPECT_EQ(e2e::comboText(window, format), QStringLiteral("JPEG"));
    e2e::typeIntoCombo(window, format, Qt::Key_Up);
    EXPECT_EQ(e2e::comboText(window, format), QStringLiteral("PNG"));
    e2e::screenshot(window, QStringLiteral("models"));

    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ProgressRecorder recorder;
    bool tookPicture = false;
    const int answered = e2e::runPacker(window, out, {[&](QWidget* dialog) {
                                            ASSERT_NE(qobject_cast<PackerDialog*>(dialog), nullptr);
                                            if (qEnvironmentVariableIsEmpty("VX_E2E_SCREENSHOTS"))
                                                return;
                                            // The picture of a run is taken while a shape is being packed.
                                            QObject::connect(
                                                static_cast<PackerDialog*>(dialog), &PackerDialog::progress, dialog,
                                                [&, dialog](int, const QString& text) {
                                                    // The dialog closes inside runPacker, before the captured
                                                    // locals go out of scope.
                                                    if (tookPicture // clazy:exclude=lambda-in-connect
                                                        || !text.startsWith(QStringLiteral("Packing shape")))
                                                        return;
                                                    tookPicture = true;
                                                    // At once: a wait would let the run end and the dialog close.
                                                    dialog->repaint();
                                                    e2e::screenshot(window, QStringLiteral("running"), true);
                                                },
                                                Qt::QueuedConnection);
                                        }});
    EXPECT_EQ(answered, 2);

    // The texts of the run, in order, from the first to "Done!".
    const QStringList shown = texts(recorder.shown);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringLiteral("Collecting polygon data..."));
    EXPECT_EQ(shown.last(), QStringLiteral("Done!"));
    EXPECT_FALSE(shown.filter(QStringLiteral("Packing shape ")).isEmpty())
        << shown.join(QLatin1Char('|')).toStdString();
    for (const QString& phase : {QStringLiteral("Loading 3D model files..."), QStringLiteral("Exporting textures...")})
        EXPECT_TRUE(shown.contains(phase)) << phase.toStdString();
    EXPECT_EQ(recorder.shown.last().value, 100);

    // The window says what the run did, in its status bar, without a box to close.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisible());
    const QRegularExpression headline(
        QStringLiteral("^Wrote \\d+ atlas(es)? and 2 models to %1; pack ratio \\d\\.\\d{3}\\.")
            .arg(QRegularExpression::escape(out)));
    // The pattern holds this run's output folder: it cannot be made once.
    const bool matches = headline.match(summary->headline()).hasMatch(); // clazy:exclude=use-static-qregularexpression
    EXPECT_TRUE(matches) << summary->headline().toStdString();
    e2e::screenshot(window, QStringLiteral("finished"));

    // "Show in File Manager" shows the output folder.
    QList<QDBusMessage> shownItems;
    DesktopInteraction::setShowItemsCall([&](const QDBusMessage& message) {
        shownItems.append(message);
        return true;
    });
    QPushButton* showFolder = buttonNamed(summary, QStringLiteral("showOutputFolder"));
    ASSERT_NE(showFolder, nullptr);
    EXPECT_EQ(showFolder->text(), QStringLiteral("Show in File Manager"));
    QTest::mouseClick(showFolder, Qt::LeftButton);
    DesktopInteraction::setShowItemsCall({});
    ASSERT_EQ(shownItems.size(), 1);
    EXPECT_EQ(shownItems.first().arguments().first().toStringList(),
              QStringList{QUrl::fromLocalFile(out).toString(QUrl::FullyEncoded)});

    // The report holds what the packing program prints, and leaves the window usable.
    QPushButton* showReport = buttonNamed(summary, QStringLiteral("showRunReport"));
    ASSERT_NE(showReport, nullptr);
    QTest::mouseClick(showReport, Qt::LeftButton);
    RunReportDialog* report = summary->reportDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QString reportText = report->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(reportText.startsWith(QStringLiteral("sheets: 1 ("))) << reportText.toStdString();
    for (const QString& part :
         {QStringLiteral("\npack ratio: "), QStringLiteral("\noutputs in ") + out + QStringLiteral(" ("),
          QStringLiteral("\n  blender_cube_png.fbx\n"), QStringLiteral("\natlas area ")})
        EXPECT_TRUE(reportText.contains(part)) << part.toStdString() << "\n" << reportText.toStdString();
    e2e::screenshot(window, QStringLiteral("report"));
    report->close();

    // What was written: the atlases and each model pointing at them.
    checkAtlases(out);
    const QStringList written = filesBelow(out).filter(QRegularExpression(QStringLiteral("^[^/]+\\.fbx$")));
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("blender_cube_png.fbx"), QStringLiteral("blender_multi_material.fbx")}));
    for (const QString& saved : written)
        checkSavedModel(out + QLatin1Char('/') + saved, out);

    // File > Save project, a name typed into the dialog; then File > Close.
    const QString project = folder.filePath(QStringLiteral("two models.vx3d"));
    {
        vxtest::ModalScript script;
        script.then(vxtest::typeIntoFileDialog(project));
        window->saveAction()->trigger();
        EXPECT_EQ(script.answered(), 1);
    }
    ASSERT_TRUE(QFileInfo::exists(project));
    EXPECT_FALSE(window->isModified());
    window->closeAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));

    // A new window's start screen lists the project; a click opens it as it was saved.
    window = e2e::newProjectWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(clickRecentLink(window, project));
    MainWindow* reopened = e2e::windowShowing(project);
    ASSERT_NE(reopened, nullptr);
    if (reopened != window.data())
        window->close();
    window = reopened;
    EXPECT_EQ(e2e::treeRows(window),
              (QStringList{QStringLiteral("blender_cube_png.fbx"), QStringLiteral("blender_multi_material.fbx")}));
    EXPECT_EQ(e2e::comboText(window, format), QStringLiteral("PNG"));
    EXPECT_FALSE(window->isModified());
}

TEST_F(AppEndToEnd, MissingTextureFailsTheRunWithTheJobsTextAndWritesNoModel)
{
    const QString models = folder.filePath(QStringLiteral("models"));
    sidebartest::copyFixtureFolder(QStringLiteral("blender_cube_png"), models);
    // Named apart from the original: Qt's own file dialog, opened where the last model came from, would
    // also pick the file of the typed name there.
    const QString cube = models + QStringLiteral("/cube without texture.fbx");
    ASSERT_TRUE(QFile::rename(models + QStringLiteral("/blender_cube_png.fbx"), cube));
    e2e::addModelThroughDialog(window, cube);
    ASSERT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("cube without texture.fbx")});
    const QString texture = models + QStringLiteral("/textures/cube_basecolor.png");
    ASSERT_TRUE(QFile::remove(texture));

    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ProgressRecorder recorder;
    // The job fails at once: the progress dialog may be gone before it is seen, and the box is next.
    vxtest::SeenMessageBox seen;
    const auto failureBox = vxtest::clickMessageBox(QMessageBox::Ok, &seen);
    const int answered = e2e::runPacker(window, out,
                                        {[&](QWidget* dialog) {
                                             if (!qobject_cast<PackerDialog*>(dialog))
                                                 failureBox(dialog);
                                         },
                                         failureBox});
    EXPECT_GE(answered, 2);
    EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    EXPECT_TRUE(seen.informativeText.startsWith(QStringLiteral("Failed to load texture file: ")))
        << seen.informativeText.toStdString();
    EXPECT_TRUE(seen.informativeText.contains(QStringLiteral("cube_basecolor.png")))
        << seen.informativeText.toStdString();
    EXPECT_FALSE(texts(recorder.shown).contains(QStringLiteral("Done!")));
    const QStringList written = filesBelow(out);
    EXPECT_TRUE(written.filter(QRegularExpression(QStringLiteral("\\.fbx$"))).isEmpty())
        << written.join(QLatin1Char(' ')).toStdString();
}

// A file that only claims to be a model, and one cut short: the box names each with its cause.
TEST_F(AppEndToEnd, ADamagedModelIsNamedWithItsCause)
{
    QFile original(vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QString cut = folder.filePath(QStringLiteral("cut short.fbx"));
    QFile damaged(cut);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(original.read(2000));
    damaged.close();

    QAction* add = e2e::menuCommand(window, QStringLiteral("Add &model..."));
    ASSERT_NE(add, nullptr);
    vxtest::SeenMessageBox seen;
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(cut)).then(vxtest::clickMessageBox(QMessageBox::Ok, &seen));
    // The file is read on a worker thread; the box comes when the window has it back.
    QSignalSpy added(window, &MainWindow::modelsAdded);
    add->trigger();
    EXPECT_TRUE(!added.isEmpty() || added.wait(30000));
    EXPECT_EQ(script.answered(), 2);
    EXPECT_EQ(seen.text, QStringLiteral("Some files could not be added."));
    EXPECT_TRUE(seen.informativeText.startsWith(QStringLiteral("Failed to add following files:\n\n") + cut
                                                + QStringLiteral("\n    record at offset ")))
        << seen.informativeText.toStdString();
    EXPECT_TRUE(e2e::treeRows(window).isEmpty());
}

// The output folder cannot be made (a file is where its parent should be): the box says why and where.
TEST_F(AppEndToEnd, AnOutputFolderThatCannotBeMadeIsNamedWithTheReason)
{
    ASSERT_TRUE(e2e::dropOnModelTree(window, {vxtest::fixtureModel(QStringLiteral("blender_cube_png"))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e2e::treeRows(window).size() == 1; }));
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString out = blocker + QStringLiteral("/out");
    typeOutputFolder(window, out);

    vxtest::SeenMessageBox seen;
    const auto failureBox = vxtest::clickMessageBox(QMessageBox::Ok, &seen);
    const int answered = e2e::runPacker(window, QString(),
                                        {[&](QWidget* dialog) {
                                             if (!qobject_cast<PackerDialog*>(dialog))
                                                 failureBox(dialog);
                                         },
                                         failureBox});
    EXPECT_GE(answered, 1);
    EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    EXPECT_TRUE(seen.informativeText.contains(blocker)) << seen.informativeText.toStdString();
    EXPECT_FALSE(seen.informativeText.contains(QStringLiteral("staging"))) << seen.informativeText.toStdString();
    EXPECT_EQ(window->statusBar()->findChild<RunSummary*>(), nullptr) << "a failed run has no summary";
    EXPECT_TRUE(seen.informativeText.contains(QStringLiteral("Not a directory"))) << seen.informativeText.toStdString();
}

TEST_F(AppEndToEnd, EscapeDoesNotStopARunAndCancelKeepsAModifiedWindowOpen)
{
    const QString barbarian = vxtest::fixturePath(
        QStringLiteral("ufbx_blender_293_barbarian_7400_binary/blender_293_barbarian_7400_binary.fbx"));
    ASSERT_TRUE(e2e::dropOnModelTree(window, {barbarian}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return e2e::treeRows(window).size() == 1; }));

    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ProgressRecorder recorder;
    bool wasRunning = false;
    bool stayedOpen = false;
    const int answered = e2e::runPacker(window, out, {[&](QWidget* widget) {
                                            auto* dialog = qobject_cast<PackerDialog*>(widget);
                                            ASSERT_NE(dialog, nullptr);
                                            wasRunning = dialog->isRunning();
                                            QTest::keyClick(dialog, Qt::Key_Escape);
                                            stayedOpen = dialog->isVisible() || !dialog->isRunning();
                                        }});
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(wasRunning);
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(recorder.shown.isEmpty());
    EXPECT_EQ(recorder.shown.last().text, QStringLiteral("Done!"));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/blender_293_barbarian_7400_binary.fbx")));

    // Closing asks whether to save the changes; Cancel keeps the window and its changes.
    ASSERT_TRUE(window->isModified());
    vxtest::SeenMessageBox seen;
    {
        vxtest::ModalScript script;
        script.then(vxtest::clickMessageBox(QMessageBox::Cancel, &seen));
        window->closeAction()->trigger();
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(seen.buttons.size(), 3) << seen.buttons.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("blender_293_barbarian_7400_binary.fbx")});
}
