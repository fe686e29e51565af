/*
 * Checks the settings accessor against the store that a default QSettings opens. Values go in
 * through GSettings and are read back through a new accessor, through plain QSettings or as raw
 * bytes of the file, so that a value merely remembered by one object would not pass. The store and
 * the path given to setIniFile() outlive each accessor, which is why the fixture resets them
 * around the tests.
 */
#include "qel_tools/core/GSettings.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using namespace vx;

namespace {

class GSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No secret service in tests: secrets stay in the session, never in the user's keyring.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // An empty path selects the native store again; it comes before the clearing so that the
        // accessors and the plain QSettings below mean the same store.
        GSettings::setIniFile(QString());
        // The native store lies on disk and would otherwise carry entries over from an earlier
        // test or run.
        QSettings().clear();
    }
    // Runs after a failed assertion as well, so the path does not stay pointed into a temporary
    // folder that is already gone.
    void TearDown() override { GSettings::setIniFile(QString()); }

    // Returns the bytes on disk, after sync() has written out pending changes; a file that cannot
    // be opened gives an empty array.
    static QByteArray storeFileContent()
    {
        QSettings native;
        native.sync();
        QFile file(native.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(GSettingsTest, EmptyStoreGivesCodeDefaults)
{
    GSettings s;
    EXPECT_TRUE(s.autoUpdatesEnabled());
    EXPECT_FALSE(s.betaUpdatesEnabled());
    EXPECT_FALSE(s.sendStatisticsEnabled());
    EXPECT_FALSE(s.useStagingServer());
    EXPECT_FALSE(s.firstStartDate().isValid());
    EXPECT_FALSE(s.askForSharing().isValid());
    // With no date stored the current time is returned, so the check allows five seconds between
    // the two clock readings.
    EXPECT_LE(qAbs(s.crashLoggerLastCheck().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(s.recentFiles().isEmpty());
    EXPECT_TRUE(s.updaterSkippedVersions().isEmpty());
    EXPECT_TRUE(s.lastFileName().isEmpty());
    for (const QString& text : {s.statisticsUUID(), s.stagingUser(), s.stagingPassword(), s.feedbackMailAddress(),
                                s.uiLanguage(), s.treatmentForTest(QStringLiteral("t"))})
        EXPECT_TRUE(text.isEmpty());
    // Asking whether a treatment exists is separate from reading it, since a missing one reads as
    // an empty string.
    EXPECT_FALSE(s.hasTreatmentForTest(QStringLiteral("t")));
    // Reading wrote nothing.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

TEST_F(GSettingsTest, WrittenValuesPersistAcrossAccessors)
{
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    {
        // The scope destroys this accessor before anything is read back, so the values below come
        // from the store.
        GSettings s;
        s.setAutoUpdatesEnabled(false);
        s.setBetaUpdatesEnabled(true);
        s.setStatisticsUUID(QStringLiteral("abc"));
        s.setCrashLoggerLastCheck(when);
        s.setAskForSharing(when);
        s.setTreatmentForTest(QStringLiteral("colour"), QStringLiteral("blue"));
        s.setUiLanguage(QStringLiteral("de"));
    }
    // Looks for the entry as text, which needs a native store kept in a text file, as on Linux.
    EXPECT_TRUE(storeFileContent().contains("autoUpdatesEnabled=false"));
    GSettings s;
    EXPECT_FALSE(s.autoUpdatesEnabled());
    EXPECT_TRUE(s.betaUpdatesEnabled());
    EXPECT_EQ(s.statisticsUUID(), QStringLiteral("abc"));
    EXPECT_EQ(s.crashLoggerLastCheck(), when);
    EXPECT_EQ(s.askForSharing(), when);
    EXPECT_TRUE(s.hasTreatmentForTest(QStringLiteral("colour")));
    EXPECT_EQ(s.treatmentForTest(QStringLiteral("colour")), QStringLiteral("blue"));
    // Treatments share the store with other settings under the prefix "test/", so "colour" is
    // found at "test/colour".
    EXPECT_EQ(s.value(QStringLiteral("test/colour")).toString(), QStringLiteral("blue"));
    EXPECT_EQ(s.uiLanguage(), QStringLiteral("de"));
}

TEST_F(GSettingsTest, FirstStartIsRecordedOnce)
{
    // Each call uses its own temporary accessor, so the second and third can only know of the
    // first through the store.
    EXPECT_TRUE(GSettings().getAndSetFirstStart());
    EXPECT_FALSE(GSettings().getAndSetFirstStart());
    EXPECT_FALSE(GSettings().getAndSetFirstStart());
    EXPECT_EQ(GSettings().firstStartDate(), QDate::currentDate());
}

TEST_F(GSettingsTest, RecentFilesNewestFirstWithoutDuplicatesAtMostFive)
{
    GSettings s;
    for (const char* path : {"/a", "/b", "/c"})
        s.addRecentFile(QString::fromLatin1(path));
    EXPECT_EQ(s.recentFiles(), (QStringList{QStringLiteral("/c"), QStringLiteral("/b"), QStringLiteral("/a")}));
    // A path already listed moves to the front instead of appearing twice: c, b, a becomes a, c,
    // b.
    s.addRecentFile(QStringLiteral("/a"));
    EXPECT_EQ(s.recentFiles(), (QStringList{QStringLiteral("/a"), QStringLiteral("/c"), QStringLiteral("/b")}));
    s.addRecentFile(QStringLiteral("/a"));
    EXPECT_EQ(s.recentFiles(), (QStringList{QStringLiteral("/a"), QStringLiteral("/c"), QStringLiteral("/b")}));
    // Paths are compared with case, so "/A" is a new entry beside "/a".
    s.addRecentFile(QStringLiteral("/A"));
    EXPECT_EQ(s.recentFiles(),
              (QStringList{QStringLiteral("/A"), QStringLiteral("/a"), QStringLiteral("/c"), QStringLiteral("/b")}));
    // The list holds four entries here: "/d" fills it to five, and "/e" then pushes out the
    // oldest, "/b".
    s.addRecentFile(QStringLiteral("/d"));
    s.addRecentFile(QStringLiteral("/e"));
    EXPECT_EQ(s.recentFiles(), (QStringList{QStringLiteral("/e"), QStringLiteral("/d"), QStringLiteral("/A"),
                                            QStringLiteral("/a"), QStringLiteral("/c")}));
    EXPECT_EQ(s.lastFileName(), QStringLiteral("/e")); // no such file, still returned
}

TEST_F(GSettingsTest, AgreementDigestsAndSkippedVersionsAreKeptOnce)
{
    GSettings s;
    const QString text = QStringLiteral("Agreement");
    EXPECT_FALSE(s.trackingAgreementPresented(text));
    s.setTrackingAgreementPresented(text);
    // Marking the same text twice must leave one digest, which the comparison with a one-element
    // list below proves.
    s.setTrackingAgreementPresented(text);
    EXPECT_TRUE(s.trackingAgreementPresented(text));
    // Only the MD5 digest in hex is stored, not the text, so a single added full stop below counts
    // as an agreement not yet presented.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("Agreement", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(s.value(QStringLiteral("trackingAgreementPresented")).toStringList(), QStringList{digest});
    s.setTrackingAgreementPresented(QStringLiteral("Agreement."));
    EXPECT_EQ(s.value(QStringLiteral("trackingAgreementPresented")).toStringList().size(), 2);

    s.addSkippedVersion(QStringLiteral("1.2"));
    s.addSkippedVersion(QStringLiteral("1.3"));
    // A repeated version keeps its first place, unlike a recent file, which moves to the front.
    s.addSkippedVersion(QStringLiteral("1.2"));
    EXPECT_EQ(s.updaterSkippedVersions(), (QStringList{QStringLiteral("1.2"), QStringLiteral("1.3")}));
}

TEST_F(GSettingsTest, FlushKeepsOnlyTheKeepList)
{
    {
        // Fills the store with a list, a grouped key and a skipped version, and sets a password
        // besides, so that flushing has to clear entries of different kinds.
        GSettings s;
        s.addRecentFile(QStringLiteral("/a"));
        s.setValue(QStringLiteral("windowSettings/main/geometry"), QByteArray("g"));
        s.addSkippedVersion(QStringLiteral("2"));
        s.setStagingPassword(QStringLiteral("pw"));
        s.flushSettings({QStringLiteral("recentFileList")});
    }
    EXPECT_EQ(QSettings().allKeys(), QStringList{QStringLiteral("recentFileList")});
    // The password is not an entry of the settings file, so the key list above cannot show that it
    // was cleared; it is asked for separately.
    EXPECT_TRUE(GSettings().stagingPassword().isEmpty());
    // An empty keep list spares nothing, not even the entry that survived the first flush.
    GSettings().flushSettings({});
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
    GSettings s;
    // Removing a key that is already absent must simply leave it absent.
    s.remove(QStringLiteral("ignoredWarnings"));
    EXPECT_FALSE(s.contains(QStringLiteral("ignoredWarnings")));
}

TEST_F(GSettingsTest, StagingPasswordNeverReachesTheSettingsFile)
{
    // Plants a password in clear text under the plain key; setting a new one must also remove this
    // entry from the file.
    QSettings().setValue(QStringLiteral("stagingPassword"), QStringLiteral("old-clear-text"));
    {
        GSettings s;
        s.setStagingUser(QStringLiteral("stager"));
        s.setStagingPassword(QStringLiteral("s3cret"));
    }
    // A new accessor still finds the password, so it is held outside the accessor that set it.
    EXPECT_EQ(GSettings().stagingPassword(), QStringLiteral("s3cret"));
    EXPECT_EQ(GSettings().stagingUser(), QStringLiteral("stager"));
    // Searching the raw bytes would find the text under whatever key it had been written.
    const QByteArray content = storeFileContent();
    EXPECT_FALSE(content.contains("s3cret"));
    EXPECT_FALSE(content.contains("old-clear-text"));
    // Setting an empty password takes the stored one away.
    GSettings().setStagingPassword(QString());
    EXPECT_TRUE(GSettings().stagingPassword().isEmpty());
}

TEST_F(GSettingsTest, GroupsNestAndIniFileReplacesNativeStore)
{
    {
        GSettings s;
        // Groups add up to a path: the value set inside both is read below, outside any group, as
        // "windowSettings/MainWindow/geometry". Each beginGroup() needs its own endGroup().
        s.beginGroup(QStringLiteral("windowSettings"));
        s.beginGroup(QStringLiteral("MainWindow"));
        s.setValue(QStringLiteral("geometry"), QByteArray("xy"));
        s.endGroup();
        s.endGroup();
    }
    EXPECT_EQ(GSettings().value(QStringLiteral("windowSettings/MainWindow/geometry")).toByteArray(), QByteArray("xy"));

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("other.ini"));
    // The setting is static and applies to accessors created from here on; the native store keeps
    // its content but is no longer consulted.
    GSettings::setIniFile(ini);
    {
        GSettings s;
        EXPECT_FALSE(s.contains(QStringLiteral("windowSettings/MainWindow/geometry")));
        s.setUiLanguage(QStringLiteral("de"));
    }
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("uiLanguage")).toString(),
              QStringLiteral("de"));
    // The language went to the ini file alone, not to both stores.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("uiLanguage")));
}

} // namespace
