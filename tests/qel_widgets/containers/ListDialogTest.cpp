/*
 * Checks GListDialog from its generated form to its result. Entries go into the list, buttons are
 * added with an id, and exec returns the id of the button pressed. Adding entries also resizes the
 * dialog, within a limit that depends on whether a window is active. Since exec blocks,
 * ModalScript does the clicking from inside the modal loop.
 */
#include "ModalScript.h"
#include "qel_tools/widgets/containers/GListDialog.h"
#include "ui_GListDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace vx;

TEST(ListDialogTest, FormIsBuiltAndPressedButtonIdIsTheResult)
{
    GListDialog dialog(nullptr, QStringLiteral("Missing files"), QStringLiteral("These files were not found:"));
    Ui_GListDialog& form = dialog.form();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("GListDialog"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Missing files"));
    EXPECT_EQ(form.mLabel->text(), QStringLiteral("These files were not found:"));
    EXPECT_EQ(form.mList->objectName(), QStringLiteral("mList"));
    EXPECT_EQ(form.verticalLayout_2->spacing(), 10);
    EXPECT_EQ(form.verticalLayout->itemAt(0)->widget(), form.mLabel);
    EXPECT_EQ(form.verticalLayout->itemAt(1)->widget(), form.mList);
    EXPECT_EQ(dialog.size(), QSize(419, 225));

    dialog.addEntry(QStringLiteral("a.png"));
    dialog.addEntry(QIcon(), QStringLiteral("b.png"));
    dialog.addButton(QStringLiteral("Skip"), 1);
    dialog.addButton(QStringLiteral("Locate..."), 2);
    // The row holds a leading spacer and the two buttons, so the button with id 2 is at index 2.
    ASSERT_EQ(form.mButtonLayout->count(), 3);
    EXPECT_NE(form.mButtonLayout->itemAt(0)->spacerItem(), nullptr);
    auto* second = qobject_cast<QPushButton*>(form.mButtonLayout->itemAt(2)->widget());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("Locate..."));

    // Entries are for reading only.
    QTest::mouseClick(form.mList->viewport(), Qt::LeftButton, {},
                      form.mList->visualItemRect(form.mList->item(0)).center());
    EXPECT_TRUE(form.mList->selectedItems().isEmpty());

    vxtest::ModalScript script;
    // The step has to be queued before exec, which does not return until the dialog closes. A
    // failed ASSERT in the lambda leaves only the lambda, not the test.
    script.then([](QWidget* modal) {
        auto* shown = qobject_cast<GListDialog*>(modal);
        ASSERT_NE(shown, nullptr);
        QTest::mouseClick(qobject_cast<QPushButton*>(shown->form().mButtonLayout->itemAt(2)->widget()), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_EQ(script.answered(), 1);
}

TEST(ListDialogTest, SizeFollowsEntriesWithinTheLimit)
{
    GListDialog dialog(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    const QFontMetrics metrics(dialog.form().mList->font());
    dialog.addEntry(QStringLiteral("one"));
    dialog.addEntry(QStringLiteral("two"));
    // An active window changes the limit, so these figures are compared only when there is none.
    if (!QApplication::activeWindow()) {
        // Each row takes the font height plus 3, and 149 is added for the rest. With a font height
        // of 16, two rows give 2 * 19 + 149 = 187.
        const int expectedHeight = 2 * (metrics.height() + 3) + 149;
        EXPECT_EQ(dialog.height(), qMin(expectedHeight, 480));
        EXPECT_EQ(dialog.width(), qMax(metrics.horizontalAdvance(QStringLiteral("one")),
                                       metrics.horizontalAdvance(QStringLiteral("two")))
                                      + 100);
    }

    // With an active window the dialog never grows beyond it.
    QWidget window;
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    dialog.addEntry(QString(300, QLatin1Char('W')));
    EXPECT_EQ(dialog.width(), 800);

    window.close();
    // With no active window the limit falls back to 640 by 480. A hundred rows of 300 wide letters
    // exceed it in both directions.
    QApplication::setActiveWindow(nullptr);
    GListDialog alone(nullptr, QStringLiteral("t"), QStringLiteral("m"));
    for (int i = 0; i < 100; ++i)
        alone.addEntry(QString(300, QLatin1Char('W')));
    if (!QApplication::activeWindow()) {
        EXPECT_EQ(alone.size(), QSize(640, 480));
    }
}
