/*
 * Checks how a path is handed to the desktop's file manager over D-Bus, and what happens when
 * nobody answers. The RevealTest fixture replaces both ways out: a hook records each D-Bus message
 * and gives a fixed answer, and a handler for "file" URLs collects the folders that would be
 * opened. A test picks the answer with install() before it calls revealInFinder(), then compares
 * the two records. The last test leaves the hook out, so that the real bus code runs. Both
 * replacements act on the whole process, so they are taken down after each test.
 */
#include "platform/desktop/DesktopInteraction.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace vx;

namespace {

// Stands in for the desktop's URL opener, so the fallback is seen without starting any program.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // Must stay a slot: QDesktopServices calls its handler by the name "open" through the
    // meta-object, which is also why the class has Q_OBJECT.
    void open(const QUrl& url) { urls << url; }
};

// Records the D-Bus calls that would be sent, answering as a file manager that is there or not.
struct CallRecorder
{
    QList<QDBusMessage> calls;

    // The hook captures this, so it must not outlive the recorder. Its result says whether a file
    // manager took the call; false sends revealInFinder() on to the URL opener.
    void install(bool fileManagerAnswers)
    {
        DesktopInteraction::setShowItemsCall([this, fileManagerAnswers](const QDBusMessage& message) {
            calls << message;
            return fileManagerAnswers;
        });
    }
    // An empty function takes the hook out again, before the recorder it points to is gone.
    ~CallRecorder() { DesktopInteraction::setShowItemsCall({}); }

    // The first argument of the message is the list of URIs. Check calls.size() first, as at()
    // must not be given an index out of range.
    QStringList uris(int index) const { return calls.at(index).arguments().at(0).toStringList(); }
};

class RevealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    }
    // Runs before the fixture's members are destroyed, so Qt never holds a pointer to a dead
    // opener.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // Creates an empty file on disk; a path that does not exist would be revealed as its folder
    // instead.
    QString makeFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir dir;
    UrlRecorder opener;
    CallRecorder bus;
};

TEST_F(RevealTest, TheMenuEntryNamesTheFileManager)
{
    EXPECT_EQ(DesktopInteraction::revealActionTextString(), QStringLiteral("Show in File Manager"));
}

TEST_F(RevealTest, HostilePathReachesTheCallUnchangedAsData)
{
    const QString marker = QStringLiteral("vx-reveal-marker");
    // arg() replaces every %1, so each of the three touch commands names the marker. The name has
    // no slash and is therefore one valid file name, quotes and line break included.
    const QString name =
        QStringLiteral("a b 'single' \"double\" $(touch %1) `touch %1` ; touch %1\nsecond line.fbx").arg(marker);
    const QString path = makeFile(name);
    bus.install(true);

    DesktopInteraction::revealInFinder(nullptr, path);

    ASSERT_EQ(bus.calls.size(), 1);
    const QDBusMessage& call = bus.calls.first();
    EXPECT_EQ(call.service(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(call.path(), QStringLiteral("/org/freedesktop/FileManager1"));
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(call.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(call.arguments().size(), 2);
    EXPECT_EQ(call.arguments().at(1).toString(), QString());
    const QStringList uris = bus.uris(0);
    ASSERT_EQ(uris.size(), 1);
    EXPECT_TRUE(uris.first().startsWith(QStringLiteral("file:///")));
    // Strict parsing rejects a URI with characters left unescaped, so getting the same path back
    // shows that the encoding is both valid and lossless.
    EXPECT_EQ(QUrl(uris.first(), QUrl::StrictMode).toLocalFile(), path);
    EXPECT_TRUE(opener.urls.isEmpty()) << "the file manager answered, so no folder is opened";
    EXPECT_FALSE(QFile::exists(marker)) << "nothing ran the path through a shell";
    EXPECT_FALSE(QFile::exists(dir.filePath(marker)));
}

TEST_F(RevealTest, WithoutAFileManagerTheFolderIsOpened)
{
    const QString path = makeFile(QStringLiteral("it's $(here).png"));
    bus.install(false);

    DesktopInteraction::revealInFinder(nullptr, path);

    EXPECT_EQ(bus.calls.size(), 1);
    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls.first().toLocalFile(), QDir(dir.path()).absolutePath());
}

TEST_F(RevealTest, DeletedFileRevealsItsFolderAndAVanishedFolderNothing)
{
    const QString folder = dir.filePath(QStringLiteral("sub folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    bus.install(true);

    DesktopInteraction::revealInFinder(nullptr, folder + QStringLiteral("/gone.fbx"));
    ASSERT_EQ(bus.calls.size(), 1);
    EXPECT_EQ(QUrl(bus.uris(0).constFirst()).toLocalFile(), folder);

    // Here the folder is missing too, so neither a second call nor an opened URL may follow.
    DesktopInteraction::revealInFinder(nullptr, dir.filePath(QStringLiteral("no folder/gone.fbx")));
    EXPECT_EQ(bus.calls.size(), 1);
    EXPECT_TRUE(opener.urls.isEmpty());
}

TEST_F(RevealTest, TheSessionBusRoadFallsBackWhenNoBusAnswers)
{
    // A bus address that leads nowhere: the real call fails and the folder is opened instead.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vx-test-bus");
    const QString path = makeFile(QStringLiteral("model.fbx"));

    // Without install() nothing is recorded in bus.calls; the opened folder is the evidence.
    DesktopInteraction::revealInFinder(nullptr, path);

    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls.first().toLocalFile(), QDir(dir.path()).absolutePath());

    // Without an opener either (the offscreen platform starts none), the bus's own words say why no file
    // manager answered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QString cause;
    EXPECT_EQ(DesktopInteraction::revealInFinder(nullptr, path, &cause), DesktopInteraction::Reveal::NoFileManager);
    EXPECT_TRUE(cause.startsWith(QStringLiteral("No file manager answered on the session bus ("))) << qPrintable(cause);
    // Empty brackets would mean that the bus gave no reason.
    EXPECT_FALSE(cause.contains(QStringLiteral("()"))) << qPrintable(cause);
    EXPECT_TRUE(cause.contains(QStringLiteral("), and xdg-open"))) << qPrintable(cause);
}

} // namespace

#include "DesktopInteractionTest.moc"
