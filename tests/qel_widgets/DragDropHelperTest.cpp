#include "DragAndDrop.h"

#include "qel_tools/widgets/DragDropHelper.h"
#include "qel_tools/widgets/GNestedLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

using namespace vx;

namespace {

// A widget that takes drops the way the program's views do: it forwards its drag events to the helper.
class DropTarget : public QWidget
{
public:
    template <typename Accepted>
    explicit DropTarget(Accepted accepted, QWidget* parent = nullptr)
        : QWidget(parent)
        , helper(this, accepted)
    {
        resize(200, 100);
    }

    DragDropHelper helper;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { helper.handleDragEnter(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { helper.handleDragMove(event); }
    void dropEvent(QDropEvent* event) override { helper.handleDropEvent(event); }
};

struct DragResult
{
    bool enterAccepted = false;
    bool dropAccepted = false;
};

// Sends the events a desktop drag of the given paths over the widget's middle produces.
DragResult dragAndDrop(QWidget* target, const QStringList& paths)
{
    vxtest::Drag drag(target, paths, Qt::CopyAction | Qt::MoveAction);
    DragResult result;
    result.enterAccepted = drag.entered();
    result.dropAccepted = result.enterAccepted && drag.release();
    return result;
}

class DragDropHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"c.png", "a.png", "b.jpg", "notes.txt", "a.PNG", "shot.png.bak"}) {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("b.png")));
    }

    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
};

TEST_F(DragDropHelperTest, FittingFilesArriveInDragOrderAfterTheDrop)
{
    DropTarget target(QStringList{QStringLiteral("png"), QStringLiteral("jpg")});
    target.show();
    EXPECT_TRUE(target.acceptDrops());
    QSignalSpy spy(&target.helper, &DragDropHelper::filesDropped);

    QElapsedTimer clock;
    clock.start();
    const DragResult result = dragAndDrop(&target, {path("c.png"), path("notes.txt"), path("b.jpg"), path("a.png")});
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_TRUE(result.dropAccepted);
    // The drop event returns before anything is reported.
    EXPECT_EQ(spy.count(), 0);

    ASSERT_TRUE(spy.wait(60000));
    EXPECT_GE(clock.elapsed(), 10);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), (QStringList{path("c.png"), path("b.jpg"), path("a.png")}));
}

// A drop is an answer to the widget's window: from the drop until its files are handed on the window is held
// (a project is opened into it meanwhile no more than into one with a dialog up, and a close waits), and
// the files go where the binding made at the drop sends them. A widget that goes first lets the window go.
TEST_F(DragDropHelperTest, TheWindowIsHeldFromTheDropUntilTheFilesGoWhereTheDropBoundThem)
{
    QWidget window;
    auto* target = new DropTarget(DragDropHelper::AcceptExisting, &window);
    window.show();
    int bound = 0;
    bool heldAtHandOff = true;
    QStringList handed;
    target->helper.setDropBinding([&](DragDropHelper::HandOff handOff) {
        ++bound;
        return DragDropHelper::HandOff([&, handOff](const QStringList& files) {
            heldAtHandOff = GPendingAnswer::isPendingOver(&window);
            handed = files;
            handOff(files);
        });
    });
    QSignalSpy spy(&target->helper, &DragDropHelper::filesDropped);

    EXPECT_TRUE(dragAndDrop(target, {path("a.png")}).dropAccepted);
    EXPECT_EQ(bound, 1);
    EXPECT_TRUE(GPendingAnswer::isPendingOver(&window));
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_FALSE(heldAtHandOff);
    EXPECT_EQ(handed, QStringList{path("a.png")});
    EXPECT_FALSE(GPendingAnswer::isPendingOver(&window));

    EXPECT_TRUE(dragAndDrop(target, {path("b.jpg")}).dropAccepted);
    EXPECT_TRUE(GPendingAnswer::isPendingOver(&window));
    delete target;
    EXPECT_FALSE(GPendingAnswer::isPendingOver(&window));
}

TEST_F(DragDropHelperTest, AcceptanceByKind)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<DropTarget>()> make;
        QStringList dragged;
        QStringList delivered; // empty: the drag is refused
    };
    const QString nowhere = folder.filePath(QStringLiteral("missing.png"));
    const std::vector<Case> cases = {
        {"suffixes are case-sensitive and a folder is no file",
         [] { return std::make_unique<DropTarget>(QStringList{QStringLiteral("png")}); },
         {path("a.PNG"), path("b.png"), path("a.png")},
         {path("a.png")}},
        {"the suffix must end the name",
         [] { return std::make_unique<DropTarget>(QStringList{QStringLiteral("png")}); },
         {path("shot.png.bak")},
         {}},
        {"an empty suffix list takes every existing file, no folder",
         [] { return std::make_unique<DropTarget>(QStringList{}); },
         {path("notes.txt"), path("b.png"), nowhere, path("a.PNG")},
         {path("notes.txt"), path("a.PNG")}},
        {"existing paths include folders",
         [] { return std::make_unique<DropTarget>(DragDropHelper::AcceptExisting); },
         {nowhere, path("b.png"), path("notes.txt")},
         {path("b.png"), path("notes.txt")}},
        {"folders only",
         [] { return std::make_unique<DropTarget>(DragDropHelper::AcceptDirectories); },
         {path("notes.txt"), folder.path(), path("b.png")},
         {folder.path(), path("b.png")}},
        {"nothing fits",
         [] { return std::make_unique<DropTarget>(QStringList{QStringLiteral("jpg")}); },
         {path("notes.txt"), nowhere},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DropTarget> target = c.make();
        target->show();
        QSignalSpy spy(&target->helper, &DragDropHelper::filesDropped);
        const DragResult result = dragAndDrop(target.get(), c.dragged);
        EXPECT_EQ(result.enterAccepted, !c.delivered.isEmpty());
        if (c.delivered.isEmpty()) {
            EXPECT_FALSE(spy.wait(50));
            continue;
        }
        ASSERT_TRUE(spy.wait(60000));
        EXPECT_EQ(spy.at(0).at(0).toStringList(), c.delivered);
    }
}

TEST_F(DragDropHelperTest, UrlsThatAreNoLocalFilesAreLeftOut)
{
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.org/a.png")), QUrl::fromLocalFile(path("a.png"))});
    EXPECT_EQ(DragDropHelper::getLocalFilesFromMimeData(&data), (QStringList{QString(), path("a.png")}));
}

TEST_F(DragDropHelperTest, WhileADialogIsModalOnlyItsWidgetsTakeDrops)
{
    DropTarget mainTarget(DragDropHelper::AcceptExisting);
    mainTarget.show();

    QDialog dialog(&mainTarget);
    auto* inDialog = new DropTarget(DragDropHelper::AcceptExisting, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(inDialog);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    QSignalSpy mainSpy(&mainTarget.helper, &DragDropHelper::filesDropped);
    EXPECT_FALSE(dragAndDrop(&mainTarget, {path("a.png")}).enterAccepted);

    QSignalSpy dialogSpy(&inDialog->helper, &DragDropHelper::filesDropped);
    EXPECT_TRUE(dragAndDrop(inDialog, {path("a.png")}).dropAccepted);
    ASSERT_TRUE(dialogSpy.wait(60000));
    EXPECT_EQ(mainSpy.count(), 0);

    dialog.close();
    EXPECT_TRUE(dragAndDrop(&mainTarget, {path("a.png")}).dropAccepted);
    EXPECT_TRUE(mainSpy.wait(60000));
}

// Regression: a drag that entered before a dialog of the window came up (the close prompt) was taken on its
// release: the files were added under the prompt, which did not name them, and its Save left them out. The
// release asks again what the drag enter asks, and so does a drop on a window whose owner stopped taking
// drops meanwhile (its window closing): the source is told the drop was ignored and the owner hears of it.
TEST_F(DragDropHelperTest, ADropReleasedOnceADialogIsUpOrTheOwnerTakesNoDropsIsRefused)
{
    const struct
    {
        const char* name;
        bool dialog;     // a dialog modal to the window comes up between the enter and the release
        bool ownerTakes; // what the owner says on the release
    } cases[] = {
        {"a dialog of the window up", true, true},
        {"the owner takes no drops", false, false},
        {"neither: taken", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* target = new DropTarget(DragDropHelper::AcceptExisting, &window);
        window.show();
        bool takes = true;
        target->helper.setDropCheck([&takes] { return takes; });
        QSignalSpy dropped(&target->helper, &DragDropHelper::filesDropped);
        QSignalSpy refused(&target->helper, &DragDropHelper::dropRefused);

        vxtest::Drag drag(target, {path("a.png")}, Qt::CopyAction | Qt::MoveAction);
        ASSERT_TRUE(drag.entered());
        QDialog dialog(&window);
        if (c.dialog) {
            dialog.setWindowModality(Qt::WindowModal);
            dialog.open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        }
        takes = c.ownerTakes;
        const bool taken = !c.dialog && c.ownerTakes;
        EXPECT_EQ(drag.release(), taken);
        if (taken) {
            ASSERT_TRUE(dropped.wait(60000));
            EXPECT_TRUE(refused.isEmpty());
            continue;
        }
        EXPECT_EQ(drag.dropAction(), Qt::IgnoreAction);
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused.first().first().toStringList(), QStringList{path("a.png")});
        EXPECT_FALSE(GPendingAnswer::isPendingOver(&window)) << "nothing is to be handed on";
        dialog.close();
        // A drag enter is refused while the owner takes no drops.
        EXPECT_EQ(dragAndDrop(target, {path("a.png")}).enterAccepted, c.ownerTakes);
    }
}

} // namespace
