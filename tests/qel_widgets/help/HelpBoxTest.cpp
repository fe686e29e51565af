/*
 * Tests the help strip, the items it shows and the dispatcher for links. Boxes are built from a
 * GHelpItem, and the tests then press their solution, close and link controls and look at where
 * the effect lands: the global ignore list, the document's ignoredWarnings property or the opened
 * URLs. Some effects arrive later through the event loop, so those tests wait for them instead of
 * checking straight after the click. The ignore list is shared by the whole process, so it has to
 * be emptied around each test.
 */
#include "../validation/ValidationTestSupport.h"

#include "qel_tools/widgets/help/GHelpBox.h"
#include "qel_tools/widgets/help/GLinkDispatcher.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace vx;

namespace {

class HelpBoxTest : public ::testing::Test
{
protected:
    // Resetting both before and after keeps ids ignored elsewhere out of this test, and this
    // test's ids out of those that follow.
    HelpBoxTest() { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }
    ~HelpBoxTest() override { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }

    static QList<QPushButton*> solutionButtons(const GHelpBox& box)
    {
        // The close button is a direct child too and is told apart by its object name. Buttons
        // nested deeper in the box are not counted.
        QList<QPushButton*> buttons = box.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
        buttons.removeIf([](QPushButton* button) { return button->objectName() == QStringLiteral("close"); });
        return buttons;
    }
    static QPushButton* closeButton(const GHelpBox& box)
    {
        return box.findChild<QPushButton*>(QStringLiteral("close"));
    }
    static QLabel* message(const GHelpBox& box) { return box.findChild<QLabel*>(QStringLiteral("message")); }

    // Collects the links opened during a test in order, so that tests can check both how many
    // there were and which ones.
    UrlCatcher urls;
};

TEST_F(HelpBoxTest, ToStringWritesKindMessageLinesAndSolutions)
{
    // The id "id" must not show up in the text. <br/> turns into a line break, and the solution
    // follows on a line of its own after " - Solution: ".
    const GHelpItem warning(GHelpItem::Warning, QStringLiteral("id"), QStringLiteral("Line one<br/>Line two"),
                            {GHelpItem::Solution(QStringLiteral("Fix it"), [] {})}, false);
    EXPECT_EQ(warning.toString(), QStringLiteral("Warning: Line one\nLine two\n - Solution: Fix it"));

    const struct
    {
        // The value 7 in the table below names no kind, and such an item is written without a
        // prefix, as plain "m".
        GHelpItem::Type type;
        const char* text;
    } cases[] = {{GHelpItem::Info, "Info: m"},
                 {GHelpItem::Error, "Error: m"},
                 {GHelpItem::ImmediateAction, "ImmediateAction: m"},
                 {GHelpItem::Type(7), "m"}};
    for (const auto& c : cases)
        EXPECT_EQ(GHelpItem(c.type, QString(), QStringLiteral("m"), {}, false).toString(), QString::fromLatin1(c.text));
    // Only the exact tag is a line break.
    EXPECT_EQ(GHelpItem(GHelpItem::Info, QString(), QStringLiteral("a<BR/>b<br>c"), {}, false).toString(),
              QStringLiteral("Info: a<BR/>b<br>c"));
}

TEST_F(HelpBoxTest, SolutionsSetPropertiesOrThrowWithoutAnAction)
{
    QLabel target;
    // This form of a solution names an object, a property and a value; exec writes the value, here
    // turning the label's text into "done".
    GHelpItem::Solution(QStringLiteral("Name it"), &target, QStringLiteral("text"), QStringLiteral("done")).exec();
    EXPECT_EQ(target.text(), QStringLiteral("done"));
    // Calling an empty std::function throws std::bad_function_call, and exec lets that reach the
    // caller instead of ignoring the missing action.
    EXPECT_THROW(GHelpItem::Solution(QStringLiteral("Nothing"), std::function<void()>()).exec(),
                 std::bad_function_call);
}

TEST_F(HelpBoxTest, StripShowsMessageSolutionsAndCloseButtonByKind)
{
    const QList<GHelpItem::Solution> two = {GHelpItem::Solution(QStringLiteral("First"), [] {}),
                                            GHelpItem::Solution(QStringLiteral("Second"), [] {})};
    GHelpBox warning(GHelpItem(GHelpItem::Warning, QStringLiteral("w"), QStringLiteral("Careful"), two, false), nullptr,
                     nullptr);
    EXPECT_EQ(message(warning)->text(), QStringLiteral("Careful"));
    EXPECT_TRUE(message(warning)->wordWrap());
    // The buttons are expected in the order of the solutions in the item.
    const QList<QPushButton*> buttons = solutionButtons(warning);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->text(), QStringLiteral("First"));
    EXPECT_EQ(buttons.at(1)->text(), QStringLiteral("Second"));
    ASSERT_NE(closeButton(warning), nullptr);
    EXPECT_EQ(closeButton(warning)->size(), QSize(22, 22));
    EXPECT_EQ(closeButton(warning)->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(warning.styleSheet().contains(QStringLiteral("border-bottom: 1px solid black")));

    GHelpBox error(GHelpItem(GHelpItem::Error, QStringLiteral("e"), QStringLiteral("Broken"), two, false), nullptr,
                   nullptr);
    // An error can't be dismissed: there is no close button, though its two solutions are still
    // offered.
    EXPECT_EQ(closeButton(error), nullptr);
    EXPECT_EQ(solutionButtons(error).size(), 2);

    GHelpBox immediate(GHelpItem(GHelpItem::ImmediateAction, QStringLiteral("i"), QStringLiteral("Do"), two, false),
                       nullptr, nullptr);
    // With the same two solutions, an ImmediateAction has no push buttons directly under the box;
    // it has a layout named "solutions" with a margin of its own instead.
    EXPECT_TRUE(solutionButtons(immediate).isEmpty());
    QLayout* column = immediate.findChild<QLayout*>(QStringLiteral("solutions"));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->contentsMargins(), QMargins(14, 14, 14, 14));
}

TEST_F(HelpBoxTest, StripColourFollowsKindAndAppearance)
{
    // Both tables are indexed by the numeric value of GHelpItem::Type, so their order has to match
    // the enum.
    const char* const light[] = {"#daedf6", "#fcf8e4", "#f2dede", "#cef3ca"};
    const char* const dark[] = {"#3d7999", "#615200", "#993d3d", "#469a3d"};
    // An unset variable, or any value other than exactly "dark", selects the light table.
    const bool isDark = qEnvironmentVariable("VELLUMIX3D_APPEARANCE") == QStringLiteral("dark");
    for (int type = 0; type < 4; ++type) {
        GHelpBox box(GHelpItem(GHelpItem::Type(type), QString(), QStringLiteral("m"), {}, false), nullptr, nullptr);
        box.resize(300, 60);
        // grab() renders the box without showing it and may yield more than 300 by 60 pixels on a
        // scaled display, so the sample points are worked out from the image's own size.
        const QImage image = box.grab().toImage();
        const QColor expected(QLatin1String(isDark ? dark[type] : light[type]));
        // Row 2 lies close to the top edge, away from the message text, so it shows the
        // background. The last row is the black bottom border.
        EXPECT_EQ(image.pixelColor(image.width() / 2, 2), expected) << type;
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 1), QColor(Qt::black)) << type;
    }
}

TEST_F(HelpBoxTest, ASolutionHidesTheBoxAtOnceAndRunsOnTheNextTurn)
{
    // Declared before the window, so the counter outlives the box whose solution holds a reference
    // to it. The window owns the box as its child.
    int runs = 0;
    QWidget window;
    auto* box = new GHelpBox(GHelpItem(GHelpItem::Info, QStringLiteral("i"), QStringLiteral("m"),
                                       {GHelpItem::Solution(QStringLiteral("Apply"), [&runs] { ++runs; })}, false),
                             nullptr, &window);
    window.show();
    QTest::mouseClick(solutionButtons(*box).constFirst(), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    // Still 0 straight after the click: the action is queued, and runs once QTRY_COMPARE processes
    // events.
    EXPECT_EQ(runs, 0);
    QTRY_COMPARE(runs, 1);
}

TEST_F(HelpBoxTest, ClosingAnItemThatIgnoresWhenClosedAddsItToTheGlobalList)
{
    QWidget window;
    // The last argument of the item is true here: closing ignores the warning at once, so no menu
    // is created to ask how.
    auto* box = new GHelpBox(GHelpItem(GHelpItem::Warning, QStringLiteral("closeMe"),
                                       QStringLiteral("See <a href=\"https://example.org/a\">this</a>"), {}, true),
                             nullptr, &window);
    window.show();
    QTest::mouseClick(closeButton(*box), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(GGlobalIgnoreList::instance()->isWarningIgnored(QStringLiteral("closeMe")));
    EXPECT_TRUE(box->findChildren<QMenu*>().isEmpty());

    // The list is emptied first, so the entry found next can only come from the link. Following a
    // link in such an item ignores it just as closing does, and still opens the URL.
    GGlobalIgnoreList::instance()->resetIgnoredWarnings();
    emit message(*box)->linkActivated(QStringLiteral("https://example.org/a"));
    EXPECT_TRUE(GGlobalIgnoreList::instance()->isWarningIgnored(QStringLiteral("closeMe")));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first(), QUrl(QStringLiteral("https://example.org/a")));
}

// Clicks the close button of a box without an ignore action and picks an entry of the menu it opens.
void closeWithChoice(GHelpBox* box, const QString& choice)
{
    // The lines below run while the menu is up, so the box has to open it without blocking the
    // click.
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
    QMenu* menu = box->findChild<QMenu*>();
    // A failure here leaves just this helper; the calling test carries on with its own checks.
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Ignore in project"), QStringLiteral("Ignore always")}));
    for (QAction* action : menu->actions()) {
        if (action->text() == choice)
            action->trigger();
    }
    // QAction::trigger runs the action but does not close the menu, as a click by the user would.
    menu->close();
}

TEST_F(HelpBoxTest, CloseMenuIgnoresInProjectOrAlways)
{
    TestDocument document;
    QWidget window;
    auto* inProject = new GHelpBox(GHelpItem(GHelpItem::Info, QStringLiteral("p"), QStringLiteral("m"), {}, false),
                                   &document, &window);
    auto* always = new GHelpBox(GHelpItem(GHelpItem::Info, QStringLiteral("a"), QStringLiteral("m"), {}, false),
                                &document, &window);
    window.show();

    closeWithChoice(inProject, QStringLiteral("Ignore in project"));
    EXPECT_FALSE(inProject->isVisible());
    // The id reaches the document's property some time after the click, hence the retrying
    // comparison. The global list must not receive it.
    QTRY_COMPARE(document.property("ignoredWarnings").toStringList(), QStringList{QStringLiteral("p")});
    EXPECT_FALSE(GGlobalIgnoreList::instance()->isWarningIgnored(QStringLiteral("p")));

    // QSignalSpy::wait counts only signals that arrive after it starts, so the test also requires
    // the change to be announced from the event loop, not during the click.
    QSignalSpy changed(GGlobalIgnoreList::instance(), &GGlobalIgnoreList::ignoredWarningsChanged);
    closeWithChoice(always, QStringLiteral("Ignore always"));
    EXPECT_FALSE(always->isVisible());
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_TRUE(GGlobalIgnoreList::instance()->isWarningIgnored(QStringLiteral("a")));
    // Ignoring "a" everywhere must leave the document's own list with "p" alone.
    EXPECT_EQ(document.property("ignoredWarnings").toStringList(), QStringList{QStringLiteral("p")});
}

TEST_F(HelpBoxTest, IgnoreInFileAfterTheDocumentIsGoneDoesNothing)
{
    auto* document = new TestDocument;
    GHelpBox box(GHelpItem(GHelpItem::Info, QStringLiteral("p"), QStringLiteral("m"), {}, false), document, nullptr);
    // The box still exists when its document is deleted, so it has to notice that the document has
    // gone. Reaching SUCCEED without a crash is the whole check.
    delete document;
    box.ignoreInFile();
    SUCCEED();
}

TEST_F(HelpBoxTest, LinkDispatcherRunsMappedActionsAndOpensOtherLinks)
{
    GLinkDispatcher dispatcher(nullptr);
    QAction action;
    QSignalSpy triggered(&action, &QAction::triggered);
    dispatcher.setActionForLink(QStringLiteral("https://example.org/tutorial"), &action);

    dispatcher.linkActivated(QStringLiteral("https://example.org/tutorial"));
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(urls.opened.isEmpty());

    // Links are matched by exact text, so the upper-case path misses the mapping and is opened as
    // a URL. The space in the second link is encoded as %20.
    dispatcher.linkActivated(QStringLiteral("https://example.org/TUTORIAL"));
    dispatcher.linkActivated(QStringLiteral("https://example.org/other page"));
    EXPECT_EQ(triggered.count(), 1);
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened.at(1), QUrl(QStringLiteral("https://example.org/other%20page")));

    {
        // The action is destroyed at the end of this block while its link is still mapped. The
        // dispatcher must then treat the link as unmapped and open it, which makes the third URL.
        QAction gone;
        dispatcher.setActionForLink(QStringLiteral("https://example.org/gone"), &gone);
    }
    dispatcher.linkActivated(QStringLiteral("https://example.org/gone"));
    EXPECT_EQ(urls.opened.size(), 3);
}

} // namespace
