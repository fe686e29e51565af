/*
 * Gives each test the same starting state and undoes it afterwards. SetUp() clears stored settings
 * before it installs the recent-file provider; TearDown() removes the windows before it takes the
 * provider away.
 */
#include "ApplicationTest.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>

using namespace vx;

void ApplicationTest::SetUp()
{
    // A fatal failure here makes GoogleTest skip the test body.
    ASSERT_TRUE(folder.isValid());
    registerTestDocumentTypes();
    GApplicationAddons::registerFrameworkResources();
    GFileDialog::setNativeDialogsAllowed(false);
    GSettings settings;
    settings.remove(QStringLiteral("recentFileList"));
    settings.remove(QStringLiteral("windowSettings"));
    theMainWindowRegistry()->setRecentFileProvider(&recentFiles);
    recentFiles.updateRecentFileActions({});
}

void ApplicationTest::TearDown()
{
    // Windows already closed go first, so that the list below holds just those still registered.
    deleteClosedWindows();
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    qDeleteAll(windows);
    // The provider is a member of the fixture, so the registry must let go of it before the
    // fixture is destroyed.
    theMainWindowRegistry()->setRecentFileProvider(nullptr);
    GFileDialog::setNativeDialogsAllowed(true);
}

QString ApplicationTest::path(const QString& name) const
{
    return QDir(folder.path()).filePath(name);
}

QString ApplicationTest::writeDocument(const QString& name, const QByteArray& text) const
{
    QFile file(path(name));
    // ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
}

TestDocumentWindow* ApplicationTest::newWindow()
{
    auto* window = new TestDocumentWindow;
    window->show();
    return window;
}

void ApplicationTest::deleteClosedWindows()
{
    // Naming the event type delivers deferred deletions now, without a return to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // The marker tells a file that can't be opened from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}
