/*
 * Follows a crash log from the process that dies to the report that is sent. The log lies in the
 * crash folder on disk, FeedbackDialog::presentDialogIfCrashed() looks there for new ones, and a
 * modal dialog shows the log and posts it to the fixture's server. A WhenModal object plays the
 * user, so it has to exist before the offer is made. The folder and the setting
 * crashlogger-last-check carry state from one look to the next, so tests that plant logs set that
 * time first. The last two tests run the crasher program and examine only the files it leaves.
 */
#include "FeedbackTestSupport.h"

#include "platform/desktop/CrashHandler.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/core/DependencyRegistry.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>

#include <csignal>

using namespace vx;

namespace {

class CrashOfferTest : public FeedbackFixture
{
protected:
    void SetUp() override
    {
        FeedbackFixture::SetUp();
        // The folder lies on disk and outlives a test; a log left in it would be offered or
        // counted in the next one.
        QDir(CrashHandler::crashLogFolder(QCoreApplication::applicationName())).removeRecursively();
    }

    // A start of the program: the crash offer first, then the main window.
    void launch()
    {
        FeedbackDialog::presentDialogIfCrashed();
        // Assigned only after the offer has returned, so window is null while the dialog runs,
        // provided the test has reset it beforehand.
        window = std::make_unique<QMainWindow>();
        window->show();
    }

    // The crash-reporter role the application object runs for "--report-crash".
    static void offerThroughTheApplicationRole()
    {
        // Callers run FeedbackDialog::registerCrashReporter() first. The cast gives null both for
        // a role without an entry and for one whose constructor takes other arguments.
        const ConstructorBase* entry = theDependencyRegistry()->constructorForRole(GApplication::di_CrashReporter);
        const auto* constructor = dynamic_cast<const ConstructorP1<QObject, QObject*>*>(entry);
        ASSERT_NE(constructor, nullptr);
        const QSharedPointer<QObject> reporter = constructor->newObject(nullptr);
        // The method is called by name through the meta-object, and the direct connection runs it
        // in this thread, so the offer is over when the call returns.
        ASSERT_TRUE(QMetaObject::invokeMethod(reporter.data(), "presentDialogIfCrashed", Qt::DirectConnection));
    }

    static QDir crashFolder()
    {
        const QDir folder(CrashHandler::crashLogFolder(QCoreApplication::applicationName()));
        // SetUp() has removed the folder, so it is made again. ASSERT_TRUE cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
        return folder;
    }

    // A file of the user's outside the crash folder.
    QString fileElsewhere(const QString& name, const QByteArray& text)
    {
        QFile file(elsewhere.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    std::unique_ptr<QMainWindow> window;
    // Removed with the fixture, together with the files made by fileElsewhere().
    QTemporaryDir elsewhere;
};

TEST_F(CrashOfferTest, TheCrashHandlersLogIsOfferedOnceAtTheNextStartBeforeTheWindow)
{
    // The first look on an account finds nothing and shows nothing.
    {
        // Closes a dialog that should not be there, so the test fails instead of waiting for a
        // user. The block ends this watcher before the real crash is offered.
        WhenModal<FeedbackDialog> unexpected([](FeedbackDialog* dialog) {
            ADD_FAILURE() << "crash dialog without a crash";
            dialog->reject();
        });
        launch();
        EXPECT_EQ(unexpected.runs(), 0);
    }
    EXPECT_FALSE(addons->crashDetected());

    QProcess crasher;
    // The process gets this program's application name, so that its log lands in the folder the
    // test reads.
    crasher.start(QStringLiteral(VX_CRASHER), {QCoreApplication::applicationName()});
    ASSERT_TRUE(crasher.waitForFinished(30000));
    // Tells a death by signal from the crasher's return value 2, which means that the handler was
    // not installed.
    ASSERT_EQ(crasher.exitStatus(), QProcess::CrashExit);
    const QDir folder(CrashHandler::crashLogFolder(QCoreApplication::applicationName()));
    const QStringList files = folder.entryList({QStringLiteral("*.crash")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(log.startsWith(QStringLiteral("Signal: "))) << log.toStdString();

    server.setBody("OK");
    // Starts as true, so that a dialog that never runs cannot pass the check below.
    bool windowShownFirst = true;
    QString shownLog;
    QString title;
    auto user = std::make_unique<WhenModal<FeedbackDialog>>([&](FeedbackDialog* dialog) {
        windowShownFirst = window != nullptr;
        title = dialog->windowTitle();
        shownLog = dialog->findChild<QTextEdit*>(QStringLiteral("crashLogView"))->toPlainText();
        QTest::keyClicks(dialog->findChild<QTextEdit*>(QStringLiteral("crashDescriptionEdit")),
                         QStringLiteral("Packing"));
        QTest::mouseClick(sendButton(*dialog), Qt::LeftButton);
    });
    // Without this the window of the first launch would still exist and look as if it had been
    // shown before the dialog.
    window.reset();
    launch();
    EXPECT_EQ(user->runs(), 1);
    // Ends the sending user before the next watcher, which expects no dialog, takes over.
    user.reset();
    EXPECT_FALSE(windowShownFirst);
    EXPECT_EQ(title, QStringLiteral("Vellumix3D crash reporter"));
    EXPECT_EQ(shownLog, log);
    EXPECT_TRUE(addons->crashDetected());
    ASSERT_EQ(server.requests().size(), 1);
    // The typed text comes first, then an empty line and the OverlayIcons entry, which has no
    // value here.
    EXPECT_TRUE(server.requests()[0].body.contains("<description>Packing\n\nOverlayIcons: </description>"));
    EXPECT_TRUE(server.requests()[0].body.contains("<type>crash</type>"));

    // The next start, and "--report-crash" through the application's role, offer nothing more.
    WhenModal<FeedbackDialog> again([](FeedbackDialog* dialog) {
        ADD_FAILURE() << "the same crash offered twice";
        dialog->reject();
    });
    window.reset();
    launch();
    FeedbackDialog::registerCrashReporter();
    offerThroughTheApplicationRole();
    EXPECT_EQ(again.runs(), 0);
}

TEST_F(CrashOfferTest, OfTwoNewLogsOnlyTheFirstIsOfferedAndTheRoleRunsTheOffer)
{
    // Both logs were written after the last look and before this start.
    const QDateTime now = QDateTime::currentDateTime();
    // Last look 60 seconds ago, logs dated 30 seconds ago: both fall between that look and now and
    // count as new.
    GSettings().setValue(QStringLiteral("crashlogger-last-check"), now.addSecs(-60));
    const QDir folder(CrashHandler::crashLogFolder(QCoreApplication::applicationName()));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    // The 200 log is written first and both get the same time, yet the 100 log is expected, so the
    // order of writing does not decide. Each file holds its own name, which tells the test which
    // one was shown.
    for (const char* name : {"Vellumix3D_200.crash", "Vellumix3D_100.crash"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        // Data still in the buffer would be written on closing and would set the modification time
        // to now again.
        file.flush();
        file.setFileTime(now.addSecs(-30), QFileDevice::FileModificationTime);
    }
    QStringList shown;
    WhenModal<FeedbackDialog> user([&](FeedbackDialog* dialog) {
        // Collected in a list, so that a second dialog in the same start would show as a second
        // entry.
        shown.append(dialog->findChild<QTextEdit*>(QStringLiteral("crashLogView"))->toPlainText());
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Abort"))
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    FeedbackDialog::registerCrashReporter();
    offerThroughTheApplicationRole();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Vellumix3D_100.crash")});
    EXPECT_TRUE(server.requests().isEmpty());

    WhenModal<FeedbackDialog> again([](FeedbackDialog* dialog) {
        ADD_FAILURE() << "the second log offered later";
        dialog->reject();
    });
    // The look just made covers both logs, so the 200 log is passed over although it was never
    // shown.
    FeedbackDialog::presentDialogIfCrashed();
    EXPECT_EQ(again.runs(), 0);
}

// A link to a private file planted in the crash folder is neither shown nor sent; of a planted file of
// many megabytes only the end is offered.
TEST_F(CrashOfferTest, APlantedLinkIsNeverOfferedAndALongLogOnlyByItsEnd)
{
    GSettings().setValue(QStringLiteral("crashlogger-last-check"), QDateTime::currentDateTime().addSecs(-60));
    const QString secret = fileElsewhere(QStringLiteral("shadow"), "root:$y$j9T$secret:19000:0:99999:7:::\n");
    const QDir folder = crashFolder();
    // By name the link comes before the long log, so it would be the first choice if links
    // counted.
    ASSERT_TRUE(QFile::link(secret, folder.filePath(QStringLiteral("Vellumix3D_a.crash"))));
    QFile longLog(folder.filePath(QStringLiteral("Vellumix3D_b.crash")));
    const qint64 planted = qint64(64) << 20;
    // Resizing gives the file its 64 MiB (67108864 bytes) without writing them, and the seek puts
    // the readable lines behind them.
    ASSERT_TRUE(longLog.open(QIODevice::WriteOnly) && longLog.resize(planted) && longLog.seek(planted));
    longLog.write("\nBacktrace:\nframe 0\nframe 1\n");
    longLog.close();

    server.setBody("OK");
    QString shownLog;
    WhenModal<FeedbackDialog> user([&](FeedbackDialog* dialog) {
        shownLog = dialog->findChild<QTextEdit*>(QStringLiteral("crashLogView"))->toPlainText();
        QTest::mouseClick(sendButton(*dialog), Qt::LeftButton);
    });
    FeedbackDialog::presentDialogIfCrashed();
    EXPECT_EQ(user.runs(), 1);
    // Left out are the 67108864 filler bytes and the line feed after them, 67108865 in all, so the
    // shown part starts at a whole line.
    EXPECT_EQ(shownLog, QStringLiteral("[the first %1 bytes of this log are left out]\nBacktrace:\nframe 0\nframe 1\n")
                            .arg(planted + 1));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray report = server.requests()[0].body;
    EXPECT_TRUE(report.contains("frame 1")) << report.left(2000).toStdString();
    EXPECT_FALSE(report.contains("secret"));
    // The whole request stays below 65536 bytes although the log has more than 64 MiB.
    EXPECT_LT(report.size(), 64 << 10);
}

// Each thread has its own alternate stack or none, and without one a thread that overflows its stack
// dies before the handler can run: the pool's threads must leave their log as the main thread does.
TEST_F(CrashOfferTest, AStackOverflowOnAnyThreadLeavesItsLog)
{
    const QDir folder = crashFolder();
    for (const QString& how : {QStringLiteral("overflow"), QStringLiteral("overflow-on-pool")}) {
        SCOPED_TRACE(how.toStdString());
        // Clears the log of the round before, so that the count of one below belongs to this
        // process.
        for (const QString& name : folder.entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(folder.filePath(name)));
        QProcess crasher;
        crasher.start(QStringLiteral(VX_CRASHER), {QCoreApplication::applicationName(), how});
        ASSERT_TRUE(crasher.waitForFinished(30000));
        EXPECT_EQ(crasher.exitStatus(), QProcess::CrashExit);
        // On Unix, QProcess reports the signal number as the exit code of a killed process. The
        // handler must therefore let the signal end the process after writing its log. Had the
        // pool's thread survived, the crasher would have returned 3 as a normal exit.
        EXPECT_EQ(crasher.exitCode(), SIGSEGV);
        const QStringList logs = folder.entryList({QStringLiteral("*.crash")}, QDir::Files);
        ASSERT_EQ(logs.size(), 1);
        QFile log(folder.filePath(logs.first()));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().startsWith("Signal: 11 (SEGV)\nBacktrace:\n"));
    }
}

// The handler's log names are foreseeable: links planted under them do not make it write elsewhere.
TEST_F(CrashOfferTest, TheCrashHandlerWritesThroughNoLinkPlantedUnderItsName)
{
    const QString victim = fileElsewhere(QStringLiteral("victim.txt"), "the user's own text\n");
    const QDir folder = crashFolder();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The log's name holds the second of the crash, so links for 30 seconds from now on cover the
    // time the crasher needs to start and die.
    for (qint64 second = now; second < now + 30; ++second)
        ASSERT_TRUE(QFile::link(victim, folder.filePath(QStringLiteral("Vellumix3D_%1.crash").arg(second))));

    QProcess crasher;
    crasher.start(QStringLiteral(VX_CRASHER), {QCoreApplication::applicationName()});
    ASSERT_TRUE(crasher.waitForFinished(30000));
    ASSERT_EQ(crasher.exitStatus(), QProcess::CrashExit);
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(victimFile.readAll(), QByteArray("the user's own text\n"));
    // With the plain name taken, the handler's log appears under the same name with _1 added. The
    // links carry no such suffix, so the pattern finds the handler's file alone.
    const QFileInfoList logs = folder.entryInfoList({QStringLiteral("Vellumix3D_*_1.crash")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(logs.first().filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("Signal: ")) << qPrintable(logs.first().filePath());
}

} // namespace
