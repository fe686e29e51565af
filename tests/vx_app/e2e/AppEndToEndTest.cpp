// The program as a user drives it: models added through "Add model" and by a drop, the tree and the
// texture cards, PNG picked, "Run packer" into a fresh folder, the run's summary and report, every
// written atlas and saved model read back, the project saved, closed and opened again from the start
// screen; a damaged model added; a run with a texture gone; a run into a folder that cannot be made; a
// run the user tries to stop with Escape and a modified window closed with Cancel; a texture saved anew
// between adding its model and a run; the window closed, or the program quit, during a run; a typed
// relative or home folder, run into twice; a project opened with a model gone, run.
#include "SeenText.h"
#include "TestSupport.h"
#include "UserFlows.h"
#include "WindowQuit.h"
#include "WindowSystemClose.h"

#include "../ReadGate.h"
#include "../RunHold.h"
#include "../sidebars/SidebarTestSupport.h"
#include "app/centre/StartupScreen.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/sidebars/OutputSidebar.h"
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
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/core/UsageEvents.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include <QApplication>
#include <QAtomicInt>
#include <QDBusMessage>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

using namespace vx;

using sidebartest::copyFixtureFolder;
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

// A copy of the cube model and its texture in `models`, under a name apart from the original: Qt's own
// file dialog, opened where the last model came from, would also pick the file of the typed name there.
QString copiedCube(const QString& models, const QString& name)
{
    sidebartest::copyFixtureFolder(QStringLiteral("blender_cube_png"), models);
    const QString cube = models + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::rename(models + QStringLiteral("/blender_cube_png.fbx"), cube));
    return cube;
}

// The step for the run's progress dialog where the flow only checks that it showed.
void isProgressDialog(QWidget* dialog)
{
    EXPECT_NE(qobject_cast<PackerDialog*>(dialog), nullptr) << dialog->metaObject()->className();
}

// The push button of a widget with that object name.
QPushButton* buttonNamed(QWidget* within, const QString& objectName)
{
    return within ? within->findChild<QPushButton*>(objectName) : nullptr;
}

// Types the output folder into the side bar's folder field, as the user may instead of choosing one;
// the project then holds the folder stored (the path itself unless told otherwise).
void typeOutputFolder(MainWindow* window, const QString& path, const QString& stored = QString())
{
    auto* edit = window->findChild<GAbstractFilePathEdit*>(QStringLiteral("PropertyFilenameEdit(output_directory)"));
    ASSERT_NE(edit, nullptr);
    QLineEdit* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    vxtest::pasteOver(line, path);
    QTest::keyClick(line, Qt::Key_Return);
    // Leaving the field takes the text too.
    window->findChild<QTreeView*>()->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(window->project()->outputSettings()->outputDirectory(), stored.isEmpty() ? path : stored);
}

// Every path a saved model names, FileName and RelativeFilename alike, leads from the model's own
// folder to a file in the output folder's textures folder.
void checkTexturePathsResolve(const QString& saved, const QString& out)
{
    QTemporaryDir media;
    const fbxscene::ImportResult read = fbxscene::importScene(saved, media.path());
    ASSERT_TRUE(read.scene) << saved.toStdString() << ": " << read.error.toStdString();
    ASSERT_FALSE(read.scene->fileTextures().isEmpty()) << saved.toStdString();
    const QDir modelFolder = QFileInfo(saved).absoluteDir();
    const QString textures = QDir(out).absoluteFilePath(QStringLiteral("textures")) + QLatin1Char('/');
    for (const fbxscene::FileTexture* texture : read.scene->fileTextures()) {
        for (const QString& named : {texture->storedFileName(), texture->relativeFileName()}) {
            const QString found = QDir::cleanPath(modelFolder.absoluteFilePath(named));
            EXPECT_TRUE(found.startsWith(textures) && QFileInfo(found).isFile())
                << saved.toStdString() << " names " << named.toStdString();
        }
    }
}

// Clicks the link of the start screen that names the file.
bool clickRecentLink(MainWindow* window, const QString& projectFile)
{
    auto* start = window->findChild<StartupScreen*>();
    if (!start || !start->isVisible())
        return false;
    for (QLabel* link : start->findChildren<QLabel*>()) {
        // A long path is cut on the link; its tool tip names it whole.
        if (!vxtest::seenToolTip(link->toolTip()).contains(projectFile))
            continue;
        // Over the start of the link's text, where the press and the release both find it.
        const QPoint at(link->contentsRect().left() + 4, link->contentsRect().center().y());
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    return false;
}

// File > Close on a saved window; then a new window's start screen, which lists the project, opens it
// with a click. The window becomes the one showing the project, or null when that failed.
void closeAndReopenFromTheStartScreen(QPointer<MainWindow>& window, const QString& project)
{
    window->closeAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
    window = e2e::newProjectWindow();
    ASSERT_NE(window, nullptr);
    const bool clicked = clickRecentLink(window, project);
    MainWindow* reopened = clicked ? e2e::windowShowing(project) : nullptr;
    if (reopened != window.data())
        window->close();
    window = reopened;
    ASSERT_TRUE(clicked);
    ASSERT_NE(reopened, nullptr);
}

// A project file `name` beside a copy of the cube, models/cube.fbx, that names the cube, then the model
// paths `moreModels` and the output folder `outputDirectory` (each as its XML text), opened through File >
// Open project...; `steps` answer the boxes the open shows. The window becomes the one showing it.
void openCubeProject(QPointer<MainWindow>& window, const QTemporaryDir& folder, const QString& name,
                     const QList<QByteArray>& moreModels, const QByteArray& outputDirectory,
                     const QList<vxtest::ModalScript::Step>& steps = {})
{
    // The project names the models by their paths from the project's folder.
    copiedCube(folder.filePath(QStringLiteral("models")), QStringLiteral("cube.fbx"));
    const QString project = folder.filePath(name);
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray models = "<model_file><filename>models/cube.fbx</filename></model_file>\n";
    for (const QByteArray& model : moreModels)
        models += "<model_file><filename>" + model + "</filename></model_file>\n";
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vellumix3d_project version=\"1.0\" "
               "vx3d_version=\"1.1.0\">\n<model_files>\n"
               + models + "</model_files>\n<output_settings><output_directory>" + outputDirectory
               + "</output_directory></output_settings>\n</vellumix3d_project>\n");
    file.close();
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(project));
    for (const vxtest::ModalScript::Step& step : steps)
        script.then(step);
    e2e::menuCommand(window, QStringLiteral("&Open project..."))->trigger();
    MainWindow* opened = e2e::windowShowing(project);
    ASSERT_NE(opened, nullptr);
    if (opened != window.data())
        window->close();
    window = opened;
    // The boxes about its models come once they are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.answered() == script.steps(); }));
}

using apptest::RunHold;

// What the window showed after the user's try to close during a held run.
struct TriedToClose
{
    int answered = 0;
    QString said; // the status bar's message
    bool barShown = false;
    bool runWentOn = false;
};

// Runs the packer from the window into out, doing `act` while the run is held at its start.
TriedToClose closeDuringRun(MainWindow* window, const QString& out,
                            const std::function<void(MainWindow*, PackerDialog*)>& act)
{
    TriedToClose tried;
    RunHold hold;
    tried.answered = e2e::runPacker(window, out, {[&](QWidget* widget) {
                                        auto* dialog = qobject_cast<PackerDialog*>(widget);
                                        ASSERT_NE(dialog, nullptr);
                                        ASSERT_TRUE(hold.waitForRun());
                                        act(window, dialog);
                                        QCoreApplication::processEvents();
                                        tried.said = window->statusBar()->currentMessage();
                                        tried.barShown = window->statusBar()->isVisible();
                                        tried.runWentOn = dialog->isVisible() && dialog->isRunning();
                                        hold.letGoOn();
                                    }});
    return tried;
}

// The window manager's close request for the window as X11 delivers it; Qt itself drops it while a
// dialog blocks the window.
void clickCloseButtonOnX11(MainWindow* window)
{
    EXPECT_TRUE(vxtest::filterWmDeleteWindow(window)) << "Qt no longer sees it";
}

const QString kCannotStop = QStringLiteral("The packing run cannot be stopped from the window; ");

// How the user closes a window in the flows of two windows.
enum class CloseBy
{
    Key,
    Quit,
    WindowSystem
};

// Closes the window as the user does: Ctrl+W or Ctrl+Q pressed in it, or the window system's close.
void closeAsTheUser(MainWindow* window, CloseBy by)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWindow* handle = window->windowHandle();
    if (by == CloseBy::WindowSystem) {
        QWindowSystemInterface::handleCloseEvent(handle);
        return;
    }
    const int key = by == CloseBy::Key ? Qt::Key_W : Qt::Key_Q;
    QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, key, Qt::ControlModifier);
    QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, key, Qt::ControlModifier);
}

// A new project window with the cube added and the output folder typed: unsaved work, ready to run.
MainWindow* windowReadyToRun(const QString& out)
{
    MainWindow* window = e2e::newProjectWindow();
    if (!window)
        return nullptr;
    e2e::addModelThroughDialog(window, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    typeOutputFolder(window, out);
    return window;
}

// Hears the end of the window's runs as the window does: from its output side bar.
class RunEnd
{
public:
    explicit RunEnd(MainWindow* window)
    {
        auto* bar = window->findChild<OutputSidebar*>();
        mFinished = QObject::connect(bar, &OutputSidebar::runFinished, bar, [this] { finished = true; });
        mFailed = QObject::connect(bar, &OutputSidebar::runFailed, bar, [this] { failed = true; });
    }
    ~RunEnd()
    {
        QObject::disconnect(mFinished);
        QObject::disconnect(mFailed);
    }
    RunEnd(const RunEnd&) = delete;
    RunEnd& operator=(const RunEnd&) = delete;

    bool finished = false;
    bool failed = false;

private:
    QMetaObject::Connection mFinished;
    QMetaObject::Connection mFailed;
};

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
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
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
        vxtest::saveAndWait(window, window->saveAction());
        EXPECT_EQ(script.answered(), 1);
    }
    ASSERT_TRUE(QFileInfo::exists(project));
    EXPECT_FALSE(window->isModified());
    closeAndReopenFromTheStartScreen(window, project);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(e2e::treeRows(window),
              (QStringList{QStringLiteral("blender_cube_png.fbx"), QStringLiteral("blender_multi_material.fbx")}));
    EXPECT_EQ(e2e::comboText(window, format), QStringLiteral("PNG"));
    EXPECT_FALSE(window->isModified());
}

// Regression: a typed relative folder was written below the program's current folder (the home
// folder) while the saved project found it below the project's; its models named their atlases by
// paths that led nowhere, its record kept those paths, so the same run again left the first run's
// atlases behind; and "~/x" made a folder named "~".
TEST_F(AppEndToEnd, ATypedRelativeOrHomeFolderIsWhereTheRunWritesAndItsModelsFindTheirAtlases)
{
    const QString home = QDir::homePath();
    const QString data = folder.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const struct
    {
        const char* typed;
        bool saved; // the project is saved in data/ before the folder is typed
        QString out;
    } cases[] = {
        {"rel_out", false, home + QStringLiteral("/rel_out")},
        {"rel_out", true, data + QStringLiteral("/rel_out")},
        {"~/x", true, home + QStringLiteral("/x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.saved ? " in a saved project" : " in an untitled project"));
        if (!window) {
            window = e2e::newProjectWindow();
            ASSERT_NE(window, nullptr);
        }
        e2e::addModelThroughDialog(window, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
        const QString project = data + QStringLiteral("/p.vx3d");
        if (c.saved) {
            vxtest::ModalScript script;
            script.then(vxtest::typeIntoFileDialog(project));
            vxtest::saveAndWait(window, window->saveAction());
            ASSERT_EQ(script.answered(), 1);
        }
        typeOutputFolder(window, QString::fromUtf8(c.typed), c.out);

        QStringList firstRun;
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(e2e::runPacker(window, QString(), {[](QWidget*) {}}), 1);
            auto* summary = window->statusBar()->findChild<RunSummary*>();
            ASSERT_NE(summary, nullptr);
            EXPECT_TRUE(summary->headline().contains(QStringLiteral(" to %1; ").arg(c.out)))
                << summary->headline().toStdString();
            const QStringList written = filesBelow(c.out);
            ASSERT_TRUE(written.contains(QStringLiteral("blender_cube_png.fbx")))
                << written.join(QLatin1Char(' ')).toStdString();
            checkTexturePathsResolve(c.out + QStringLiteral("/blender_cube_png.fbx"), c.out);
            if (run == 0)
                firstRun = written;
            else
                EXPECT_EQ(written, firstRun) << "the same run again replaces its own outputs";
        }
        EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/~"))) << "a folder named ~";

        // The saved project, opened again, names the folder the run wrote.
        if (c.saved) {
            vxtest::saveAndWait(window, window->saveAction());
            ASSERT_FALSE(window->isModified());
            closeAndReopenFromTheStartScreen(window, project);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->project()->outputSettings()->outputDirectory(), c.out);
        }
        vxtest::ModalScript script;
        script.then(vxtest::clickMessageBox(QMessageBox::Discard));
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
        QFile::remove(project);
    }
}

TEST_F(AppEndToEnd, MissingTextureFailsTheRunWithTheJobsTextAndWritesNoModel)
{
    const QString models = folder.filePath(QStringLiteral("models"));
    const QString cube = copiedCube(models, QStringLiteral("cube without texture.fbx"));
    e2e::addModelThroughDialog(window, cube);
    ASSERT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("cube without texture.fbx")});
    const QString texture = models + QStringLiteral("/textures/cube_basecolor.png");
    ASSERT_TRUE(QFile::remove(texture));

    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    ProgressRecorder recorder;
    // The job fails at once, so the progress dialog may close as soon as it shows; it is answered all
    // the same, and the box is next.
    vxtest::SeenMessageBox seen;
    const int answered = e2e::runPacker(window, out,
                                        {isProgressDialog, vxtest::clickMessageBox(QMessageBox::Ok, &seen)});
    EXPECT_EQ(answered, 3);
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

// Textures of one material whose aspects differ fail the run with the model, the material and each
// texture with its size, in the box and on the status bar: among many models the user finds the one.
TEST_F(AppEndToEnd, TexturesOfOtherAspectsAreNamedInTheBoxAndOnTheStatusBar)
{
    const QString models = sidebartest::copyFixtureFolder(QStringLiteral("ufbx_maya_textured_cube_6100_ascii"),
                                                          folder.filePath(QStringLiteral("models")));
    const QString cube = models + QStringLiteral("/maya_textured_cube_6100_ascii.fbx");
    const QString wide = models + QStringLiteral("/textures/checkerboard_diffuse.png");
    QImage image(256, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(QFile::remove(wide));
    ASSERT_TRUE(image.save(wide));
    e2e::addModelThroughDialog(window, cube);
    ASSERT_EQ(e2e::treeRows(window).size(), 1);

    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    vxtest::SeenMessageBox seen;
    e2e::runPacker(window, out, {isProgressDialog, vxtest::clickMessageBox(QMessageBox::Ok, &seen)});
    ASSERT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    for (const QString& part : {QStringLiteral("All textures of a material must have the same aspect ratio! "),
                                QStringLiteral("Material \"phong1\" in ") + cube, wide + QStringLiteral(" ("),
                                QStringLiteral(") 256 x 64"), QStringLiteral(") 128 x 128")}) {
        EXPECT_TRUE(seen.informativeText.contains(part)) << seen.informativeText.toStdString();
        EXPECT_TRUE(summary->headline().contains(part)) << summary->headline().toStdString();
    }
}

// A run that fails after one that finished: the status bar says the last run failed, and neither the
// earlier run's report nor its folder is offered as the last run's.
TEST_F(AppEndToEnd, ARunThatFailsAfterOneThatFinishedIsShownAsFailed)
{
    // The folder's name holds markup: the failure names it, and the window shows it as it is.
    const QString models = folder.filePath(QStringLiteral("models <b>bold"));
    const QString cube = copiedCube(models, QStringLiteral("cube to fail.fbx"));
    e2e::addModelThroughDialog(window, cube);
    ASSERT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("cube to fail.fbx")});
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_EQ(e2e::runPacker(window, out, {isProgressDialog}), 2);
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(summary->headline().startsWith(QStringLiteral("Wrote "))) << summary->headline().toStdString();
    QPushButton* showReport = buttonNamed(summary, QStringLiteral("showRunReport"));
    QPushButton* showFolder = buttonNamed(summary, QStringLiteral("showOutputFolder"));
    ASSERT_TRUE(showReport && showFolder);
    EXPECT_TRUE(showReport->isVisible() && showFolder->isVisible());
    // The earlier report is open beside the window when the next run fails.
    QTest::mouseClick(showReport, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(summary->reportDialog()));

    ASSERT_TRUE(QFile::remove(models + QStringLiteral("/textures/cube_basecolor.png")));
    vxtest::SeenMessageBox seen;
    EXPECT_EQ(e2e::runPacker(window, QString(), {isProgressDialog, vxtest::clickMessageBox(QMessageBox::Ok, &seen)}),
              2);
    ASSERT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    EXPECT_EQ(window->statusBar()->findChild<RunSummary*>(), summary);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_TRUE(summary->headline().startsWith(QStringLiteral("The last packing run failed: Failed to load texture "
                                                              "file: ")))
        << summary->headline().toStdString();
    EXPECT_FALSE(summary->headline().contains(QStringLiteral("Wrote"))) << summary->headline().toStdString();
    auto* headline = summary->findChild<QLabel*>(QStringLiteral("runHeadline"));
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->text().contains(QStringLiteral("/models <b>bold and the folders")));
    EXPECT_EQ(headline->textFormat(), Qt::PlainText);
    EXPECT_TRUE(QTextDocumentFragment::fromHtml(headline->toolTip())
                    .toPlainText()
                    .contains(QStringLiteral("/models <b>bold and the folders")))
        << headline->toolTip().toStdString();
    EXPECT_FALSE(showReport->isVisible()) << "the earlier run's report is offered as the last one's";
    EXPECT_FALSE(showFolder->isVisible());
    EXPECT_FALSE(summary->reportDialog()->isVisible());

    // A run that finishes again offers its own report.
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")),
                            models + QStringLiteral("/textures/cube_basecolor.png")));
    EXPECT_EQ(e2e::runPacker(window, QString(), {isProgressDialog}), 1);
    EXPECT_TRUE(summary->headline().startsWith(QStringLiteral("Wrote "))) << summary->headline().toStdString();
    EXPECT_TRUE(showReport->isVisible() && showFolder->isVisible());
}

// Regression: a run into JPEG whose decal loses its transparency read as a clean success in the status
// bar, the warning only inside the report. The status bar counts the run's warnings, its tool tip names
// them, and a run without any says so.
TEST_F(AppEndToEnd, TheStatusBarSaysWhetherTheRunGaveWarnings)
{
    e2e::addModelThroughDialog(window, vxtest::fixtureModel(QStringLiteral("blender_psd_texture")));
    ASSERT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("blender_psd_texture.fbx")});
    const QString format = QStringLiteral("PropertyEnumEdit(image_format)");
    const struct
    {
        Qt::Key key;
        const char* format;
        const char* out;
        const char* said;
        bool lost;
    } runs[] = {
        {Qt::Key_J, "JPEG", "jpeg", " 1 warning (see the report).", true},
        // A space typed at the folder's end is seen in the summary.
        {Qt::Key_Up, "PNG", "png ", " No warnings.", false},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.format);
        e2e::typeIntoCombo(window, format, run.key);
        ASSERT_EQ(e2e::comboText(window, format), QLatin1String(run.format));
        const QString out = folder.filePath(QLatin1String(run.out));
        ASSERT_TRUE(QDir().mkpath(out));
        // The first run asks for the folder; the next one has it typed into the side bar.
        const bool asks = window->project()->outputSettings()->outputDirectory().isEmpty();
        if (!asks)
            typeOutputFolder(window, out);
        EXPECT_EQ(e2e::runPacker(window, asks ? out : QString(), {isProgressDialog}), asks ? 2 : 1);
        auto* summary = window->statusBar()->findChild<RunSummary*>();
        ASSERT_NE(summary, nullptr);
        const QString headline = summary->headline();
        EXPECT_TRUE(headline.startsWith(
            QStringLiteral("Wrote 1 atlas and 1 model to %1; pack ratio ").arg(TerminalText::shownName(out))))
            << headline.toStdString();
        EXPECT_TRUE(headline.endsWith(QLatin1String(run.said))) << headline.toStdString();
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/blender_psd_texture.fbx")));
        const QString tip = QTextDocumentFragment::fromHtml(
                                summary->findChild<QLabel*>(QStringLiteral("runHeadline"))->toolTip())
                                .toPlainText();
        EXPECT_EQ(tip.contains(QStringLiteral("decal_rgba_rle.psd: JPEG keeps no alpha")), run.lost)
            << tip.toStdString();
    }
}

// Regression: a project opened with one of its two models gone packed the other, and the status bar said
// "No warnings.", the report silent about the model left out. The status bar names that model and counts
// it among the run's warnings, which its tool tip and the report give with the cause.
TEST_F(AppEndToEnd, ARunOfAProjectWithAModelGoneNamesItAsAWarning)
{
    vxtest::SeenMessageBox seen;
    ASSERT_NO_FATAL_FAILURE(openCubeProject(window, folder, QStringLiteral("partly.vx3d"), {"gone/missing.fbx"}, "out",
                                            {vxtest::clickMessageBox(QMessageBox::Ok, &seen)}));
    ASSERT_EQ(seen.text, QStringLiteral("Some models of the project could not be loaded."));
    const QString missing = folder.filePath(QStringLiteral("gone/missing.fbx"));

    const QString out = folder.filePath(QStringLiteral("out"));
    EXPECT_EQ(e2e::runPacker(window, QString(), {isProgressDialog}), 1);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/cube.fbx")));
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->headline(), QStringLiteral("Wrote 1 atlas and 1 model to %1; pack ratio 2.000. Not packed: "
                                                  "missing.fbx. 1 warning (see the report).")
                                       .arg(TerminalText::shownName(out)));
    const QString warning = QStringLiteral("model file %1 not packed: it could not be loaded: File not found")
                                .arg(TerminalText::shownName(missing));
    const QString tip = QTextDocumentFragment::fromHtml(
                            summary->findChild<QLabel*>(QStringLiteral("runHeadline"))->toolTip())
                            .toPlainText();
    EXPECT_TRUE(tip.contains(warning)) << tip.toStdString();

    QTest::mouseClick(buttonNamed(summary, QStringLiteral("showRunReport")), Qt::LeftButton);
    RunReportDialog* report = summary->reportDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));
    EXPECT_EQ(report->headline(), summary->headline());
    const QString reportText = report->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(reportText.startsWith(QStringLiteral("warning: ") + warning + QLatin1Char('\n')))
        << reportText.toStdString();
    report->close();
}

// Regression: a carriage return in the output folder's name split the status bar's one line in two, after
// a run that worked and after one that failed. The window shows it escaped, as the packing program does.
TEST_F(AppEndToEnd, AControlCharacterInTheOutputFolderIsShownEscapedOnTheStatusBar)
{
    const QString out = folder.filePath(QStringLiteral("out\rcr"));
    ASSERT_NO_FATAL_FAILURE(openCubeProject(window, folder, QStringLiteral("p.vx3d"), {}, "out&#13;cr"));
    ASSERT_EQ(window->project()->outputSettings()->outputDirectory(), out);

    const QString shown = folder.filePath(QStringLiteral("out\\x0Dcr"));
    EXPECT_EQ(e2e::runPacker(window, QString(), {isProgressDialog}), 1);
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->headline().startsWith(QStringLiteral("Wrote 1 atlas and 1 model to %1; ").arg(shown)))
        << summary->headline().toStdString();

    // The saved model changed since: the run fails, naming it.
    QFile saved(out + QStringLiteral("/cube.fbx"));
    ASSERT_TRUE(saved.open(QIODevice::Append));
    saved.write("\n");
    saved.close();
    vxtest::SeenMessageBox seen;
    EXPECT_EQ(e2e::runPacker(window, QString(), {isProgressDialog, vxtest::clickMessageBox(QMessageBox::Ok, &seen)}),
              2);
    EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    EXPECT_TRUE(summary->headline().startsWith(
        QStringLiteral("The last packing run failed: The output directory already holds %1/cube.fbx, ").arg(shown)))
        << summary->headline().toStdString();
    EXPECT_FALSE(summary->headline().contains(QLatin1Char('\r')));
}

// Regression: a run of a project without models made the output folder and said that nothing was packed.
// It is refused as the packing program refuses it, before a folder is asked for.
TEST_F(AppEndToEnd, ARunOfNoModelIsRefusedBeforeAFolderIsAskedFor)
{
    vxtest::SeenMessageBox seen;
    EXPECT_EQ(e2e::runPacker(window, QString(), {vxtest::clickMessageBox(QMessageBox::Ok, &seen)}), 1);
    EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    EXPECT_EQ(seen.informativeText, QStringLiteral("no model files given: the project names none\n"));
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->headline(),
              QStringLiteral("The last packing run failed: no model files given: the project names none"));
    EXPECT_TRUE(window->project()->outputSettings()->outputDirectory().isEmpty());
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
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.text, QStringLiteral("Some files could not be added."));
    EXPECT_TRUE(seen.informativeText.startsWith(QStringLiteral("Failed to add following files:\n\n") + cut
                                                + QStringLiteral("\n    the file is cut short: record at offset ")))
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
    const int answered = e2e::runPacker(window, QString(),
                                        {isProgressDialog, vxtest::clickMessageBox(QMessageBox::Ok, &seen)});
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(seen.text, QStringLiteral("Failed to pack textures"));
    EXPECT_TRUE(seen.informativeText.contains(blocker)) << seen.informativeText.toStdString();
    EXPECT_FALSE(seen.informativeText.contains(QStringLiteral("staging"))) << seen.informativeText.toStdString();
    auto* summary = window->statusBar()->findChild<RunSummary*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->headline().startsWith(QStringLiteral("The last packing run failed: ")))
        << summary->headline().toStdString();
    EXPECT_FALSE(buttonNamed(summary, QStringLiteral("showRunReport"))->isVisible()) << "a failed run has no report";
    // The kernel's cause, in the words the packing program uses for it too.
    EXPECT_TRUE(seen.informativeText.contains(
        QStringLiteral("%1: Not a folder: the path goes on after %2, which is not a folder").arg(out, blocker)))
        << seen.informativeText.toStdString();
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 1; }));
    }
    EXPECT_EQ(seen.buttons.size(), 3) << seen.buttons.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(e2e::treeRows(window), QStringList{QStringLiteral("blender_293_barbarian_7400_binary.fbx")});
}

// An image editor saves the texture anew while the window keeps the focus (written beside it and
// renamed over it, with a newer time): the run packs the file as it is then, although the program was
// never activated again, and the texture card shows the new size.
TEST_F(AppEndToEnd, ARunPacksATextureSavedAnewSinceItsModelWasAdded)
{
    const QString models = copyFixtureFolder(QStringLiteral("blender_cube_png"), folder.filePath(QStringLiteral("in")));
    e2e::addModelThroughDialog(window, models + QStringLiteral("/blender_cube_png.fbx"));
    // The cards are made anew when the view refreshes: asked for each time.
    const auto cardShows = [&](int side) {
        return QTest::qWaitFor([&] {
            const QList<TexturePreviewWidget*> cards = window->findChildren<TexturePreviewWidget*>();
            return cards.size() == 1 && cards.first()->subtitle().endsWith(QStringLiteral(", %1x%1").arg(side));
        });
    };
    ASSERT_TRUE(cardShows(128));
    const QString texture = models + QStringLiteral("/textures/cube_basecolor.png");
    ASSERT_TRUE(ImageCache::cachedImage(texture).has_value()) << "the window holds the texture as it read it";
    QSet<QRgb> oldColours;
    const QImage old(texture);
    for (int y = 0; y < old.height(); ++y) {
        for (int x = 0; x < old.width(); ++x)
            oldColours.insert(old.pixel(x, y) | 0xff000000);
    }
    ASSERT_FALSE(oldColours.contains(qRgb(0, 0, 0))) << "black is the atlas's empty area";

    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    struct Case
    {
        const char* name;
        int side;
        QRgb colour;
    };
    bool first = true;
    for (const Case& c : {Case{"same size, newer time", 128, qRgb(0x12, 0xc4, 0x5a)},
                          Case{"another size", 256, qRgb(0xd0, 0x1e, 0xa7)}}) {
        SCOPED_TRACE(c.name);
        QImage saved(c.side, c.side, QImage::Format_RGB32);
        saved.fill(c.colour);
        const QString beside = texture + QStringLiteral(".saving.png");
        ASSERT_TRUE(saved.save(beside, "PNG"));
        QFile written(beside);
        ASSERT_TRUE(written.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            written.setFileTime(QFileInfo(texture).lastModified().addSecs(2), QFileDevice::FileModificationTime));
        written.close();
        ASSERT_EQ(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(texture).constData()), 0);

        EXPECT_EQ(e2e::runPacker(window, first ? out : QString(), {[](QWidget*) {}}), first ? 2 : 1);
        first = false;

        const QStringList atlases = filesBelow(out + QStringLiteral("/textures"));
        ASSERT_EQ(atlases.size(), 1) << atlases.join(QLatin1Char(' ')).toStdString();
        const QImage atlas(out + QStringLiteral("/textures/") + atlases.first());
        ASSERT_FALSE(atlas.isNull());
        EXPECT_EQ(atlas.size(), QSize(c.side, 2 * c.side)) << "the atlas fits the texture's new size";
        int newTexels = 0;
        int oldTexels = 0;
        for (int y = 0; y < atlas.height(); ++y) {
            for (int x = 0; x < atlas.width(); ++x) {
                const QRgb pixel = atlas.pixel(x, y) | 0xff000000;
                newTexels += pixel == c.colour ? 1 : 0;
                oldTexels += oldColours.contains(pixel) ? 1 : 0;
            }
        }
        EXPECT_GT(newTexels, 0);
        EXPECT_EQ(oldTexels, 0) << "texels of the copy read before";
        // The card follows, as after an activation.
        EXPECT_TRUE(cardShows(c.side));
    }
}

// The ways to close during a run from the window: the run goes on to its end (it cannot be stopped
// there), the status bar says so at once, and a close asked for happens once the run has ended, through
// the usual question about unsaved changes.
TEST_F(AppEndToEnd, ClosingDuringARunSaysSoAndClosesOnceTheRunHasEnded)
{
    struct Case
    {
        const char* name;
        std::function<void(MainWindow*, PackerDialog*)> act;
        QString said;
        bool closes;
    };
    const QList<Case> cases = {
        {"Escape on the progress box", [](MainWindow*, PackerDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
         kCannotStop + QStringLiteral("it ends by itself."), false},
        {"the progress box's close button", [](MainWindow*, PackerDialog* d) { d->windowHandle()->close(); },
         kCannotStop + QStringLiteral("it ends by itself."), false},
        {"the window's close button", [](MainWindow* w, PackerDialog*) { clickCloseButtonOnX11(w); },
         kCannotStop + QStringLiteral("the window closes when it has ended."), true},
        {"Ctrl+W", [](MainWindow*, PackerDialog* d) { QTest::keyClick(d, Qt::Key_W, Qt::ControlModifier); },
         kCannotStop + QStringLiteral("the window closes when it has ended."), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<MainWindow> shown = e2e::newProjectWindow();
        ASSERT_FALSE(shown.isNull());
        e2e::addModelThroughDialog(shown, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
        const QString out = folder.filePath(QStringLiteral("out%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(out));
        vxtest::SeenMessageBox prompt;
        vxtest::ModalScript afterRun;
        afterRun.then(vxtest::clickMessageBox(QMessageBox::Discard, &prompt));

        const TriedToClose tried = closeDuringRun(shown, out, c.act);
        EXPECT_EQ(tried.answered, 2);
        EXPECT_EQ(tried.said, c.said);
        EXPECT_TRUE(tried.barShown);
        EXPECT_TRUE(tried.runWentOn);
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/blender_cube_png.fbx"))) << "the run went on to its end";

        QCoreApplication::processEvents();
        if (c.closes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }));
            EXPECT_EQ(prompt.text, QStringLiteral("The document has been modified."));
            continue;
        }
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(afterRun.answered(), 0);
        EXPECT_EQ(shown->statusBar()->currentMessage(), QString()) << "the word has gone with the run";
        EXPECT_NE(shown->statusBar()->findChild<RunSummary*>(), nullptr);
        shown->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return afterRun.answered() == 1; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }));
    }
}

// Two windows, each running the packer; the first window's run, started first, ends first and the user
// closes that window (Ctrl+W, Ctrl+Q, the window system's close) while the second's run goes on. The
// second window, its run and its unsaved work stay; its run ends as any run does. A quit goes on to the
// second window once its run has ended and asks it as before: Cancel keeps it.
TEST_F(AppEndToEnd, ClosingAWindowWhoseRunEndedLeavesTheOtherWindowsRunAndWork)
{
    const QList<std::pair<const char*, CloseBy>> cases = {
        {"Ctrl+W", CloseBy::Key}, {"Ctrl+Q", CloseBy::Quit}, {"the window system's close", CloseBy::WindowSystem}};
    int n = 0;
    for (const auto& [name, by] : cases) {
        SCOPED_TRACE(name);
        const QString outFirst = folder.filePath(QStringLiteral("first%1").arg(++n));
        const QString outSecond = folder.filePath(QStringLiteral("second%1").arg(n));
        QPointer<MainWindow> first = windowReadyToRun(outFirst);
        ASSERT_FALSE(first.isNull());
        QPointer<MainWindow> second = windowReadyToRun(outSecond);
        ASSERT_FALSE(second.isNull());
        RunEnd firstRun(first);
        RunEnd secondRun(second);

        RunHold hold;
        vxtest::SeenMessageBox firstPrompt;
        vxtest::SeenMessageBox quitPrompt;
        vxtest::ModalScript script;
        script.then(isProgressDialog).then(isProgressDialog);
        // The first window's prompt, then the second's run on top again once the prompt has gone.
        script.then(vxtest::clickMessageBox(QMessageBox::Discard, &firstPrompt)).then(isProgressDialog);
        if (by == CloseBy::Quit)
            script.then(vxtest::clickMessageBox(QMessageBox::Cancel, &quitPrompt));
        QTest::mouseClick(e2e::runButton(first), Qt::LeftButton);
        ASSERT_TRUE(hold.waitForRun());
        QTest::mouseClick(e2e::runButton(second), Qt::LeftButton);
        ASSERT_TRUE(hold.waitForRun());
        ASSERT_TRUE(QTest::qWaitFor([&] { return script.answered() == 2; }));

        hold.letGoOn(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return firstRun.finished && !first->findChild<PackerDialog*>(); }, 60000));
        ASSERT_NO_FATAL_FAILURE(closeAsTheUser(first, by));
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
        EXPECT_EQ(firstPrompt.text, QStringLiteral("The document has been modified."));

        // The second window's run goes on under its dialog, and ends as any run does.
        ASSERT_FALSE(second.isNull());
        auto* running = second->findChild<PackerDialog*>();
        ASSERT_NE(running, nullptr);
        EXPECT_TRUE(running->isVisible() && running->isRunning());
        EXPECT_TRUE(second->isModified());
        hold.letGoOn(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return secondRun.finished; }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == script.steps(); }));
        ASSERT_FALSE(second.isNull());
        EXPECT_TRUE(second->isVisible());
        EXPECT_TRUE(second->isModified());
        EXPECT_TRUE(QFileInfo::exists(outSecond + QStringLiteral("/blender_cube_png.fbx")));
        auto* summary = second->statusBar()->findChild<RunSummary*>();
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->headline().startsWith(QStringLiteral("Wrote 1 atlas and 1 model to ")))
            << summary->headline().toStdString();
        if (by == CloseBy::Quit) {
            EXPECT_EQ(quitPrompt.text, QStringLiteral("The document has been modified."));
        }

        vxtest::ModalScript discard;
        discard.then(vxtest::clickMessageBox(QMessageBox::Discard));
        second->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
    }
}

// A dialog of each kind the program opens itself, left open in one window, and another window's dialog
// of that kind opened and ended under it; that other window, empty or with unsaved work it is told to
// discard, is then closed (Ctrl+W, Ctrl+Q, the window system's close). The window with the dialog open
// stays (a quit stops there), its dialog answers as before, and its unsaved work is there.
TEST_F(AppEndToEnd, ADialogLeftOpenInOneWindowOutlivesTheCloseOfAnotherWhoseDialogEndedFirst)
{
    struct Kind
    {
        const char* name;
        std::function<void(MainWindow*)> open;
    };
    // The window's own command of that text, in the tool bar or a menu, taken in the active window.
    const auto command = [](const char* text) {
        return [text](MainWindow* w) {
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            for (QAction* action : w->findChildren<QAction*>()) {
                if (action->text() == QLatin1String(text)) {
                    action->trigger();
                    return;
                }
            }
            FAIL() << "no command " << text;
        };
    };
    // The window's own key, as the user presses it in the active window.
    const auto key = [](int code) {
        return [code](MainWindow* w) {
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w, Qt::Key(code), Qt::ControlModifier);
        };
    };
    const QList<Kind> kinds = {
        {"add model", key(Qt::Key_I)},
        {"about",
         [](MainWindow* w) {
             w->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(w));
             GApplication::instance()->aboutAction()->trigger();
         }},
        {"texture types", command("&Texture types")},
        {"feedback", command("Send feedback...")},
        {"preferences",
         [](MainWindow* w) {
             w->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(w));
             GApplication::instance()->preferencesAction()->trigger();
         }},
    };
    // How the first window is closed, and whether it holds unsaved work then.
    const QList<std::pair<CloseBy, bool>> closes = {{CloseBy::Key, false},          {CloseBy::Quit, false},
                                                    {CloseBy::WindowSystem, false}, {CloseBy::Key, true},
                                                    {CloseBy::Quit, true},          {CloseBy::WindowSystem, true}};
    for (const Kind& kind : kinds) {
        for (const auto& [by, firstUnsaved] : closes) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(int(by)) + (firstUnsaved ? " unsaved" : ""));
            QPointer<MainWindow> first = e2e::newProjectWindow();
            ASSERT_FALSE(first.isNull());
            if (firstUnsaved)
                e2e::addModelThroughDialog(first, vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
            QPointer<MainWindow> second = e2e::newProjectWindow();
            ASSERT_FALSE(second.isNull());
            e2e::addModelThroughDialog(second, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
            ASSERT_TRUE(second->isModified());

            QPointer<QWidget> firstDialog;
            QPointer<QWidget> secondDialog;
            vxtest::SeenMessageBox firstPrompt;
            vxtest::ModalScript script;
            script.then([&](QWidget* d) { firstDialog = d; }).then([&](QWidget* d) { secondDialog = d; });
            if (firstUnsaved)
                script.then(vxtest::clickMessageBox(QMessageBox::Discard, &firstPrompt));
            ASSERT_NO_FATAL_FAILURE(kind.open(first));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !firstDialog.isNull(); }));
            ASSERT_NO_FATAL_FAILURE(kind.open(second));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !secondDialog.isNull(); }));
            EXPECT_EQ(firstDialog->parentWidget(), first.data());
            EXPECT_EQ(secondDialog->parentWidget(), second.data());

            QTest::keyClick(firstDialog, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return firstDialog.isNull() || !firstDialog->isVisible(); }));
            ASSERT_NO_FATAL_FAILURE(closeAsTheUser(first, by));
            EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
            if (firstUnsaved) {
                EXPECT_EQ(firstPrompt.text, QStringLiteral("The document has been modified."));
            }
            // A quit stops at the window with the dialog, which it brings forward.
            ASSERT_FALSE(second.isNull());
            ASSERT_FALSE(secondDialog.isNull());
            EXPECT_TRUE(secondDialog->isVisible());
            QTest::keyClick(secondDialog, Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return secondDialog.isNull() || !secondDialog->isVisible(); }));
            EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == script.steps(); }));
            ASSERT_FALSE(second.isNull());
            EXPECT_TRUE(second->isVisible());
            EXPECT_TRUE(second->isModified());

            vxtest::ModalScript discard;
            discard.then(vxtest::clickMessageBox(QMessageBox::Discard));
            second->close();
            EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }));
        }
    }
}

// Quit during a run, first from another window's File menu and then with Ctrl+Q on the progress box:
// the run goes on, and then the windows close as Quit closes them; a Cancel at the question about
// unsaved changes stops that quit as it stops any. (The second quit ends the program's windows; each
// test runs in a process of its own.)
TEST_F(AppEndToEnd, QuitDuringARunSaysSoAndQuitsOnceTheRunHasEnded)
{
    QPointer<MainWindow> other = e2e::newProjectWindow();
    ASSERT_FALSE(other.isNull());
    e2e::addModelThroughDialog(window, vxtest::fixtureModel(QStringLiteral("blender_cube_png")));
    const QString out = folder.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString quits = kCannotStop + QStringLiteral("the program quits when it has ended.");
    {
        vxtest::SeenMessageBox prompt;
        vxtest::ModalScript afterRun;
        afterRun.then(vxtest::clickMessageBox(QMessageBox::Cancel, &prompt));
        const TriedToClose tried = closeDuringRun(window, out, [&](MainWindow*, PackerDialog*) {
            QAction* quit = e2e::menuCommand(other, QStringLiteral("&Quit"));
            ASSERT_NE(quit, nullptr);
            quit->trigger();
        });
        EXPECT_EQ(tried.answered, 2);
        EXPECT_EQ(tried.said, quits);
        EXPECT_TRUE(tried.runWentOn);
        EXPECT_TRUE(QTest::qWaitFor([&] { return afterRun.answered() == 1; }));
        EXPECT_EQ(prompt.text, QStringLiteral("The document has been modified."));
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(other.isNull());
    }
    vxtest::ModalScript afterRun;
    afterRun.then(vxtest::clickMessageBox(QMessageBox::Discard));
    const TriedToClose tried = closeDuringRun(
        window, QString(), [](MainWindow*, PackerDialog* d) { QTest::keyClick(d, Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(tried.answered, 1);
    EXPECT_EQ(tried.said, quits);
    EXPECT_TRUE(tried.runWentOn);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/blender_cube_png.fbx")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() && other.isNull(); }));
    EXPECT_EQ(afterRun.answered(), 1);
}

// Regression: a run started while models were being added read the window's project on its own thread while
// the window's thread attached them: it packed those attached by then. And a close or quit asked for during
// that run was dropped when the add's failure box was up at the run's end: the window stayed, and the program
// ran on. The run packs the models the window held as it started; the add goes on and its box comes up during
// the run; the close or quit kept for the run is carried out once the box has been answered.
TEST_F(AppEndToEnd, ARunDuringAnAddPacksWhatTheWindowHeldAndItsKeptCloseWaitsForTheAddsBox)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString multi = vxtest::fixtureModel(QStringLiteral("blender_multi_material"));
    const QString damaged = folder.filePath(QStringLiteral("damaged.fbx"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Kaydara FBX Binary  \0 this is not a model", 41);
    }
    const QString closes = kCannotStop + QStringLiteral("the window closes when it has ended.");
    const struct
    {
        const char* name;
        std::function<void(MainWindow*, PackerDialog*)> act;
        QString said;
        bool quits;
    } cases[] = {
        {"the window system's close", [](MainWindow* w, PackerDialog*) { clickCloseButtonOnX11(w); }, closes, false},
        {"Ctrl+W", [](MainWindow*, PackerDialog* d) { QTest::keyClick(d, Qt::Key_W, Qt::ControlModifier); }, closes,
         false},
        {"Ctrl+Q", [](MainWindow*, PackerDialog* d) { QTest::keyClick(d, Qt::Key_Q, Qt::ControlModifier); },
         kCannotStop + QStringLiteral("the program quits when it has ended."), true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (window.isNull())
            window = e2e::newProjectWindow();
        ASSERT_FALSE(window.isNull());
        e2e::addModelThroughDialog(window, cube);
        const QString out = folder.filePath(QStringLiteral("out%1").arg(++n));
        typeOutputFolder(window, out);
        RunEnd run(window);

        // The add of two more models is held as it reads the first; the run starts meanwhile.
        apptest::ReadGate gate({multi});
        ASSERT_TRUE(e2e::dropOnModelTree(window, {multi, damaged}));
        ASSERT_TRUE(gate.waitForHeld());
        RunHold hold;
        QTest::mouseClick(e2e::runButton(window), Qt::LeftButton);
        ASSERT_TRUE(hold.waitForRun());
        auto* progress = window->findChild<PackerDialog*>();
        ASSERT_NE(progress, nullptr);

        // The add ends during the run: one model in the project, the other's failure in a box over the window.
        gate.open();
        QPointer<QMessageBox> box;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QMessageBox* shown : window->findChildren<QMessageBox*>()) {
                    if (shown->isVisible() && shown->text() == QStringLiteral("Some files could not be added."))
                        box = shown;
                }
                return box && window->project()->graphicsModelFiles(true).size() == 2;
            },
            60000));
        c.act(window, progress);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->statusBar()->currentMessage(), c.said);
        hold.letGoOn();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished && !window->findChild<PackerDialog*>(); }, 60000));

        // The run packed the one model the window held as it started, and says so.
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/blender_cube_png.fbx")));
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/blender_multi_material.fbx")));
        auto* summary = window->statusBar()->findChild<RunSummary*>();
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->headline().startsWith(QStringLiteral("Wrote 1 atlas and 1 model to ")))
            << summary->headline().toStdString();
        EXPECT_TRUE(summary->headline().contains(QStringLiteral(
            "Still being added as the run started, not packed: blender_multi_material.fbx, damaged.fbx.")))
            << summary->headline().toStdString();

        // The window waits for its box, still to close; answered, the close or quit asks about the unsaved
        // models and is carried out.
        QCoreApplication::processEvents();
        ASSERT_FALSE(window.isNull());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isAboutToClose());
        ASSERT_FALSE(box.isNull());
        EXPECT_TRUE(box->isVisible());
        vxtest::SeenMessageBox prompt;
        vxtest::ModalScript afterBox;
        afterBox.then(vxtest::clickMessageBox(QMessageBox::Discard, &prompt));
        QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
        vxtest::clickMessageBox(QMessageBox::Ok)(box);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
        EXPECT_EQ(prompt.text, QStringLiteral("The document has been modified."));
        if (c.quits) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !quitEnded.isEmpty(); }));
            EXPECT_TRUE(theMainWindowRegistry()->isQuitRequested()) << "the program ends";
            EXPECT_EQ(theMainWindowRegistry()->count(), 0);
        }
    }
}
