/*
 * Tests the widget that shows log facilities as a tree of check boxes and writes clicks back to
 * the log server as level masks. A facility exists for the widget once the server has been asked
 * about it, so tests call makeKnown before building the widget, or updateModel afterwards. Helpers
 * then find rows by their name path, click real check boxes and print a subtree as text for
 * comparison. Masks and known facilities live in the shared server and outlast each test, so a
 * change made through the widget is checked on the server as well as in the model.
 */
#include "LogCapture.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GLogServer.h"
#include "qel_tools/widgets/framework/GLogSettingsWidget.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

#include <algorithm>

using namespace vx;

namespace {

// The log server is the process's own, so every test uses facilities under a prefix of its own.
void makeKnown(const QStringList& facilities)
{
    // The answer of canLog is thrown away; the call is made for its side effect, as asking about a
    // facility is what makes it known to the server.
    for (const QString& facility : facilities)
        theLogServer()->canLog(facility.toUtf8().constData(), 1);
}

// Compares the text exactly, so an empty name finds the row made for the empty part of a path such
// as "tree1//d". The first match wins, and no match gives null.
QStandardItem* childNamed(QStandardItem* parent, const QString& name)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        if (parent->child(row, 0)->text() == name)
            return parent->child(row, 0);
    }
    return nullptr;
}

// The row of a name path below "/" ("a", "b" for the row b under a).
QStandardItem* rowItem(const GLogSettingsWidget& widget, const QStringList& names)
{
    // The walk starts at the "/" row, so an empty list returns that row itself.
    QStandardItem* item = widget.rootItem();
    for (const QString& name : names) {
        // Once a name is missing, item stays null for the rest of the path, and the caller gets
        // null instead of a row from a wrong level.
        item = item ? childNamed(item, name) : nullptr;
    }
    return item;
}

QStandardItem* box(const GLogSettingsWidget& widget, const QStringList& names, int column)
{
    QStandardItem* item = rowItem(widget, names);
    // The cells of a row are children of one parent item. QStandardItem::parent() is null for a
    // top-level item, so the "/" row needs the model's invisible root to reach its other columns.
    return item ? (item->parent() ? item->parent() : widget.model()->invisibleRootItem())->child(item->row(), column)
                : nullptr;
}

// A row and its children as text, children sorted by name: "name DWF" with a letter per ticked box
// ("-" for a clear one), children indented.
QString dump(QStandardItem* item, int depth = 0)
{
    // The item has to lie below the "/" row: a top-level item has no parent() to read the box
    // columns from.
    QStandardItem* parent = item->parent();
    QString line = QString(depth * 2, QLatin1Char(' ')) + item->text() + QLatin1Char(' ');
    const QString letters = QStringLiteral("DWF");
    for (int column = 1; column <= 3; ++column)
        line += parent->child(item->row(), column)->checkState() == Qt::Checked ? letters[column - 1]
                                                                                : QLatin1Char('-');
    QStringList children;
    for (int row = 0; row < item->rowCount(); ++row)
        children.append(dump(item->child(row, 0), depth + 1));
    // Sorting makes the text independent of row order in the model. Each entry is a whole subtree
    // starting with its indentation, so a row with an empty name comes before its named siblings,
    // a space sorting below the letters.
    std::sort(children.begin(), children.end());
    return (QStringList{line} + children).join(QLatin1Char('\n'));
}

// Clicks the check box of an item as the user would.
void clickBox(QTreeView* view, const QModelIndex& index)
{
    // initStyleOption is protected in QStyledItemDelegate; the using declaration makes it callable
    // from here.
    struct Probe : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    } probe;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    // visualRect is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view. It is empty for a row under a collapsed parent, so the row must be showing.
    option.rect = view->visualRect(index);
    option.widget = view;
    // Fills the option from the index, including the fact that the item has a check box. Without
    // that the style could not tell where the indicator is drawn.
    probe.initStyleOption(&option, index);
    const QRect check = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, check.center());
}

class LogSettingsWidgetTest : public ::testing::Test
{
protected:
    // Key presses need an active window. ASSERT_TRUE leaves just this helper on failure; the
    // calling test goes on with the failure recorded.
    void show(GLogSettingsWidget& widget)
    {
        widget.resize(400, 600);
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }
};

} // namespace

TEST_F(LogSettingsWidgetTest, FacilitiesFormATreeWithTheServersDecisions)
{
    // The double slash in "tree1//d" gives a level with an empty name between tree1 and d.
    makeKnown({QStringLiteral("tree1/b"), QStringLiteral("tree1/c"), QStringLiteral("tree1//d")});
    // Mask 2 is the WARN bit alone, so c must show "-W-". It is set before the widget is built, so
    // the first fill of the model has to read it.
    theLogServer()->setLogLevelForFacility("tree1/c", 2);
    GLogSettingsWidget widget;

    EXPECT_EQ(widget.model()->columnCount(), 4);
    const QStringList headers = {QStringLiteral("Facility"), QStringLiteral("DEBG"), QStringLiteral("WARN"),
                                 QStringLiteral("FUNC")};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(widget.model()->horizontalHeaderItem(column)->text(), headers[column]);
    EXPECT_EQ(widget.model()->item(0, 0), widget.rootItem());
    EXPECT_EQ(widget.rootItem()->text(), QStringLiteral("/"));

    QStandardItem* tree = rowItem(widget, {QStringLiteral("tree1")});
    ASSERT_NE(tree, nullptr);
    // The second line is the empty-named row: two spaces of indentation, no name, then the space
    // that separates name and letters, three spaces in all.
    EXPECT_EQ(dump(tree), QStringLiteral("tree1 DWF\n"
                                         "   DWF\n"
                                         "    d DWF\n"
                                         "  b DWF\n"
                                         "  c -W-"));
    struct Case
    {
        QStringList names;
        QString path;
    };
    const Case cases[] = {
        {{QStringLiteral("tree1")}, QStringLiteral("tree1")},
        {{QStringLiteral("tree1"), QStringLiteral("b")}, QStringLiteral("tree1/b")},
        {{QStringLiteral("tree1"), QString(), QStringLiteral("d")}, QStringLiteral("tree1//d")},
    };
    for (const Case& c : cases) {
        // Level bits for columns 1 to 3. FUNC is 8, so the bit can't be worked out as 1 << (column
        // - 1), which would give 4.
        const int levels[] = {1, 2, 8};
        for (int column = 1; column <= 3; ++column) {
            QStandardItem* item = box(widget, c.names, column);
            ASSERT_NE(item, nullptr) << qPrintable(c.path);
            EXPECT_EQ(item->data(GLogSettingsWidget::FacilityRole).toString(), c.path);
            EXPECT_EQ(item->data(GLogSettingsWidget::LevelRole).toInt(), levels[column - 1]);
        }
    }
    // The parents of a facility become known facilities themselves.
    EXPECT_TRUE(theLogServer()->knownFacilities().contains(QStringLiteral("tree1")));
    // "tree1/" is the parent of "tree1//d", the path that ends in the empty name.
    EXPECT_TRUE(theLogServer()->knownFacilities().contains(QStringLiteral("tree1/")));
}

TEST_F(LogSettingsWidgetTest, ClickingABoxGivesThatFacilityAMaskOfItsOwn)
{
    makeKnown({QStringLiteral("tree2/b"), QStringLiteral("tree3/b")});
    // Mask 0 silences tree3, while tree3/b gets no mask and so takes its parent's decision.
    theLogServer()->setLogLevelForFacility("tree3", 0);
    GLogSettingsWidget widget;
    show(widget);
    QTreeView* view = widget.treeView();

    // Clearing WARN of a facility without a mask starts from all levels.
    QStandardItem* warn = box(widget, {QStringLiteral("tree2"), QStringLiteral("b")}, 2);
    ASSERT_NE(warn, nullptr);
    // Nothing in this test expands the tree, so the click relies on the widget showing nested rows
    // open.
    clickBox(view, warn->index());
    EXPECT_EQ(warn->checkState(), Qt::Unchecked);
    EXPECT_EQ(theLogServer()->logLevelForFacility(QStringLiteral("tree2/b")), GLogServer::AllLevels & ~2);
    EXPECT_FALSE(theLogServer()->canLog("tree2/b", 2));
    EXPECT_TRUE(theLogServer()->canLog("tree2/b", 1));
    EXPECT_TRUE(theLogServer()->canLog("tree2", 2)); // the parent keeps writing

    // Ticking it again, from the keyboard.
    view->setCurrentIndex(warn->index());
    // Space toggles the current index, which is why the WARN cell itself, not the row's first
    // column, was made current.
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(warn->checkState(), Qt::Checked);
    EXPECT_EQ(theLogServer()->logLevelForFacility(QStringLiteral("tree2/b")), GLogServer::AllLevels);

    // Under a silenced parent the child's boxes show clear; ticking one gives the child every level.
    QStandardItem* debug = box(widget, {QStringLiteral("tree3"), QStringLiteral("b")}, 1);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(dump(rowItem(widget, {QStringLiteral("tree3")})), QStringLiteral("tree3 ---\n  b ---"));
    clickBox(view, debug->index());
    // The box ticked was DEBG, yet the child gets all levels, not just 1; the check on level 8
    // below confirms it. The parent's mask of 0 stays as it was.
    EXPECT_EQ(theLogServer()->logLevelForFacility(QStringLiteral("tree3/b")), GLogServer::AllLevels);
    EXPECT_TRUE(theLogServer()->canLog("tree3/b", 8));
    EXPECT_FALSE(theLogServer()->canLog("tree3", 1));
}

TEST_F(LogSettingsWidgetTest, TheRootRowChangesNothingAndNewFacilitiesJoinOnUpdate)
{
    makeKnown({QStringLiteral("tree4/b")});
    GLogSettingsWidget widget;
    show(widget);
    const QList<QString> before = theLogServer()->knownFacilities();

    // Column 1 of the first top-level row is the DEBG box of "/". The click must leave it ticked
    // and leave the masks of both "/" and the empty path at all levels.
    QStandardItem* rootDebug = widget.model()->item(0, 1);
    clickBox(widget.treeView(), rootDebug->index());
    EXPECT_EQ(rootDebug->checkState(), Qt::Checked);
    EXPECT_EQ(theLogServer()->logLevelForFacility(QStringLiteral("/")), GLogServer::AllLevels);
    EXPECT_EQ(theLogServer()->logLevelForFacility(QString()), GLogServer::AllLevels);
    EXPECT_TRUE(theLogServer()->canLog("tree4/b", 1));

    // A facility asked about later appears with the next update, beside the rows already shown.
    makeKnown({QStringLiteral("tree4/c")});
    // The pointer is taken before the update and compared after it, so updateModel has to keep
    // existing items and add the new one, not rebuild the tree.
    QStandardItem* b = rowItem(widget, {QStringLiteral("tree4"), QStringLiteral("b")});
    widget.updateModel();
    EXPECT_EQ(rowItem(widget, {QStringLiteral("tree4"), QStringLiteral("b")}), b);
    EXPECT_EQ(dump(rowItem(widget, {QStringLiteral("tree4")})), QStringLiteral("tree4 DWF\n  b DWF\n  c DWF"));
    EXPECT_GE(theLogServer()->knownFacilities().size(), before.size() + 1);
}

TEST_F(LogSettingsWidgetTest, BuildingLogsEveryKnownFacilityUnderDefault)
{
    makeKnown({QStringLiteral("tree5/b")});
    LogCapture capture;
    // Qt's debug output passes through GDebug while the widget is built, which is how its messages
    // reach the capture. The earlier handler is put back before the lines are examined.
    const QtMessageHandler previous = qInstallMessageHandler(GDebug::redirectQDebug);
    {
        GLogSettingsWidget widget;
    }
    qInstallMessageHandler(previous);
    const QStringList lines = capture.lines();
    const auto logged = [&lines](const QString& facility) {
        // qDebug prints a QString in quotes, so matching both quotes at the end of the trimmed
        // line keeps a longer path that merely ends in tree5/b from counting.
        return std::any_of(lines.cbegin(), lines.cend(), [&facility](const QString& line) {
            // Builds with message contexts (debug builds) name the writing source file in place of "default".
            return line.startsWith(QStringLiteral("DEBG"))
                   && (line.contains(QStringLiteral(" default | "))
                       || line.contains(QStringLiteral("GLogSettingsWidget.cpp | ")))
                   && line.trimmed().endsWith(QLatin1Char('"') + facility + QLatin1Char('"'));
        });
    };
    EXPECT_TRUE(logged(QStringLiteral("tree5/b"))) << qPrintable(lines.join(QLatin1Char('\n')));
}
