/*
 * Steps a wizard dialog through its pages and checks what it shows and when it is accepted or
 * rejected. setPage() files a page under a number and setOrder() names the number that follows it;
 * next() goes by that table and accepts the dialog when it leads to no page. The wizard deletes
 * itself after closing, so the tests hold it in a QPointer and wait for that to turn null. The
 * last test works on a button row alone, without a wizard.
 */
#include "qel_tools/widgets/containers/GIconLabel.h"
#include "qel_tools/widgets/containers/GWizard.h"
#include "qel_tools/widgets/containers/GWizardButtons.h"
#include "qel_tools/widgets/containers/GWizardPage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

class Page : public GWizardPage
{
public:
    Page(GWizard* wizard, const QString& title, bool rejectable = true)
        : GWizardPage(wizard)
        , rejectable(rejectable)
    {
        setTitle(title);
        // Differs from the title, so a test can tell the dialog's window title from the text of
        // its title label.
        setWindowTitle(title + QStringLiteral(" window"));
        addButton(title + QStringLiteral(" button"));
    }
    bool canReject() override { return rejectable; }
    void aboutToShow() override { ++shown; }

    bool rejectable;
    int shown = 0;
};

} // namespace

TEST(WizardTest, SuccessorTableLeadsThroughThePagesAndAcceptsAfterTheLast)
{
    QPointer<GWizard> wizard = new GWizard;
    auto* one = new Page(wizard, QStringLiteral("One"));
    auto* two = new Page(wizard, QStringLiteral("Two"));
    auto* three = new Page(wizard, QStringLiteral("Three"));
    two->setSubTitle(QStringLiteral("Details"));
    // The table reads 1 to 2 to 3, and 3 has no successor, so the third next() accepts.
    wizard->setOrder(1, 2);
    wizard->setOrder(2, 3);
    wizard->setPage(1, one);
    wizard->setPage(2, two);
    wizard->setPage(3, three);
    wizard->show();
    QSignalSpy accepted(wizard.data(), &QDialog::accepted);

    EXPECT_EQ(wizard->currentPage(), one);
    // Filing pages 2 and 3 must not announce page one again.
    EXPECT_EQ(one->shown, 1);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("One window"));
    EXPECT_TRUE(wizard->subTitleLabel()->isHidden());
    EXPECT_TRUE(wizard->iconLabel()->isHidden());
    EXPECT_TRUE(one->buttons()->isVisible());

    wizard->next();
    EXPECT_EQ(wizard->currentPage(), two);
    EXPECT_EQ(wizard->titleLabel()->text(), QStringLiteral("Two"));
    EXPECT_FALSE(wizard->subTitleLabel()->isHidden());
    EXPECT_EQ(wizard->subTitleLabel()->text(), QStringLiteral("Details"));
    // Only the current page's button row is in the dialog's layout.
    EXPECT_FALSE(one->buttons()->isVisible());
    EXPECT_TRUE(two->buttons()->isVisible());
    EXPECT_EQ(wizard->layout()->indexOf(one->buttons()), -1);
    EXPECT_NE(wizard->layout()->indexOf(two->buttons()), -1);

    wizard->next();
    EXPECT_EQ(wizard->currentPage(), three);
    EXPECT_TRUE(wizard->subTitleLabel()->isHidden());
    EXPECT_EQ(accepted.count(), 0);
    wizard->next();
    EXPECT_EQ(accepted.count(), 1);
    // It deletes itself once closed.
    QTRY_VERIFY(wizard.isNull());
}

TEST(WizardTest, SuccessorWithoutPageAndNullPageAccept)
{
    QPointer<GWizard> wizard = new GWizard;
    QSignalSpy accepted(wizard.data(), &QDialog::accepted);
    wizard->setPage(1, new Page(wizard, QStringLiteral("One")));
    // No page is filed under 7, so next() accepts from page 1 instead of showing an empty dialog.
    wizard->setOrder(1, 7);
    wizard->show();
    wizard->next();
    EXPECT_EQ(accepted.count(), 1);
    QTRY_VERIFY(wizard.isNull());

    QPointer<GWizard> empty = new GWizard;
    QSignalSpy emptyAccepted(empty.data(), &QDialog::accepted);
    // A null page accepts at once, with neither show() nor next(), and leaves the wizard without
    // pages.
    empty->setPage(4, nullptr);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(emptyAccepted.count(), 1);
    QTRY_VERIFY(empty.isNull());
}

TEST(WizardTest, EscapeAsksThePageFirst)
{
    QPointer<GWizard> wizard = new GWizard;
    auto* stubborn = new Page(wizard, QStringLiteral("Stubborn"), false);
    auto* willing = new Page(wizard, QStringLiteral("Willing"));
    wizard->setPage(1, stubborn);
    wizard->setPage(2, willing);
    wizard->setOrder(1, 2);
    wizard->show();
    QSignalSpy rejected(wizard.data(), &QDialog::rejected);

    QTest::keyClick(wizard.data(), Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_TRUE(wizard->isVisible());

    // canReject() holds back only the rejection: next() still leaves a page that answers false.
    wizard->next();
    QTest::keyClick(wizard.data(), Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 1);
    QTRY_VERIFY(wizard.isNull());
}

TEST(WizardTest, SetButtonsReplacesTheRowAndKeepsItHidden)
{
    GWizardButtons row;
    row.addButton(QStringLiteral("Old"));
    row.show();
    // Tracks the replaced button, whose deletion may wait for the event loop.
    QPointer<QPushButton> old = row.buttons().constFirst();
    row.setButtons({QStringLiteral("Back"), QStringLiteral("Next"), QStringLiteral("Finish")});
    QTRY_VERIFY(old.isNull());
    ASSERT_EQ(row.buttons().size(), 3);
    EXPECT_EQ(row.buttons().at(2)->text(), QStringLiteral("Finish"));
    // The row was shown before setButtons(), so this proves that the call hides it.
    EXPECT_FALSE(row.isVisible());
    row.resize(600, 60);
    row.show();
    // Places the buttons now, without waiting for a layout event, so that x() below is valid.
    row.layout()->activate();
    // The stretch comes first, so the buttons stand at the right.
    EXPECT_NE(row.layout()->itemAt(0)->spacerItem(), nullptr);
    // In a row 600 wide, a first button beyond 300 puts all three in the right half.
    EXPECT_GT(row.buttons().constFirst()->x(), 300);
    row.clearButtons();
    EXPECT_TRUE(row.isEmpty());
}
