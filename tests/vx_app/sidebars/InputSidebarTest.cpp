// The input side bar: models arrive by drops, the tree's rows, order, colours and icons, the selection
// in step with the window's selection model, the context menu, and the packing run of what was dropped.
#include "DragAndDrop.h"
#include "ItemModelTestSupport.h"
#include "SidebarTestSupport.h"

#include "app/WidgetStyles.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/controller/ProjectController.h"
#include "app/sidebars/FileTreeView.h"
#include "app/sidebars/InputSidebar.h"
#include "app/sidebars/OutputSidebar.h"
#include "model/project/DataModelWriter.h"
#include "model/project/GlobalSettings.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace vx;

using namespace sidebartest;

namespace {

// The input side bar of a window: its drops go to the controller's model adding, as the window
// connects them.
struct Pane
{
    Pane()
    {
        bar.setProject(project);
        QObject::connect(&bar, &InputSidebar::filesDropped, &bar, [this](const QStringList& paths) {
            try {
                controller.addModelFiles(paths);
            } catch (const Error& e) {
                addErrors.append(e.toString());
            }
        });
        tester = std::make_unique<QAbstractItemModelTester>(tree()->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        bar.resize(320, 600);
        bar.show();
    }
    FileTreeView* tree() { return bar.findChild<FileTreeView*>(); }
    QAbstractItemModel* rows() { return tree()->model(); }

    // Drags the paths from the desktop onto the tree and drops them; waits for the report.
    bool drop(const QStringList& paths)
    {
        QSignalSpy dropped(&bar, &InputSidebar::filesDropped);
        return vxtest::dragAndDrop(tree()->viewport(), paths) && dropped.wait(2000);
    }

    QModelIndex row(const QString& path)
    {
        QModelIndex index;
        for (const QString& name : path.split(QLatin1Char('/'))) {
            const QModelIndex parent = index;
            index = QModelIndex();
            for (int r = 0; r < rows()->rowCount(parent) && !index.isValid(); ++r)
                if (rows()->index(r, 0, parent).data().toString() == name)
                    index = rows()->index(r, 0, parent);
        }
        return index;
    }
    QSet<Property*> selected() const
    {
        const QList<Property*> list = selection->selectedProperties<Property>();
        return QSet<Property*>(list.begin(), list.end());
    }
    QStringList selectedRows()
    {
        QStringList names;
        for (const QModelIndex& index : tree()->selectionModel()->selectedIndexes())
            names.append(index.data().toString());
        names.sort(Qt::CaseInsensitive);
        return names;
    }
    // Share of grey (the hint's pen) among the viewport's pixels.
    int greyPixels()
    {
        const QImage image = tree()->viewport()->grab().toImage();
        int grey = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                grey += image.pixelColor(x, y) == QColor(Qt::gray) ? 1 : 0;
        return grey;
    }

    WindowStartup startup;
    ProjectController controller;
    QSharedPointer<Project> project = controller.newProject();
    ItemSelectionModel* selection = controller.itemSelectionModel().data();
    InputSidebar bar{nullptr, selection};
    std::unique_ptr<QAbstractItemModelTester> tester;
    QStringList addErrors;
};

// Two fixtures copied under names that sort differently with and without case, and a third one
// whose mesh is blocked, dropped as its folder.
struct DroppedModels
{
    DroppedModels()
    {
        copyFixtureFolder(QStringLiteral("blender_multi_material"), temp.filePath(QStringLiteral("multi")));
        copyFixtureFolder(QStringLiteral("blender_cube_png"), temp.filePath(QStringLiteral("cube")));
        EXPECT_TRUE(QFile::rename(temp.filePath(QStringLiteral("multi/blender_multi_material.fbx")), multi()));
        EXPECT_TRUE(QFile::rename(temp.filePath(QStringLiteral("cube/blender_cube_png.fbx")), cube()));
    }
    QString multi() const { return temp.filePath(QStringLiteral("multi/a_multi.fbx")); }
    QString cube() const { return temp.filePath(QStringLiteral("cube/B_cube.fbx")); }
    QString blockedFolder() const { return vxtest::fixturePath(QStringLiteral("blender_two_uvmaps")); }

    QTemporaryDir temp;
};

// Icon identity and red text of a row.
struct Look
{
    qint64 icon = 0;
    bool red = false;
    bool paletteText = false;
};

Look lookOf(const QModelIndex& index)
{
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    return {index.data(Qt::DecorationRole).value<QIcon>().cacheKey(), colour == QColor(Qt::red),
            colour == QGuiApplication::palette().color(QPalette::Text)};
}

} // namespace

TEST(InputSidebar, DroppedModelsBecomeSortedRowsWithTheirColoursAndIcons)
{
    Pane pane;
    DroppedModels models;
    EXPECT_EQ(pane.bar.objectName(), QStringLiteral("Models"));
    EXPECT_EQ(pane.bar.findChild<QLabel*>()->text(), QStringLiteral("3D Models"));
    EXPECT_GT(pane.greyPixels(), 50) << "the hint to drop model files";

    // Nothing that exists: refused on entering.
    EXPECT_FALSE(pane.drop({models.temp.filePath(QStringLiteral("nothing.fbx"))}));
    ASSERT_TRUE(pane.drop({models.cube(), models.blockedFolder(), models.multi()}));
    EXPECT_TRUE(pane.addErrors.isEmpty()) << pane.addErrors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(pane.greyPixels(), 0) << "no hint once models are there";

    // Model files by name regardless of case; under each its materials first ("CubeMat" before
    // "Cube"), each group by name.
    EXPECT_EQ(vxtest::dumpModel(*pane.rows()).toStdString(),
              "a_multi.fbx\n  Mat_JPG\n  Mat_PNG\n  Mat_TGA\n  MultiMatCube\n"
              "B_cube.fbx\n  CubeMat\n  Cube\n"
              "blender_two_uvmaps.fbx\n  TwoUVMat\n  TwoUVCube\n");

    // Blocked rows (a mesh with two UV sets, and its file) are red with the error icon; the others
    // keep their kind's icon and the palette's text colour.
    const Look file = lookOf(pane.row(QStringLiteral("a_multi.fbx")));
    const Look material = lookOf(pane.row(QStringLiteral("a_multi.fbx/Mat_JPG")));
    const Look mesh = lookOf(pane.row(QStringLiteral("a_multi.fbx/MultiMatCube")));
    const Look error = lookOf(pane.row(QStringLiteral("blender_two_uvmaps.fbx")));
    EXPECT_EQ(QSet<qint64>({file.icon, material.icon, mesh.icon, error.icon}).size(), 4);
    struct Row
    {
        const char* path;
        qint64 icon;
        bool red;
    };
    for (const Row& row :
         {Row{"a_multi.fbx", file.icon, false}, Row{"B_cube.fbx", file.icon, false},
          Row{"B_cube.fbx/CubeMat", material.icon, false}, Row{"B_cube.fbx/Cube", mesh.icon, false},
          Row{"a_multi.fbx/Mat_TGA", material.icon, false}, Row{"blender_two_uvmaps.fbx", error.icon, true},
          Row{"blender_two_uvmaps.fbx/TwoUVCube", error.icon, true},
          Row{"blender_two_uvmaps.fbx/TwoUVMat", material.icon, false}}) {
        SCOPED_TRACE(row.path);
        const Look look = lookOf(pane.row(QString::fromUtf8(row.path)));
        EXPECT_EQ(look.icon, row.icon);
        EXPECT_EQ(look.red, row.red);
        EXPECT_EQ(look.paletteText, !row.red);
    }

    // A dropped folder and a file of an unknown kind reach the window; it decides what to add.
    const QString notes = models.temp.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    ASSERT_TRUE(pane.drop({models.temp.filePath(QStringLiteral("multi/textures")), notes}));
    EXPECT_EQ(pane.rows()->rowCount(), 3);
}

TEST(InputSidebar, SelectionFollowsTheTreeAndTheSelectionModel)
{
    Pane pane;
    DroppedModels models;
    ASSERT_TRUE(pane.drop({models.cube(), models.multi()}));
    GraphicsModelFile* multi = pane.project->graphicsModelFiles(false).at(1);
    ASSERT_EQ(multi->filename(true), QStringLiteral("a_multi.fbx"));

    // The window expands the first model file of an addition.
    const QModelIndex fileRow = pane.row(QStringLiteral("a_multi.fbx"));
    EXPECT_FALSE(pane.tree()->isExpanded(fileRow));
    pane.bar.expandItem(multi);
    EXPECT_TRUE(pane.tree()->isExpanded(fileRow));

    // A click on a mesh row selects exactly that mesh.
    const QModelIndex meshRow = pane.rows()->index(pane.rows()->rowCount(fileRow) - 1, 0, fileRow);
    const QRect rect = pane.tree()->visualRect(meshRow);
    ASSERT_TRUE(rect.isValid());
    QTest::mouseClick(pane.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    ASSERT_EQ(pane.selected().size(), 1);
    Mesh* mesh = dynamic_cast<Mesh*>(*pane.selected().constBegin());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), meshRow.data().toString());

    // From elsewhere: a model file and a material select both rows; a texture clears the tree.
    Material* material = multi->scene()->allMaterials().first();
    pane.selection->setSelectedProperties({multi, material});
    EXPECT_EQ(pane.selectedRows(), (QStringList{QStringLiteral("a_multi.fbx"), material->name()}));
    EXPECT_EQ(pane.selected(), (QSet<Property*>{multi, material}));
    Texture* texture = multi->scene()->allTextures().first();
    pane.selection->setSelectedProperties({texture});
    EXPECT_TRUE(pane.selectedRows().isEmpty());

    // A new project: only its rows.
    pane.bar.setProject(pane.controller.newProject());
    EXPECT_EQ(pane.rows()->rowCount(), 0);
}

TEST(InputSidebar, ALoadedModelFileOffersToShowItInTheFileManager)
{
    Pane pane;
    DroppedModels models;
    ASSERT_TRUE(pane.drop({models.cube(), models.multi()}));
    QList<QDBusMessage> calls;
    DesktopInteraction::setShowItemsCall([&](const QDBusMessage& message) {
        calls.append(message);
        return true;
    });

    struct Case
    {
        QString row;
        QStringList actions; // empty: no menu
    };
    const QModelIndex fileRow = pane.row(QStringLiteral("B_cube.fbx"));
    pane.tree()->expand(fileRow);
    const QModelIndex childRow = pane.rows()->index(0, 0, fileRow);
    // Right-clicks the row (or empty space), notes the menu's entries and takes the first.
    const auto menuAt = [&pane](const QModelIndex& index) {
        const QPoint at = index.isValid() ? pane.tree()->visualRect(index).center()
                                          : pane.tree()->viewport()->rect().bottomLeft() + QPoint(5, -5);
        QStringList seen;
        QTimer::singleShot(50, pane.tree(), [&]() {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    seen.append(action->text());
                menu->actions().constFirst()->trigger();
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane.tree()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(pane.tree()->viewport(), &event);
        QTest::qWait(100);
        return seen;
    };
    for (const QModelIndex& index : {fileRow, childRow, QModelIndex()}) {
        SCOPED_TRACE(index.data().toString().toStdString());
        EXPECT_EQ(menuAt(index),
                  index == fileRow ? QStringList{QStringLiteral("Show in File Manager")} : QStringList());
    }
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().arguments().first().toStringList(),
              QStringList{QUrl::fromLocalFile(models.cube()).toString(QUrl::FullyEncoded)});

    // A desktop that can start neither a file manager nor a launcher: a box over the window names the
    // folder to go to (the offscreen platform opens no folder).
    DesktopInteraction::setShowItemsCall([](const QDBusMessage&) { return false; });
    vxtest::SeenMessageBox box;
    vxtest::ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Ok, &box));
    menuAt(fileRow);
    EXPECT_TRUE(QTest::qWaitFor([&script] { return script.answered() == 1; }));
    DesktopInteraction::setShowItemsCall({});
    EXPECT_EQ(box.text, QStringLiteral("No file manager could be opened."));
    EXPECT_TRUE(box.informativeText.contains(QStringLiteral("\n\n") + QFileInfo(models.cube()).absolutePath()))
        << box.informativeText.toStdString();
    EXPECT_TRUE(box.buttons.contains(QStringLiteral("Copy Path")));
    EXPECT_EQ(box.parent, &pane.bar);
    EXPECT_EQ(box.modality, Qt::WindowModal);
}

// The road of a user: models dropped on the tree, an output folder chosen, the packer run.
TEST(InputSidebar, DroppedModelsArePackedIntoTheChosenFolder)
{
    Pane pane;
    OutputSidebar output(nullptr);
    output.setProject(pane.project);
    output.show();
    QTemporaryDir temp;
    ASSERT_TRUE(pane.drop({vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")),
                           vxtest::fixturePath(QStringLiteral("blender_shared_material"))}));
    ASSERT_EQ(pane.project->graphicsModelFiles(false).size(), 2);
    GUndoStack* stack = pane.project->undoStack();
    const int steps = stack->count();
    const QByteArray before = DataModelWriter().toBytes(pane.project.data(), temp.filePath(QStringLiteral("p.vx3d")));

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString out = temp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(out, &seen)).then([](QWidget* w) {
        EXPECT_NE(qobject_cast<PackerDialog*>(w), nullptr);
    });
    ProgressRecorder recorder;
    QTest::mouseClick(output.findChild<QPushButton*>(), Qt::LeftButton);
    // The run has ended once its dialog, shown and answered, has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.answered() == 2 && recorder.dialog.isNull(); }, 120000));

    EXPECT_EQ(seen.directory, QDir(documents).absolutePath());
    ASSERT_FALSE(recorder.shown.isEmpty());
    EXPECT_EQ(recorder.shown.first().text, QStringLiteral("Collecting polygon data..."));
    EXPECT_EQ(recorder.shown.last().text, QStringLiteral("Done!"));
    for (int i = 1; i < recorder.shown.size(); ++i)
        EXPECT_GE(recorder.shown.at(i).value, recorder.shown.at(i - 1).value);
    const QStringList written = filesBelow(out);
    EXPECT_TRUE(written.contains(QStringLiteral("blender_cube_png.fbx")));
    EXPECT_TRUE(written.contains(QStringLiteral("blender_shared_material.fbx")));
    EXPECT_FALSE(written.filter(QRegularExpression(QStringLiteral("^textures/000-.*\\.png$"))).isEmpty());

    ASSERT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->text(steps), QStringLiteral("change output directory"));
    stack->undo();
    EXPECT_EQ(DataModelWriter().toBytes(pane.project.data(), temp.filePath(QStringLiteral("p.vx3d"))), before);
}
