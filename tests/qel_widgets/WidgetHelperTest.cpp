/*
 * Exercises the WidgetHelper calls and the painting of GSeparatorWidget on live Qt widgets. The
 * tests build small widget trees, apply a helper, then either send wheel, key and enter events or
 * read back what changed. Where exposure or an active window matters, the test waits for it first,
 * because focus and key delivery depend on it. Child widgets belong to a parent on the stack,
 * whose destructor frees them. ShortcutTarget declares Q_OBJECT inside a .cpp file, so the moc
 * output has to be included at the end.
 */
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/GSeparatorWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vx;

namespace {

// Sends one notch of the wheel; answers whether the widget took it (an ignored wheel goes on to the
// parents when it comes from the window system, so a scroll area around the control scrolls).
bool turnWheel(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return wheel.isAccepted();
}

TEST(WidgetHelper, WheelOverAnEatingSpinBoxLeavesItsValueAndPassesTheWheelOn)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* eating = new QSpinBox;
    auto* normal = new QSpinBox;
    for (QSpinBox* box : {eating, normal}) {
        box->setRange(0, 100);
        // Starting in the middle of the range leaves room for a step either way, so an unchanged
        // value cannot be put down to a limit. One notch down takes the normal box from 50 to 49.
        box->setValue(50);
        layout->addWidget(box);
    }
    WidgetHelper::ignoreWheelEvents(eating);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    EXPECT_FALSE(turnWheel(eating));
    EXPECT_EQ(eating->value(), 50);
    EXPECT_TRUE(turnWheel(normal));
    EXPECT_NE(normal->value(), 50);
}

TEST(WidgetHelper, ShortcutOverrideEatenLetsTheWindowShortcutRun)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* eating = new QLineEdit(QStringLiteral("text"));
    auto* normal = new QLineEdit(QStringLiteral("text"));
    layout->addWidget(eating);
    layout->addWidget(normal);
    WidgetHelper::ignoreShortcutEvents(eating);
    // Ctrl+A is select-all in a line edit, which normally claims the key before the window sees it.
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_A), &window);
    QSignalSpy activated(&shortcut, &QShortcut::activated);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The untouched edit goes first as the control: it takes Ctrl+A itself, selects its text and
    // leaves the count at 0. The single activation counted at the end must therefore come from the
    // other edit.
    normal->setFocus();
    QTest::keyClick(normal, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(normal->selectedText(), QStringLiteral("text"));

    eating->setFocus();
    QTest::keyClick(eating, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(activated.count(), 1);
}

TEST(WidgetHelper, PaddingWrapsEachToolTipOnce)
{
    QWidget root;
    root.setToolTip(QStringLiteral("root stays"));
    auto* plain = new QLabel(&root);
    plain->setToolTip(QStringLiteral("Scale"));
    auto* padded = new QLabel(&root);
    padded->setToolTip(QStringLiteral("<table cellpadding=\"5\"><tr><td>x</td></tr></table>"));
    auto* empty = new QLabel(&root);

    WidgetHelper::addPaddingToToolTips(&root);
    // The second pass checks that the call can be repeated: wrapping again would nest one table in
    // another and change the text compared below.
    WidgetHelper::addPaddingToToolTips(&root);

    EXPECT_EQ(plain->toolTip(), QStringLiteral("<table cellpadding='3'><tr><td>Scale</td></tr></table>"));
    // A tip that already is a padded table comes back character for character, with its own
    // padding of 5.
    EXPECT_EQ(padded->toolTip(), QStringLiteral("<table cellpadding=\"5\"><tr><td>x</td></tr></table>"));
    EXPECT_TRUE(empty->toolTip().isEmpty());
    // Only the descendants are padded; the widget passed in keeps its tip.
    EXPECT_EQ(root.toolTip(), QStringLiteral("root stays"));
}

TEST(WidgetHelper, HelpLabelIsATableWithLinuxKeyNames)
{
    QWidget parent;
    // Each input line becomes a table row, and the bar parts the key cell from the text cell.
    // Hyphens turn into plus signs in the key cell only: Shift-Ctrl-Z becomes Shift+Ctrl+Z, while
    // step-by-step keeps its hyphens.
    QLabel* label = WidgetHelper::createHelpLabel(
        QStringLiteral("Ctrl-S|Save the project\nShift-Ctrl-Z|Redo a step-by-step edit"), &parent);
    EXPECT_EQ(label->parent(), &parent);
    EXPECT_EQ(label->property("type").toString(), QStringLiteral("helpLabel"));
    EXPECT_EQ(label->text(), QStringLiteral("<table><tr><td>Ctrl+S</td><td>&nbsp;&nbsp;&nbsp;Save the project"
                                            "</td></tr><tr><td>Shift+Ctrl+Z</td><td>&nbsp;&nbsp;&nbsp;Redo a "
                                            "step-by-step edit</td></tr></table>"));
}

TEST(WidgetHelper, PreviousFocusableWidgetSkipsWidgetsWithoutFocus)
{
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* label = new QLabel(&window);
    auto* second = new QLineEdit(&window);
    // The tab order is first, label, second. A QLabel takes no focus by default, so the walk back
    // from second has to pass over it to reach first.
    QWidget::setTabOrder(first, label);
    QWidget::setTabOrder(label, second);
    EXPECT_EQ(WidgetHelper::previousFocusableWidget(second), first);

    QWidget alone;
    auto* only = new QLineEdit(&alone);
    new QLabel(&alone);
    // Qt's focus chain is a ring, so searching back from the sole focusable widget leads round to
    // itself. The expected answer is then null, not the starting widget.
    EXPECT_EQ(WidgetHelper::previousFocusableWidget(only), nullptr);
}

TEST(WidgetHelper, BoxContainersHoldTheGivenWidgetsInOrder)
{
    QWidget parent;
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    // The two null widgets add no items, so the layout holds one. The 4 is the spacing and the 2
    // is the margin on all four sides.
    QWidget* single = WidgetHelper::createHBoxLayout(&parent, a, nullptr, nullptr, 4, 2);
    EXPECT_EQ(single->parent(), &parent);
    ASSERT_EQ(single->layout()->count(), 1);
    EXPECT_EQ(single->layout()->itemAt(0)->widget(), a);
    EXPECT_EQ(single->layout()->spacing(), 4);
    EXPECT_EQ(single->layout()->contentsMargins(), QMargins(2, 2, 2, 2));

    // The stretch comes before the widget and so pushes it to the right. The label had no parent
    // until now; the new container becomes its owner.
    QWidget* right = WidgetHelper::addStretchLeft(&parent, b, 0);
    ASSERT_EQ(right->layout()->count(), 2);
    EXPECT_TRUE(right->layout()->itemAt(0)->spacerItem());
    EXPECT_EQ(right->layout()->itemAt(1)->widget(), b);
    EXPECT_EQ(b->parent(), right);
}

TEST(WidgetHelper, ExpandingKeepsTheControlTypeAndFlags)
{
    QWidget widget;
    // The policy starts with a control type and a flag that differ from the defaults. A helper
    // that built a new QSizePolicy instead of changing the current one would lose both.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed, QSizePolicy::LineEdit);
    policy.setRetainSizeWhenHidden(true);
    widget.setSizePolicy(policy);
    WidgetHelper::setExpanding(&widget, true, false);
    const QSizePolicy result = widget.sizePolicy();
    EXPECT_EQ(result.horizontalPolicy(), QSizePolicy::Expanding);
    // The expanding direction gets a stretch of 100; the other one becomes Minimum with a stretch
    // of 0.
    EXPECT_EQ(result.horizontalStretch(), 100);
    EXPECT_EQ(result.verticalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(result.verticalStretch(), 0);
    EXPECT_EQ(result.controlType(), QSizePolicy::LineEdit);
    EXPECT_TRUE(result.retainSizeWhenHidden());
}

// Takes the focus and counts the runs of its slot, so that a missing activation and a doubled one
// both show up in the number.
class ShortcutTarget : public QWidget
{
    Q_OBJECT

public:
    int hits = 0;

public slots:
    void hit() { ++hits; }
};

TEST(WidgetHelper, WidgetShortcutRunsTheSlotOnlyWhileTheWidgetHasFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* target = new ShortcutTarget;
    target->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QLineEdit;
    layout->addWidget(target);
    layout->addWidget(other);
    WidgetHelper::createShortcut(target, QKeySequence(Qt::Key_F2), &ShortcutTarget::hit, false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    target->setFocus();
    QTest::keyClick(target, Qt::Key_F2);
    other->setFocus();
    // The same key with the focus elsewhere in the window must not reach the slot, so the count
    // stays at 1.
    QTest::keyClick(other, Qt::Key_F2);
    EXPECT_EQ(target->hits, 1);
}

TEST(WidgetHelper, EnteringAWidgetShowsItsToolTipAtOnce)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Scale"));
    label->setToolTip(QStringLiteral("How much the textures shrink"));
    layout->addWidget(label);
    WidgetHelper::showToolTipsImmediately(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The event is sent by hand, so the real cursor plays no part. The tip is checked straight
    // after, without running the event loop, so one that came after the usual hover delay would
    // fail.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("How much the textures shrink"));
    // The tool tip is shared by the whole application; hiding it keeps it out of later tests.
    QToolTip::hideText();
}

TEST(WidgetHelper, LabelToolTipsGoToTheirBuddiesAndSmallSizeToTheWholeTree)
{
    QWidget root;
    auto* label = new QLabel(QStringLiteral("Name"), &root);
    auto* edit = new QLineEdit(&root);
    edit->setToolTip(QStringLiteral("old"));
    label->setBuddy(edit);
    // This label sits two levels below the root, which shows that the attribute reaches the whole
    // tree and not just direct children.
    auto* deep = new QLabel(new QWidget(&root));

    WidgetHelper::cloneToolTipsFromLabelsIntoBuddies(&root);
    EXPECT_TRUE(edit->toolTip().isEmpty()) << "an empty label tip is copied too";

    WidgetHelper::setMacSmallSizeAttributeOnWidgetTree(&root);
    for (const QWidget* widget : {&root, static_cast<QWidget*>(edit), static_cast<QWidget*>(deep)})
        EXPECT_TRUE(widget->testAttribute(Qt::WA_MacSmallSize));
}

TEST(GSeparatorWidget, TwoRowsFadingOutAtTheLeftWithALightRowOpaqueAtTheRight)
{
    GSeparatorWidget separator(nullptr);
    separator.resize(200, 2);
    EXPECT_EQ(separator.minimumSizeHint(), QSize(1, 2));
    EXPECT_EQ(separator.maximumHeight(), 2);
    QImage drawn(separator.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // With DrawChildren alone the window background is left out, so the image keeps its
    // transparency and the alpha values read below come from the separator's own painting.
    separator.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    // The upper row is black, about 196 opaque in the middle and nearly clear at both ends. The
    // lower row is white and goes from nearly clear at the left to opaque at the right.
    EXPECT_EQ(at(100, 0).red(), 0);
    EXPECT_NEAR(at(100, 0).alpha(), 196, 3);
    EXPECT_LT(at(0, 0).alpha(), 10);
    EXPECT_EQ(at(100, 1).red(), 255);
    EXPECT_LT(at(0, 1).alpha(), 10);
    EXPECT_GT(at(199, 1).alpha(), 245);
    EXPECT_LT(at(199, 0).alpha(), 10);
}

TEST(WidgetHelper, DarkModeIsDecidedOnce)
{
    const bool first = WidgetHelper::isDarkMode();
    const QPalette saved = QGuiApplication::palette();
    QPalette flipped = saved;
    // The text colour is set to the opposite of what the first answer suggests: black if dark,
    // white if light. A fresh decision would therefore come out differently.
    flipped.setColor(QPalette::Text, first ? Qt::black : Qt::white);
    QGuiApplication::setPalette(flipped);
    EXPECT_EQ(WidgetHelper::isDarkMode(), first);
    // The palette belongs to the application, so it is put back for the tests that follow.
    QGuiApplication::setPalette(saved);
}

} // namespace

#include "WidgetHelperTest.moc"
