/*
 * Checks that the main window test follows Qt's active window through dialogs, that only file URLs
 * get through the URL helper, and that the calls for other desktop features leave a window as it
 * was. The window test needs a platform that really activates windows.
 */
#include "platform/desktop/MacHelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

using namespace vx;

namespace {

TEST(MacHelper, MainWindowIsTheActiveWindowOrTheOwnerOfItsDialog)
{
    QMainWindow main;
    auto* child = new QLabel(QStringLiteral("child"), &main);
    QMainWindow other;
    EXPECT_FALSE(MacHelper::isMacWindowMainWindow(&main)) << "no native window before it is shown";
    EXPECT_FALSE(MacHelper::isMacWindowMainWindow(nullptr));

    other.show();
    main.show();
    main.activateWindow();
    // Activation arrives through the event loop, so each activateWindow() is waited for before the
    // state is read.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(MacHelper::isMacWindowMainWindow(&main));
    EXPECT_TRUE(MacHelper::isMacWindowMainWindow(child));
    EXPECT_FALSE(MacHelper::isMacWindowMainWindow(&other));

    // The parent makes main the dialog's owner: main keeps counting while the dialog is active,
    // the dialog itself does not.
    QDialog dialog(&main);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_TRUE(MacHelper::isMacWindowMainWindow(&main));
    EXPECT_FALSE(MacHelper::isMacWindowMainWindow(&dialog));

    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(MacHelper::isMacWindowMainWindow(&main));
}

TEST(MacHelper, FileUrlsStayAndOtherUrlsBecomeEmpty)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a b/model.fbx"));
    EXPECT_EQ(MacHelper::fileIdUrlToPath(file), file);
    EXPECT_TRUE(MacHelper::fileIdUrlToPath(QUrl(QStringLiteral("https://example.org/x"))).isEmpty());
    EXPECT_TRUE(MacHelper::fileIdUrlToPath(QUrl()).isEmpty());
}

TEST(MacHelper, DesktopFeaturesWithoutLinuxCounterpartAreHarmlessToCall)
{
    QMainWindow window;
    MacHelper::makeLionWindowFullScreen(&window);
    MacHelper::disableAutomaticWindowTabbing();
    MacHelper::registerDockClick();
    // Called twice because registering again must do no harm either.
    MacHelper::registerDockClick();
    EXPECT_FALSE(window.isFullScreen());
}

} // namespace
