// The model tree: rows of model files with their materials and meshes, their look, blocked nodes,
// and top-level rows that follow the project's model files.
#include "AppTestSupport.h"
#include "ItemModelTestSupport.h"

#include "app/FileTreeModel.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/property/ChangeManager.h"
#include "qel_tools/widgets/GIcon.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QRegularExpression>

#include <memory>

using namespace vx;

using namespace apptest;

namespace {

// Fixture paths below the fixture folder, which add() turns into full ones. The last part of a
// path is also the text of the file's row, so textureLayers is found as
// "maya_texture_layers_7500_binary.fbx", without the "ufbx_" of its folder.
const QString sharedMaterial = QStringLiteral("blender_shared_material/blender_shared_material.fbx");
const QString multiMaterial = QStringLiteral("blender_multi_material/blender_multi_material.fbx");
const QString twoUvMaps = QStringLiteral("blender_two_uvmaps/blender_two_uvmaps.fbx");
const QString textureLayers = QStringLiteral(
    "ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx");
const QString spider = QStringLiteral("assimp_spider_7400_binary/spider.fbx");

// A project with its model tree, watched by QAbstractItemModelTester (fatal) and a row log.
struct Tree
{
    // After construction there is just an empty project. The model, the tester and the log stay
    // null until build(), so row() must not be called before it.
    Tree() { GApplicationAddons::registerFrameworkResources(); }

    // Kept apart from the constructor so that a test chooses what the model finds at its creation:
    // files added before build() are there from the start and leave no log entry, files added
    // after it arrive as row changes. The model comes first because the tester and the log both
    // take a pointer to it.
    void build()
    {
        model = std::make_unique<FileTreeModel>(project);
        // In fatal mode an inconsistency the tester finds, such as a wrong parent or a row count
        // that does not fit the signals, ends the whole test program at once instead of failing
        // one expectation.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        log = std::make_unique<vxtest::RowLog>(model.get());
    }
    GraphicsModelFile* add(const QString& relative)
    {
        GraphicsModelFile* file = vxtest::addModel(*project, vxtest::fixturePath(relative));
        // A failed load is recorded here but does not stop the test, so a caller that goes on to
        // use the returned pointer has to assert it first.
        EXPECT_TRUE(file) << relative.toStdString();
        return file;
    }
    // Finds a row by the texts shown on the way down, one level for each part between slashes:
    // "spider.fbx/Kopf" first looks among the top-level rows, then among the children of the row
    // found. Of siblings with the same text the first is taken. Callers check the result for
    // validity before relying on it.
    QModelIndex row(const QString& path) const
    {
        QModelIndex index;
        for (const QString& name : path.split(QLatin1Char('/'))) {
            // A copy, because index is reset for the search on this level while its old value is
            // still needed as the parent.
            const QModelIndex parent = index;
            index = QModelIndex();
            for (int r = 0; r < model->rowCount(parent) && !index.isValid(); ++r)
                if (model->data(model->index(r, 0, parent)).toString() == name)
                    index = model->index(r, 0, parent);
        }
        return index;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // log and the tester go before the model they watch, and the model before the project it
    // shows.
    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    std::unique_ptr<FileTreeModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<vxtest::RowLog> log;
};

// What a row looks like: its icon (by identity) and whether its text is red.
struct Look
{
    // The icon's cache key. Copies of one QIcon share it and separately made icons differ, so
    // equal keys on two rows mean that the model handed out the same icon for both.
    qint64 icon;
    bool red;
};

// Checks the types of both values before converting them, since QVariant would otherwise quietly
// give a default icon or colour for a wrong type.
Look lookOf(const QAbstractItemModel& model, const QModelIndex& index)
{
    const QVariant decoration = model.data(index, Qt::DecorationRole);
    const QVariant foreground = model.data(index, Qt::ForegroundRole);
    EXPECT_EQ(decoration.userType(), QMetaType::QIcon);
    EXPECT_EQ(foreground.userType(), QMetaType::QColor);
    const QColor colour = foreground.value<QColor>();
    // Any colour but red must be the palette's text colour, so a Look with red == false stands for
    // normal text and not just for some other colour.
    if (colour != QColor(Qt::red)) {
        EXPECT_EQ(colour, QGuiApplication::palette().color(QPalette::Text));
    }
    return {decoration.value<QIcon>().cacheKey(), colour == QColor(Qt::red)};
}

} // namespace

TEST(FileTreeModel, ProjectWithoutModelFilesHasNoRows)
{
    Tree tree;
    tree.build();
    EXPECT_EQ(tree.model->rowCount(), 0);
    // With no rows, row 0 is already out of range and has to give an invalid index.
    EXPECT_FALSE(tree.model->index(0, 0).isValid());
}

TEST(FileTreeModel, LoadedFileShowsItsMaterialsThenItsMeshes)
{
    Tree tree;
    tree.add(sharedMaterial);
    tree.add(multiMaterial);
    tree.build();
    // The dump indents children by two spaces and ends each row with a line feed. Files keep the
    // order in which they were added.
    EXPECT_EQ(vxtest::dumpModel(*tree.model),
              QStringLiteral("blender_shared_material.fbx\n  SharedMat\n  CubeA\n  CylinderB\n"
                             "blender_multi_material.fbx\n  Mat_PNG\n  Mat_JPG\n  Mat_TGA\n  MultiMatCube\n"));
    const QModelIndex cube = tree.row(QStringLiteral("blender_multi_material.fbx/MultiMatCube"));
    ASSERT_TRUE(cube.isValid());
    // The two lookups are checked in opposite directions: from an index to its object, then from
    // an object to its index. The file at position 1 of the project is expected at top-level row
    // 1.
    EXPECT_EQ(tree.model->propertyAtIndex(cube),
              tree.project->graphicsModelFiles(true).at(1)->scene()->meshes().first());
    EXPECT_EQ(tree.model->indexOfProperty(tree.project->graphicsModelFiles(true).at(1)), tree.model->index(1, 0));
}

TEST(FileTreeModel, FileThatDidNotLoadIsOneRedRowWithTheErrorIcon)
{
    Tree tree;
    // Built by hand because add() expects the load to succeed. The file name is set after the
    // failed load, and the file then joins the list like any other.
    auto* missing = new GraphicsModelFile(tree.project.data());
    EXPECT_FALSE(missing->load(QStringLiteral("/a/b/c.fbx")));
    missing->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(QStringLiteral("/a/b/c.fbx")));
    tree.project->graphicsModelFilesProp()->add(missing, QStringLiteral("add model file"));
    tree.add(sharedMaterial);
    tree.build();

    // Keeps the first two lines of the dump. The second file following "c.fbx" directly shows that
    // the unloaded file has no child rows between them.
    EXPECT_EQ(vxtest::dumpModel(*tree.model).section(QLatin1Char('\n'), 0, 1),
              QStringLiteral("c.fbx\nblender_shared_material.fbx"));
    const Look unloaded = lookOf(*tree.model, tree.model->index(0, 0));
    const Look loaded = lookOf(*tree.model, tree.model->index(1, 0));
    EXPECT_TRUE(unloaded.red);
    EXPECT_FALSE(loaded.red);
    EXPECT_NE(unloaded.icon, loaded.icon) << "the error icon in place of the model file icon";
    EXPECT_EQ(tree.model->rowCount(tree.model->index(0, 0)), 0);
    // Its tool tip says why.
    EXPECT_EQ(tree.model->data(tree.model->index(0, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("Failed to load /a/b/c.fbx: File not found"));
}

// Two model files of one name are told apart by their folders; the tool tip holds the whole path.
TEST(FileTreeModel, FilesOfOneNameShowTheirFolderAndEveryFileItsPathAsToolTip)
{
    Tree tree;
    for (const char* path : {"/models/harbour/scene.fbx", "/models/castle/scene.fbx", "/models/castle/tower.fbx"}) {
        auto* file = new GraphicsModelFile(tree.project.data());
        // The name is set without an undo step, so adding a file to the list is the one step it
        // leaves on the stack. The undo calls below count on one step per file. None of these
        // files is loaded; their paths are enough for the top-level rows.
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(QString::fromLatin1(path)));
        tree.project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    }
    tree.build();
    QStringList shown;
    QStringList tips;
    for (int row = 0; row < tree.model->rowCount(); ++row) {
        shown.append(tree.model->data(tree.model->index(row, 0)).toString());
        tips.append(tree.model->data(tree.model->index(row, 0), Qt::ToolTipRole).toString());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("scene.fbx (harbour)"), QStringLiteral("scene.fbx (castle)"),
                                  QStringLiteral("tower.fbx")}));
    EXPECT_EQ(tips,
              (QStringList{QStringLiteral("/models/harbour/scene.fbx"), QStringLiteral("/models/castle/scene.fbx"),
                           QStringLiteral("/models/castle/tower.fbx")}));

    // The names follow the list through undo and redo.
    tree.project->undoStack()->undo();
    // The second undo takes away castle/scene.fbx after castle/tower.fbx. The harbour file is then
    // the only "scene.fbx", so its row must drop the folder although the file itself did not
    // change.
    tree.project->undoStack()->undo();
    ASSERT_EQ(tree.model->rowCount(), 1);
    EXPECT_EQ(tree.model->data(tree.model->index(0, 0)).toString(), QStringLiteral("scene.fbx"));
    // One redo brings castle/scene.fbx back, the name is shared again and the folder returns to
    // the text.
    tree.project->undoStack()->redo();
    ASSERT_EQ(tree.model->rowCount(), 2);
    EXPECT_EQ(tree.model->data(tree.model->index(1, 0)).toString(), QStringLiteral("scene.fbx (castle)"));
}

TEST(FileTreeModel, BlockedNodesAreRedWithTheErrorIconAndOnlyThey)
{
    Tree tree;
    GraphicsModelFile* spiderFile = tree.add(spider);
    GraphicsModelFile* good = tree.add(sharedMaterial);
    tree.add(twoUvMaps);
    tree.add(textureLayers);
    ASSERT_TRUE(spiderFile && good);
    // One blocked mesh among nineteen.
    for (Mesh* mesh : spiderFile->scene()->meshes())
        if (mesh->name() == QLatin1String("Kopf"))
            mesh->setBlocked(QStringLiteral("mesh defines multiple uv sets"));
    // Built after the mesh is blocked, so this test covers how the model shows existing blocks,
    // not how it reacts to a new one.
    tree.build();
    const QAbstractItemModel& model = *tree.model;

    // Four reference looks, one for each kind of row. The table below compares further rows with
    // these instead of with fixed icons.
    const Look error = lookOf(model, tree.row(QStringLiteral("spider.fbx/Kopf")));
    const Look mesh = lookOf(model, tree.row(QStringLiteral("spider.fbx/Kopf2")));
    const Look material = lookOf(model, tree.row(QStringLiteral("spider.fbx/Skin")));
    const Look file = lookOf(model, tree.row(QStringLiteral("blender_shared_material.fbx")));
    EXPECT_TRUE(error.red);
    EXPECT_FALSE(mesh.red);
    EXPECT_FALSE(material.red);
    EXPECT_FALSE(file.red);
    // A set drops duplicates, so four entries prove that the icons all differ. Without this, a
    // mesh row wrongly showing the material icon could still pass the comparisons below.
    EXPECT_EQ(QSet<qint64>({error.icon, mesh.icon, material.icon, file.icon}).size(), 4) << "four different icons";

    struct Case
    {
        const char* row;
        qint64 icon;
        bool red;
    };
    // A block is shown on the blocked node and on the file above it, but does not spread to its
    // siblings: Kopf turns spider.fbx red while OK and BeinTex stay normal, and TwoUVCube leaves
    // TwoUVMat normal.
    const Case cases[] = {
        {"spider.fbx", error.icon, true}, // a blocked mesh below
        {"spider.fbx/OK", mesh.icon, false},
        {"spider.fbx/BeinTex", material.icon, false},
        {"blender_shared_material.fbx/SharedMat", material.icon, false},
        {"blender_shared_material.fbx/CubeA", mesh.icon, false},
        {"blender_two_uvmaps.fbx", error.icon, true},
        {"blender_two_uvmaps.fbx/TwoUVCube", error.icon, true}, // two UV sets
        {"blender_two_uvmaps.fbx/TwoUVMat", material.icon, false},
        {"maya_texture_layers_7500_binary.fbx/lambert2", error.icon, true}, // a layered texture
        {"maya_texture_layers_7500_binary.fbx/pCube1", error.icon, true},   // blocked itself and below
    };
    for (const Case& c : cases) {
        const QModelIndex index = tree.row(QString::fromLatin1(c.row));
        // Stops at a path that finds no row, naming it, before lookOf() would report confusing
        // type mismatches for an invalid index.
        ASSERT_TRUE(index.isValid()) << c.row;
        const Look look = lookOf(model, index);
        EXPECT_EQ(look.icon, c.icon) << c.row;
        EXPECT_EQ(look.red, c.red) << c.row;
    }
}

TEST(FileTreeModel, NoRowCanBeEditedAndOtherRolesAreEmpty)
{
    Tree tree;
    tree.add(sharedMaterial);
    tree.build();
    const QModelIndex file = tree.model->index(0, 0);
    // Taken after loading, which itself adds to the stack, so that the comparison at the end sees
    // just the refused edits.
    const int steps = tree.project->undoStack()->count();
    // One row of each kind: the file, its material SharedMat at child row 0 and its mesh CylinderB
    // at child row 2.
    for (const QModelIndex& index : {file, tree.model->index(0, 0, file), tree.model->index(2, 0, file)}) {
        EXPECT_FALSE(tree.model->flags(index) & Qt::ItemIsEditable);
        EXPECT_FALSE(tree.model->setData(index, QStringLiteral("renamed"), Qt::EditRole));
        EXPECT_FALSE(tree.model->setData(index, QStringLiteral("renamed"), Qt::DisplayRole));
        for (int role : {Qt::FontRole, Qt::BackgroundRole, Qt::EditRole, Qt::StatusTipRole})
            EXPECT_FALSE(tree.model->data(index, role).isValid()) << role;
        // Only a model file's row has a tool tip: its whole path.
        EXPECT_EQ(tree.model->data(index, Qt::ToolTipRole).isValid(), index == file);
    }
    EXPECT_EQ(tree.model->data(file).toString(), QStringLiteral("blender_shared_material.fbx"));
    EXPECT_EQ(tree.project->undoStack()->count(), steps) << "no edit reached the project";
}

TEST(FileTreeModel, TopLevelRowsFollowTheModelFilesWithUndoAndRedo)
{
    Tree tree;
    tree.add(sharedMaterial);
    tree.build();
    auto* files = tree.project->graphicsModelFilesProp();

    tree.add(multiMaterial);
    // The log gives the first and last row of a change, so "1-1" is a single row appended after
    // the file that was there at build().
    EXPECT_EQ(tree.log->rowChanges(), QStringList{QStringLiteral("insert top 1-1")}) << "at once";
    // Three materials and one mesh: the children are there as soon as the file's row is.
    EXPECT_EQ(tree.model->rowCount(tree.model->index(1, 0)), 4);

    tree.log->clear();
    // Has to be taken before the removal, as it is compared with the model afterwards: the rows
    // that remain move up from 1 to 0 and must still be recognised as the same ones.
    const vxtest::RowIdentity before(tree.model.get());
    files->remove(0, QStringLiteral("remove model file"));
    EXPECT_EQ(tree.log->rowChanges(), QStringList{QStringLiteral("remove top 0-0")});
    EXPECT_EQ(vxtest::dumpModel(*tree.model),
              QStringLiteral("blender_multi_material.fbx\n  Mat_PNG\n  Mat_JPG\n  Mat_TGA\n  MultiMatCube\n"));
    EXPECT_EQ(before.mismatch(), QString());

    tree.log->clear();
    // The undo puts the first file back at row 0, which makes two rows again, so the file added
    // next lands at row 2.
    tree.project->undoStack()->undo();
    tree.add(twoUvMaps);
    EXPECT_EQ(tree.log->rowChanges(),
              (QStringList{QStringLiteral("insert top 0-0"), QStringLiteral("insert top 2-2")}));
    EXPECT_EQ(tree.model->rowCount(tree.model->index(0, 0)), 3) << "the file comes back with its children";

    // The last file to the front, then everything undone and redone.
    tree.log->clear();
    // Changes a copy of the list and sets it as a whole. The order shared, multi, two becomes two,
    // shared, multi, and the model has to recognise this as one moved row rather than as a removal
    // and an insertion.
    PropertyList::Items order = files->value();
    order.move(2, 0);
    files->setValue(order, QStringLiteral("move model file"));
    EXPECT_EQ(tree.log->rowChanges(), QStringList{QStringLiteral("move top 2 -> 0")});
    const QString moved = vxtest::dumpModel(*tree.model);

    // Goes back past build() as well: the first file was added through the same stack, which is
    // why no row is left at the end.
    while (tree.project->undoStack()->canUndo())
        tree.project->undoStack()->undo();
    EXPECT_EQ(tree.model->rowCount(), 0);
    while (tree.project->undoStack()->canRedo())
        tree.project->undoStack()->redo();
    EXPECT_EQ(vxtest::dumpModel(*tree.model), moved);
}

TEST(FileTreeModel, BulkChangesAreFollowedWhenAnnounced)
{
    Tree tree;
    tree.add(sharedMaterial);
    tree.add(multiMaterial);
    tree.build();
    auto* files = tree.project->graphicsModelFilesProp();

    GUndoStack* stack = tree.project->undoStack();
    // From here the list changes but its announcements wait for the end of the macro, so the model
    // must keep its old rows until then.
    stack->beginMacroAndDeferAllAnnouncements(QStringLiteral("several"));
    tree.add(twoUvMaps);
    files->remove(0, QStringLiteral("remove model file"));
    tree.add(spider);
    EXPECT_EQ(tree.log->rowChanges(), QStringList()) << "nothing before the announcement";
    stack->endMacroAndExecuteAnnouncements();
    // One announcement for the whole macro: the differing range is replaced.
    EXPECT_EQ(tree.log->rowChanges(),
              (QStringList{QStringLiteral("remove top 0-1"), QStringLiteral("insert top 0-2")}));
    // Keeps the lines that do not start with white space, which are the top-level rows; children
    // are indented in the dump.
    EXPECT_EQ(
        vxtest::dumpModel(*tree.model).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\S"))),
        (QStringList{QStringLiteral("blender_multi_material.fbx"), QStringLiteral("blender_two_uvmaps.fbx"),
                     QStringLiteral("spider.fbx")}));

    // Undoing the macro replays its steps backwards, each announced on its own.
    tree.log->clear();
    stack->undo();
    // Backwards from multi, two, spider: spider leaves row 2, shared returns at row 0, and two,
    // pushed down to row 2 by that, leaves last.
    EXPECT_EQ(tree.log->rowChanges(), (QStringList{QStringLiteral("remove top 2-2"), QStringLiteral("insert top 0-0"),
                                                   QStringLiteral("remove top 2-2")}));
    // One line feed per row: four for the shared file with its three children and five for the
    // multi file with its four.
    EXPECT_EQ(vxtest::dumpModel(*tree.model).count(QLatin1Char('\n')), 9);

    // A sort of the unordered model file list keeps every row where it is.
    tree.log->clear();
    // The rows stand as shared, multi here, so a sort by name that did reach them would swap them
    // and show up in the log.
    ChangeManager::instance()->startBulkOperation({});
    files->sort();
    ChangeManager::instance()->finishBulkOperation(true);
    EXPECT_EQ(tree.log->rowChanges(), QStringList());
}

TEST(FileTreeModel, RowsShowTheKitsPicturesForTheirKind)
{
    Tree tree;
    GraphicsModelFile* file = tree.add(twoUvMaps);
    tree.add(sharedMaterial);
    ASSERT_TRUE(file);
    tree.build();
    // Compares pixels at one fixed size, because the model's icon and the one made from the
    // resource below are separate objects whose cache keys need not match.
    const auto picture = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    const struct
    {
        const char* row;
        const char* resource;
    } cases[] = {
        {"blender_shared_material.fbx", ":/qel_tools/icons-mono-outline/small_fbx.svg"},
        {"blender_shared_material.fbx/CubeA", ":/qel_tools/icons-mono-outline/small_mesh.svg"},
        {"blender_shared_material.fbx/SharedMat", ":/qel_tools/icons-mono-outline/small_mat.svg"},
        {"blender_two_uvmaps.fbx/TwoUVCube", ":/qel_tools/icons/Icons_Error.svg"},
    };
    // The pictures met so far, so that each kind is also checked to look different from the ones
    // before it.
    QList<QImage> seen;
    for (const auto& c : cases) {
        const QModelIndex index = tree.row(QString::fromLatin1(c.row));
        ASSERT_TRUE(index.isValid()) << c.row;
        const QImage shown = picture(tree.model->data(index, Qt::DecorationRole).value<QIcon>());
        // Two null images compare equal, so without this check a picture missing on both sides
        // would pass as a match.
        ASSERT_FALSE(shown.isNull()) << c.row;
        EXPECT_EQ(shown, picture(GIcon(QString::fromLatin1(c.resource)))) << c.row;
        EXPECT_FALSE(seen.contains(shown)) << c.row << " looks like another kind";
        seen.append(shown);
    }
}
