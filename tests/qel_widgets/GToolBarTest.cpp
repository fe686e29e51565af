/*
 * Drives a toolbar wrapper and its actions through a real main window. The fixture fills the bar
 * with four buttons, a fixed gap and a flexible one, then shows the window and waits until it is
 * exposed, so that the layout tests read settled geometry. Those tests reach the Qt bar inside the
 * wrapper and look a button up through the position of its action in the fixture's list. The
 * action test needs no window and triggers its actions directly.
 */
#include "qel_tools/widgets/GToolBar.h"
#include "qel_tools/widgets/GAction.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace vx;

namespace {

// Counts instead of setting a flag, so that a slot fired too often shows as well as one not fired.
// Q_OBJECT in a .cpp file is why the file ends by including its own moc output.
class Receiver : public QObject
{
    Q_OBJECT

public:
    int hits = 0;

public slots:
    void hit() { ++hits; }
};

TEST(GAction, SlotFiresOnEveryTriggerAndNullSlotConnectsNothing)
{
    Receiver receiver;
    auto* connected = new GAction(QStringLiteral("&Open"), &receiver, &Receiver::hit);
    auto* bare = new GAction(GIcon(QStringLiteral(":/qel_tools/icons/Icons_Open.svg")), QStringLiteral("Open"),
                             &receiver, nullptr);
    EXPECT_EQ(connected->parent(), &receiver);
    connected->trigger();
    connected->trigger();
    bare->trigger();
    // Two triggers of the connected action make 2; a connection from the bare one would make 3.
    EXPECT_EQ(receiver.hits, 2);

    for (const GAction* action : {connected, bare}) {
        EXPECT_FALSE(action->isIconVisibleInMenu());
        EXPECT_EQ(action->menuRole(), QAction::NoRole);
    }
    EXPECT_FALSE(bare->icon().isNull());

    // Without a parent nothing else deletes the separator, so the test owns it.
    std::unique_ptr<GAction> separator(GAction::separator());
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(separator->parent(), nullptr);
}

class ToolBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(640, 400);
        toolBar = std::make_unique<GToolBar>(QStringLiteral("Toolbar"), &window);
        toolBar->setIconSize(QSize(24, 24));
        for (const char* text : {"New", "Open", "Save", "Feedback"})
            actions << new GAction(QString::fromLatin1(text), &window, nullptr);
        // The order of these calls is the layout the tests rely on: New, Open, fixed gap, Save,
        // flexible gap, Feedback.
        toolBar->addAction(actions[0]);
        toolBar->addAction(actions[1]);
        toolBar->addSeparator(false);
        toolBar->addAction(actions[2]);
        toolBar->addSeparator(true);
        toolBar->addAction(actions[3]);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The index must be that of an action already on the bar, as widgetForAction() returns null
    // for others. The rectangle is in the bar's coordinates, so it compares directly with
    // contentsRect().
    QRect buttonGeometry(int index) const { return toolBar->toolBar()->widgetForAction(actions[index])->geometry(); }

    QMainWindow window;
    // Declared after the window, so it is destroyed first, while the window still exists.
    std::unique_ptr<GToolBar> toolBar;
    QList<GAction*> actions;
};

TEST_F(ToolBarTest, BarIsFixedInTheWindowAndNamedByItsIdentifier)
{
    QToolBar* bar = toolBar->toolBar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("Toolbar"));
    EXPECT_EQ(window.toolBarArea(bar), Qt::TopToolBarArea);
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_EQ(bar->iconSize(), QSize(24, 24));
    EXPECT_EQ(bar->width(), window.width());
}

TEST_F(ToolBarTest, FixedSeparatorIsTwoFixedSpacesAndFlexibleOnePushesTheRestToTheEnd)
{
    QToolBar* bar = toolBar->toolBar();
    const QList<QWidget*> fixed = bar->findChildren<QWidget*>(QStringLiteral("fixedSpace"));
    const QList<QWidget*> flexible = bar->findChildren<QWidget*>(QStringLiteral("flexibleSpace"));
    ASSERT_EQ(fixed.size(), 2);
    ASSERT_EQ(flexible.size(), 1);
    for (const QWidget* space : fixed)
        EXPECT_EQ(space->width(), GToolBar::FixedSpaceWidth);

    // Buttons stand in the order added; the fixed gap separates Open and Save.
    EXPECT_LT(buttonGeometry(0).right(), buttonGeometry(1).left());
    // QRect::right() is the last column inside the button: Open ending at 99 with two gaps of
    // width w puts Save at 100 + 2w, a difference of 2w + 1.
    EXPECT_GE(buttonGeometry(2).left() - buttonGeometry(1).right(), 2 * GToolBar::FixedSpaceWidth);
    EXPECT_LT(buttonGeometry(1).right(), buttonGeometry(2).left());

    // The flexible space fills the rest of the bar, so the last button sits at its right end.
    const QRect contents = bar->contentsRect();
    EXPECT_GE(buttonGeometry(3).right(), contents.right() - 16);
    EXPECT_GT(flexible.first()->width(), contents.width() / 2);

    window.resize(900, 400);
    // The layout passes the new width on through events, so the geometry is read only once the bar
    // has it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->width() == 900; }));
    EXPECT_GE(buttonGeometry(3).right(), bar->contentsRect().right() - 16);
}

TEST_F(ToolBarTest, ClickingAButtonTriggersItsAction)
{
    QSignalSpy triggered(actions[2], &QAction::triggered);
    auto* button = qobject_cast<QToolButton*>(toolBar->toolBar()->widgetForAction(actions[2]));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Save"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
}

} // namespace

#include "GToolBarTest.moc"
