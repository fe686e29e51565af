/*
 * Drives the Preferences dialog with simulated clicks and keys, then checks the effects outside
 * its widgets. The fixture empties the settings, points the metrics endpoint at a local HTTP
 * server and creates the metrics and updater objects, all before a test builds its dialog. Results
 * are read back through new GSettings objects, the updater's URL and the requests the server
 * recorded. The tests expect a check box to take effect on the click itself, with OK and Escape
 * merely closing the dialog.
 */
#include "LocalHttpServer.h"

#include "app/PreferencesDialog.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/metrics/Metrics.h"
#include "qel_tools/updates/AutoUpdater.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>

using namespace vx;

namespace {

class PreferencesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        // Must follow the clear, which would erase it. The path /p is what the click test later
        // looks for in the request line.
        GSettings().setValue(QStringLiteral("metrics/endpoint"), QString::fromLatin1(server.base() + "/p"));
        Metrics::createInstance(QStringLiteral("30261568"));
        Metrics::instance()->initNetworkAccessManager();
        updater = AutoUpdater::create();
    }
    void TearDown() override
    {
        updater.reset();
        Metrics::deleteInstance();
        QSettings().clear();
    }

    QCheckBox* box(PreferencesDialog& dialog, const char* name)
    {
        // Gives null if no check box has this object name. Callers dereference the result
        // directly, so the names must match the dialog's exactly.
        return dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
    }

    // Clicks the box where a user would: on its indicator (the box stretches far beyond its text).
    static void click(QCheckBox* box)
    {
        QStyleOptionButton option;
        // Copies the box's rectangle and state, from which the style computes the indicator in
        // widget coordinates, as mouseClick expects.
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    LocalHttpServer server;
    QSharedPointer<AutoUpdater> updater;
};

TEST_F(PreferencesDialogTest, FreshInstallationShowsItsDefaultsAndTheAgreement)
{
    PreferencesDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    // tabText returns the raw label, where a doubled ampersand stands for one visible character
    // and not a shortcut.
    EXPECT_EQ(dialog.findChild<QTabWidget*>()->tabText(0), QStringLiteral("Updates && Privacy"));
    EXPECT_TRUE(box(dialog, "autoUpdatesCheckBox")->isChecked());
    EXPECT_FALSE(box(dialog, "includeBetaUpdatesCheckBox")->isChecked());
    EXPECT_FALSE(box(dialog, "sendStatisticsCheckBox")->isChecked());
    EXPECT_EQ(box(dialog, "sendStatisticsCheckBox")->text(), QStringLiteral("Enable data collection"));

    const QString text = dialog.findChild<QLabel*>(QStringLiteral("trackingDescriptionLabel"))->text();
    const QString id = GSettings().statisticsUUID();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("user identifier (") + id + QLatin1Char(')'))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("h3>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>")));
}

TEST_F(PreferencesDialogTest, EachClickWritesItsSettingAtOnce)
{
    PreferencesDialog dialog(nullptr);
    dialog.show();
    // Clicks are aimed by geometry, so the window has to be shown and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    click(box(dialog, "autoUpdatesCheckBox"));
    EXPECT_FALSE(GSettings().autoUpdatesEnabled());
    EXPECT_TRUE(GSettings().contains(QStringLiteral("autoUpdatesEnabled")));
    click(box(dialog, "includeBetaUpdatesCheckBox"));
    EXPECT_TRUE(GSettings().betaUpdatesEnabled());
    // The updater existed before the click, so its URL has to follow a later settings change.
    EXPECT_EQ(updater->getUpdateUrl().query().contains(QStringLiteral("b=yes")), true);
    // Neither update option sends a request, so indexes 0 and 1 below belong to the opt-in and
    // opt-out.
    EXPECT_TRUE(server.requests().isEmpty());

    // Opting in and out reports both, in order; Escape closes and keeps the last state.
    click(box(dialog, "sendStatisticsCheckBox"));
    EXPECT_TRUE(GSettings().sendStatisticsEnabled());
    click(box(dialog, "sendStatisticsCheckBox"));
    EXPECT_FALSE(GSettings().sendStatisticsEnabled());
    // Requests arrive asynchronously. The wait runs the event loop for up to 5 seconds and stops
    // the test on failure, before the list is indexed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 2; }, 5000));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[0].body).object().value(QStringLiteral("opt")).toString(),
              QStringLiteral("in"));
    EXPECT_EQ(QJsonDocument::fromJson(server.requests()[1].body).object().value(QStringLiteral("opt")).toString(),
              QStringLiteral("out"));
    EXPECT_TRUE(server.requests()[0].requestLine.startsWith("POST /p "));

    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(GSettings().autoUpdatesEnabled());
    EXPECT_TRUE(GSettings().betaUpdatesEnabled());

    // A second dialog starts from the stored values: the first two boxes are now the reverse of a
    // fresh installation.
    PreferencesDialog again(nullptr);
    EXPECT_FALSE(box(again, "autoUpdatesCheckBox")->isChecked());
    EXPECT_TRUE(box(again, "includeBetaUpdatesCheckBox")->isChecked());
    EXPECT_FALSE(box(again, "sendStatisticsCheckBox")->isChecked());
}

TEST_F(PreferencesDialogTest, OkOnlyCloses)
{
    PreferencesDialog dialog(nullptr);
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), QDialog::Accepted);
    // Checks for the key itself, since a getter would also answer with a default when nothing was
    // written.
    EXPECT_FALSE(GSettings().contains(QStringLiteral("autoUpdatesEnabled")));
    EXPECT_FALSE(GSettings().contains(QStringLiteral("enableBetaUpdates")));
}

} // namespace
