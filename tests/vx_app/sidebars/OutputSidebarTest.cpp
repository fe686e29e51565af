// The output side bar: its rows, the quality row that shows only for JPEG, and "Run packer" with the
// output folder dialog and the progress dialog.
#include "SidebarTestSupport.h"

#include "app/WidgetStyles.h"
#include "app/sidebars/OutputSidebar.h"
#include "model/project/DataModelWriter.h"
#include "model/project/GlobalSettings.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vx;

using namespace sidebartest;

namespace {

// The members are built in the order they are declared and destroyed in reverse, so the bar goes
// first, while the project and the startup state still exist. The constructor body runs after all
// three are built, so it can hand the project to the bar.
struct Bar
{
    Bar()
    {
        bar.setProject(project);
        bar.resize(300, 500);
        // QWidget::isVisible is false for a child of a hidden window, so without this call the
        // checks on visible rows would find none.
        bar.show();
    }
    // Looks up a child at any depth by object name. The result is null when there is no such
    // child, and the tests use it without a check.
    QWidget* row(const QString& objectName) { return bar.findChild<QWidget*>(objectName); }
    // Reads the texts in column 0 of the bar's grid from top to bottom. A hidden row keeps its
    // place in the grid, so visibility is checked on the widget itself. The cast relies on the
    // visible widgets in that column being labels.
    QStringList visibleLabels()
    {
        QStringList labels;
        auto* grid = bar.findChild<QGridLayout*>();
        // Without a grid the loop does not start and the list stays empty. A cell that holds
        // nothing gives a null item, which is why the item is checked before its widget.
        for (int r = 0; grid && r < grid->rowCount(); ++r) {
            QLayoutItem* item = grid->itemAtPosition(r, 0);
            if (item && item->widget() && item->widget()->isVisible())
                labels.append(static_cast<QLabel*>(item->widget())->text());
        }
        return labels;
    }
    GAbstractFilePathEdit* folder()
    {
        return bar.findChild<GAbstractFilePathEdit*>(QStringLiteral("PropertyFilenameEdit(output_directory)"));
    }
    void clickRun() { QTest::mouseClick(bar.findChild<QPushButton*>(), Qt::LeftButton); }
    // Clicks "Run packer" and waits for the run's end as the window hears it, its dialog gone.
    void runToEnd()
    {
        // Set by either signal, so a refused or failed run ends the wait just as a finished one
        // does.
        bool ended = false;
        const auto end = [&ended] { ended = true; };
        // Connected before the click, so that a signal sent while the click is still being handled
        // is not missed.
        const QMetaObject::Connection finished = QObject::connect(&bar, &OutputSidebar::runFinished, &bar, end);
        const QMetaObject::Connection failed = QObject::connect(&bar, &OutputSidebar::runFailed, &bar, end);
        clickRun();
        // The signal alone is not enough: the dialog may still be a child of the bar when it
        // arrives. The wait keeps processing events until both conditions hold, for two minutes at
        // most.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended && !bar.findChild<PackerDialog*>(); }, 120000))
            << "the run did not end";
        // The slot refers to a local variable of this call. Left connected, a later run would
        // write to it after it is gone.
        QObject::disconnect(finished);
        QObject::disconnect(failed);
    }

    WindowStartup startup;
    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    OutputSidebar bar{nullptr};
};

// The object name by which row() finds the editor whose visibility depends on the image format.
QString quality()
{
    return QStringLiteral("PropertyIntEdit(image_quality)");
}

// The UVs of every polygon list of every model, as text.
QString uvDump(Project& project)
{
    // QString::number writes six significant digits by default, so 0.12345678 becomes 0.123457 and
    // a smaller difference does not show in a comparison of two dumps.
    QString dump;
    for (GraphicsModelFile* file : project.graphicsModelFiles(false)) {
        for (Mesh* mesh : file->scene()->meshes()) {
            for (PolygonList* list : mesh->polygonLists())
                for (const QPolygonF& polygon : list->polygons())
                    for (const QPointF& point : polygon)
                        dump += QStringLiteral("%1,%2;").arg(QString::number(point.x()), QString::number(point.y()));
        }
    }
    return dump;
}

// Turns a progress text into its place in the expected order, or -1 for a text that fits none. The
// match is by prefix because some texts go on: whatever follows "Packing shape ", the result is 3.
int phaseOf(const QString& text)
{
    const QStringList phases = {
        QStringLiteral("Collecting polygon data..."),  QStringLiteral("Loading 3D model files..."),
        QStringLiteral("Analysing polygon meshes..."), QStringLiteral("Packing shape "),
        QStringLiteral("Exporting textures..."),       QStringLiteral("Done!")};
    for (int i = 0; i < phases.size(); ++i)
        if (text.startsWith(phases.at(i)))
            return i;
    return -1;
}

} // namespace

TEST(OutputSidebar, ShowsTheSixRowsAndTheQualityOnlyForJpeg)
{
    Bar b;
    EXPECT_EQ(b.bar.objectName(), QStringLiteral("OutputSettings"));
    ASSERT_NE(b.bar.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(b.bar.findChild<QLabel*>()->text(), QStringLiteral("Output settings"));
    EXPECT_EQ(b.bar.findChild<QPushButton*>()->text(), QStringLiteral("Run packer"));
    EXPECT_EQ(b.visibleLabels(), (QStringList{QStringLiteral("Output directory"), QStringLiteral("Image format"),
                                              QStringLiteral("Max. texture size"), QStringLiteral("Mesh distance"),
                                              QStringLiteral("Embed media")}));
    EXPECT_FALSE(b.row(quality())->isVisible());

    OutputSettings* settings = b.project->outputSettings();
    // Every other format comes right after "jpeg", so each pass has to switch the row on or off,
    // and a row that merely kept its state would fail.
    for (const QString& format : {QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("jpeg"),
                                  QStringLiteral("tiff"), QStringLiteral("jpeg"), QStringLiteral("tga")}) {
        settings->setImageFormat(format);
        EXPECT_EQ(b.row(quality())->isVisible(), format == QStringLiteral("jpeg")) << format.toStdString();
    }
    EXPECT_EQ(b.visibleLabels().size(), 5);
    // Undoing a change away from JPEG shows the row again (consecutive format changes merge).
    settings->setImageFormat(QStringLiteral("jpeg"));
    // With the stack emptied, the change to "png" cannot merge with an earlier format change, so
    // one undo leads back to "jpeg" and not to a format before it.
    b.project->undoStack()->clear();
    settings->setImageFormat(QStringLiteral("png"));
    EXPECT_FALSE(b.row(quality())->isVisible());
    b.project->undoStack()->undo();
    EXPECT_TRUE(b.row(quality())->isVisible());
    EXPECT_EQ(b.visibleLabels().size(), 6);

    // Another project: the rows show its values and follow its format at once.
    auto other = QSharedPointer<Project>::create();
    // Both values are set before the bar knows this project, so the bar has to read them when it
    // is handed over and cannot rely on a change signal.
    other->outputSettings()->setImageFormat(QStringLiteral("png"));
    other->outputSettings()->setOutputDirectory(QStringLiteral("/some/where"));
    b.bar.setProject(other);
    EXPECT_FALSE(b.row(quality())->isVisible());
    EXPECT_EQ(b.folder()->lineEdit()->text(), QStringLiteral("/some/where"));
    // Gives up the fixture's reference to the first project. The format change that follows has to
    // reach the row through the second one.
    b.project.reset();
    other->outputSettings()->setImageFormat(QStringLiteral("jpeg"));
    EXPECT_TRUE(b.row(quality())->isVisible());
}

TEST(OutputSidebar, CancellingTheFolderDialogRunsNothingAndChangesNothing)
{
    QTemporaryDir lastUsed;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    // The dialog opens in the folder chosen last time, else in the documents folder.
    for (const QString& remembered : {QString(), lastUsed.path()}) {
        SCOPED_TRACE(remembered.toStdString());
        Bar b;
        // A project of no model is refused before the dialog.
        ASSERT_NE(vxtest::addModel(*b.project, vxtest::fixtureModel(QStringLiteral("blender_cube_png"))), nullptr);
        // Drops whatever adding the model recorded, so that a count of 0 at the end means the
        // cancelled dialog recorded nothing.
        b.project->undoStack()->clear();
        // The empty string of the first pass stands for no remembered folder, which makes the
        // documents folder the expected one.
        GlobalSettings().setLastModelFileExportPath(remembered);
        vxtest::SeenFileDialog seen;
        vxtest::ModalScript script;
        script.then(vxtest::cancelFileDialog(&seen));
        b.clickRun();
        EXPECT_TRUE(script.ranThrough());
        EXPECT_EQ(seen.caption, QStringLiteral("Select output directory"));
        EXPECT_EQ(seen.directory, QDir(remembered.isEmpty() ? documents : remembered).absolutePath());
        EXPECT_EQ(b.project->undoStack()->count(), 0);
        EXPECT_TRUE(b.project->outputSettings()->outputDirectory().isEmpty());
        // Read through a new object, so this checks the stored setting: cancelling must not
        // replace the remembered folder.
        EXPECT_EQ(GlobalSettings().lastModelFileExportPath(), remembered);
    }
}

TEST(OutputSidebar, RunPackerAsksForTheFolderAndPacksWithRisingProgress)
{
    Bar b;
    QTemporaryDir temp;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    for (const QString& model : {QStringLiteral("blender_cube_png/blender_cube_png.fbx"),
                                 QStringLiteral("blender_multi_material/blender_multi_material.fbx")})
        ASSERT_NE(vxtest::addModel(*b.project, vxtest::fixturePath(model)), nullptr);
    GUndoStack* stack = b.project->undoStack();
    const int steps = stack->count();
    // Taken before the run and compared with the bytes after the undo. Both calls pass the same
    // file path, so the path cannot make them differ.
    const QByteArray before = DataModelWriter().toBytes(b.project.data(), temp.filePath(QStringLiteral("p.vx3d")));
    const QString uvsBefore = uvDump(*b.project);

    const QString out = temp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    // The order matters: the first dialog to appear is answered as the folder dialog, and the
    // second has to be the packer's.
    script.then(vxtest::typeIntoFileDialog(out, &seen)).then([](QWidget* w) {
        EXPECT_NE(qobject_cast<PackerDialog*>(w), nullptr);
    });
    // Created before the run, so that it also catches the first text of the dialog.
    ProgressRecorder recorder;
    b.runToEnd();

    EXPECT_EQ(seen.directory, QDir(documents).absolutePath());
    // The chosen folder has to arrive in three places: the project, the remembered setting and the
    // bar's own edit field.
    EXPECT_EQ(b.project->outputSettings()->outputDirectory(), out);
    EXPECT_EQ(GlobalSettings().lastModelFileExportPath(), out);
    EXPECT_EQ(b.folder()->lineEdit()->text(), out);

    // What the dialog showed: its first text, then the job's texts in order with rising values, and
    // "Done!" at 100 while it was still open.
    ASSERT_GE(recorder.shown.size(), 5);
    EXPECT_EQ(recorder.shown.first().text, QStringLiteral("Collecting polygon data..."));
    QList<int> phases;
    for (int i = 0; i < recorder.shown.size(); ++i) {
        const ShownProgress& p = recorder.shown.at(i);
        const int phase = phaseOf(p.text);
        EXPECT_GE(phase, 0) << p.text.toStdString();
        // The first entry has no predecessor to compare with. Equal values or phases are allowed,
        // since several reports may belong to one phase.
        if (i > 0) {
            EXPECT_GE(p.value, recorder.shown.at(i - 1).value) << p.text.toStdString();
            EXPECT_GE(phase, phaseOf(recorder.shown.at(i - 1).text)) << p.text.toStdString();
        }
        // Runs of the same phase are kept once: 0, 1, 2, 3, 3, 3, 4, 5 becomes 0, 1, 2, 3, 4, 5.
        // The comparison after the loop therefore fails if a phase is skipped or comes back later.
        if (phases.isEmpty() || phases.last() != phase)
            phases.append(phase);
    }
    EXPECT_EQ(phases, (QList<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(recorder.shown.last().value, 100);
    EXPECT_TRUE(recorder.shown.last().visible);
    ASSERT_TRUE(recorder.dialog.isNull()); // destroyed once the run ended

    // The atlases and the models pointing at them.
    const QStringList written = filesBelow(out);
    EXPECT_TRUE(written.contains(QStringLiteral("blender_cube_png.fbx")))
        << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("blender_multi_material.fbx")));
    EXPECT_FALSE(written.filter(QRegularExpression(QStringLiteral("^textures/000-.*\\.png$"))).isEmpty())
        << written.join(QLatin1Char(' ')).toStdString();
    // A separate project reads the written model from disk, so the texture paths checked are those
    // in the file and not those held by the packed project.
    Project reread;
    GraphicsModelFile* packed = vxtest::addModel(reread, out + QStringLiteral("/blender_cube_png.fbx"));
    ASSERT_NE(packed, nullptr);
    for (Texture* texture : packed->scene()->allTextures())
        EXPECT_TRUE(texture->fileName(false).startsWith(out + QStringLiteral("/textures/")))
            << texture->fileName(false).toStdString();

    // The project is as it was apart from its output folder.
    ASSERT_EQ(stack->count(), steps + 1);
    // Indexes start at 0, so the newest step is at the old count: with 2 steps before the run
    // there are now 3, and the new one is number 2.
    EXPECT_EQ(stack->text(steps), QStringLiteral("change output directory"));
    // Compared before the undo, so that it is the run itself that is shown to leave the UVs alone.
    EXPECT_EQ(uvDump(*b.project), uvsBefore);
    stack->undo();
    EXPECT_EQ(DataModelWriter().toBytes(b.project.data(), temp.filePath(QStringLiteral("p.vx3d"))), before);
}

TEST(OutputSidebar, AProjectWithAFolderRunsAtOnce)
{
    Bar b;
    QTemporaryDir temp;
    b.project->outputSettings()->setOutputDirectory(temp.path());
    ASSERT_NE(
        vxtest::addModel(*b.project, vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx"))),
        nullptr);
    vxtest::ModalScript script;
    // With a folder already set, the first modal window must be the packer's dialog. A folder
    // dialog appearing first would fail the cast.
    script.then([](QWidget* w) { EXPECT_NE(qobject_cast<PackerDialog*>(w), nullptr); });
    ProgressRecorder recorder;
    b.runToEnd();
    ASSERT_FALSE(recorder.shown.isEmpty());
    EXPECT_EQ(recorder.shown.last().text, QStringLiteral("Done!"));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("blender_cube_png.fbx"))));
}

// Two models of one file name in two folders would be saved under one name: "Run packer" refuses them
// at once, naming both, and every other such pair in the same box, and the progress dialog never starts
// packing.
TEST(OutputSidebar, ModelsOfOneNameAreRefusedBeforePacking)
{
    Bar b;
    QTemporaryDir temp;
    // This folder is not created here, and the last check of the test looks for textures below it.
    b.project->outputSettings()->setOutputDirectory(temp.filePath(QStringLiteral("out")));
    QStringList models;
    for (const QString& folder : {QStringLiteral("a"), QStringLiteral("b")}) {
        models.append(copyFixtureFolder(QStringLiteral("blender_cube_png"), temp.filePath(folder))
                      + QStringLiteral("/blender_cube_png.fbx"));
        ASSERT_NE(vxtest::addModel(*b.project, models.last()), nullptr);
    }
    // A second pair with another file name. The list now holds a, b, c and d at 0 to 3, so the
    // clashes are 0 with 1 and 2 with 3.
    for (const QString& folder : {QStringLiteral("c"), QStringLiteral("d")}) {
        models.append(copyFixtureFolder(QStringLiteral("blender_multi_material"), temp.filePath(folder))
                      + QStringLiteral("/blender_multi_material.fbx"));
        ASSERT_NE(vxtest::addModel(*b.project, models.last()), nullptr);
    }
    ProgressRecorder recorder;
    MessageBoxAnswerer answerer;
    // A refusal must also be reported as an end of the run, or this would wait for the full time
    // limit and fail.
    b.runToEnd();
    // Two clashes but one box: a box for each pair would give 2 here.
    ASSERT_EQ(answerer.seen.size(), 1);
    // Text and informative text are joined, so the checks do not depend on which of the two names
    // the models.
    const QString shown = answerer.seen.first().text + QLatin1Char('\n') + answerer.seen.first().informativeText;
    EXPECT_TRUE(shown.contains(models.at(0)) && shown.contains(models.at(1))) << shown.toStdString();
    // Checks the whole phrase, with the paths in the order in which the models were added.
    EXPECT_TRUE(shown.contains(models.at(2) + QStringLiteral(" and ") + models.at(3)
                               + QStringLiteral(" as blender_multi_material.fbx")))
        << shown.toStdString();
    EXPECT_TRUE(recorder.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("out/textures"))));
}
