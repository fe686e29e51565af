/*
 * Checks the side bar from single boxes up to saved state. A GSideBarBox pairs a title with a
 * replaceable panel, and the advanced kind shows or hides some of its widgets when the title is
 * clicked. GSideBar stacks such boxes in a plain layout or a splitter and stores their open state
 * in GSettings. The fixture points the settings at a temporary folder, so tests share no keys.
 */
#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/containers/GExpandingTitle.h"
#include "qel_tools/widgets/containers/GSideBar.h"
#include "qel_tools/widgets/containers/GSideBarBoxAdvanced.h"
#include "qel_tools/widgets/containers/GTextButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vx;

namespace {

// An advanced box with one basic widget and two that appear only when it is open.
class TwoOptionBox : public GSideBarBoxAdvanced
{
public:
    explicit TwoOptionBox(const QString& name)
        : GSideBarBoxAdvanced(name)
        , basic(new QWidget)
        , first(new QWidget)
        , second(new QWidget)
    {
        // The object name becomes part of the settings key, as in one-showAdvanced, so boxes in
        // one bar need different names.
        setObjectName(name);
        auto* layout = new QVBoxLayout;
        setPanelLayout(layout);
        for (QWidget* w : {basic, first, second}) {
            w->setMinimumHeight(10);
            layout->addWidget(w);
        }
        // While the base constructor runs, virtual calls do not reach this class's
        // advancedWidgets(). The layout is therefore worked out here, once the widgets exist and
        // are in place.
        recalculateLayout();
    }
    QList<QWidget*> advancedWidgets() const override { return {first, second}; }

    QWidget* basic;
    QWidget* first;
    QWidget* second;
};

// Google Test creates a new fixture for each test, and with it a new folder. TearDown runs before
// dir is destroyed, so the settings path is changed while the folder still exists.
class SideBarTest : public ::testing::Test
{
protected:
    void SetUp() override { GSettings::setIniFile(dir.filePath(QStringLiteral("settings.ini"))); }
    void TearDown() override { GSettings::setIniFile(QString()); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(SideBarTest, SetPanelDeletesThePanelShownBefore)
{
    GSideBarBox box(QStringLiteral("Box"));
    QPointer<QWidget> initial = box.panel();
    ASSERT_TRUE(initial);
    auto* first = new QWidget;
    box.setPanel(first);
    // QPointer turns null once its object is destroyed, so this shows that the old panel is gone
    // by the time setPanel returns.
    EXPECT_TRUE(initial.isNull());
    EXPECT_EQ(box.panel(), first);
    EXPECT_EQ(first->parentWidget(), &box);

    QPointer<QWidget> firstGuard = first;
    auto* second = new QWidget;
    box.setPanel(second);
    EXPECT_TRUE(firstGuard.isNull());
    // The title is item 0 and the panel item 1; a replaced panel leaves no item behind.
    EXPECT_EQ(box.layout()->count(), 2);
    EXPECT_EQ(box.layout()->itemAt(1)->widget(), second);
    box.setTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(box.expandingTitle()->titleButton()->text(), QStringLiteral("Renamed"));
}

TEST_F(SideBarTest, TitleClickOpensAdvancedWidgetsAndAlwaysMarkKeepsOneVisible)
{
    TwoOptionBox box(QStringLiteral("options"));
    box.show();
    EXPECT_FALSE(box.showsAdvancedFeatures());
    EXPECT_TRUE(box.basic->isVisible());
    EXPECT_FALSE(box.first->isVisible());

    // The mark takes effect while the box is closed: second appears, first stays hidden.
    box.setDisplayAlways(box.second, true);
    EXPECT_TRUE(box.second->isVisible());
    EXPECT_FALSE(box.first->isVisible());

    QSignalSpy toggled(box.expandingTitle(), &GExpandingTitle::toggleDetails);
    QTest::mouseClick(box.expandingTitle()->titleButton(), Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    EXPECT_TRUE(box.showsAdvancedFeatures());
    EXPECT_TRUE(box.first->isVisible());

    // Hidden on request while open, except where the always mark holds.
    box.setWidgetVisible(box.first, false);
    box.setWidgetVisible(box.second, false);
    EXPECT_FALSE(box.first->isVisible());
    EXPECT_TRUE(box.second->isVisible());

    // A widget that is not advanced follows the request also while closed.
    box.setShowAdvancedFeatures(false);
    // Closing the box through code also turns the title back to its closed state.
    EXPECT_FALSE(box.expandingTitle()->showDetails());
    box.setWidgetVisible(box.basic, false);
    EXPECT_FALSE(box.basic->isVisible());
}

TEST_F(SideBarTest, StretchOnlyWithoutSplitter)
{
    GSideBar plain(nullptr, false);
    auto* layout = plain.widget()->layout();
    plain.addSideBarBox(new GSideBarBox(QStringLiteral("a")));
    plain.addStretch();
    ASSERT_EQ(layout->count(), 2);
    EXPECT_NE(layout->itemAt(1)->spacerItem(), nullptr);
    auto* bottom = new QWidget;
    plain.addWidget(bottom);
    EXPECT_EQ(layout->itemAt(2)->alignment(), Qt::AlignBottom);
    // A widget added on its own is placed in the layout but is not counted among the boxes.
    EXPECT_EQ(plain.boxes().size(), 1);

    GSideBar split(nullptr, true);
    split.addSideBarBox(new GSideBarBox(QStringLiteral("a")));
    split.addStretch();
    split.addWidget(new QWidget);
    // The splitter holds the box and the widget; addStretch has added nothing to it.
    EXPECT_EQ(split.splitter()->count(), 2);
    EXPECT_FALSE(split.splitter()->childrenCollapsible());
}

TEST_F(SideBarTest, StateRoundTripAndDefaultOpensEveryBox)
{
    {
        // The first bar lives in its own scope, so it is gone before a new one reads the state
        // back.
        GSideBar bar(nullptr, true);
        auto* one = new TwoOptionBox(QStringLiteral("one"));
        auto* two = new TwoOptionBox(QStringLiteral("two"));
        bar.addSideBarBox(one);
        bar.addSideBarBox(two);
        // No keys yet: every advanced box opens.
        bar.restoreWidgetState(GSettings());
        EXPECT_TRUE(one->showsAdvancedFeatures());
        EXPECT_TRUE(two->showsAdvancedFeatures());

        one->setShowAdvancedFeatures(false);
        GSettings settings;
        settings.beginGroup(QStringLiteral("window"));
        bar.saveWidgetState(settings);
        // Without an object name the splitter is not kept.
        EXPECT_FALSE(settings.contains(QStringLiteral("Splitter")));
        // With a name set, saving again writes the splitter state under that name, giving
        // toolsSplitter inside the group window.
        bar.setObjectName(QStringLiteral("tools"));
        bar.saveWidgetState(settings);
    }
    GSettings settings;
    EXPECT_FALSE(settings.value(QStringLiteral("window/one-showAdvanced")).toBool());
    EXPECT_TRUE(settings.value(QStringLiteral("window/two-showAdvanced")).toBool());
    EXPECT_FALSE(settings.value(QStringLiteral("window/toolsSplitter")).toByteArray().isEmpty());

    GSideBar bar(nullptr, true);
    bar.setObjectName(QStringLiteral("tools"));
    auto* one = new TwoOptionBox(QStringLiteral("one"));
    bar.addSideBarBox(one);
    settings.beginGroup(QStringLiteral("window"));
    bar.restoreWidgetState(settings);
    // Without a key the box would have opened, as above, so a closed box shows that the stored
    // value was used.
    EXPECT_FALSE(one->showsAdvancedFeatures());
}
