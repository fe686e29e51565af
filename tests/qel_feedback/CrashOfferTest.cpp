#include "FeedbackTestSupport.h"

#include "platform/desktop/CrashHandler.h"
#include "qel_tools/application/GApplication.h"
#include "qel_tools/core/DependencyRegistry.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTextEdit>

using namespace vx;

namespace {

class CrashOfferTest : public FeedbackFixture
{
protected:
    void SetUp() override
    {
        FeedbackFixture::SetUp();
        QDir(CrashHandler::crashLogFolder(QCoreApplication::applicationName())).removeRecursively();
    }

    // A start of the program: the crash offer first, then the main window.
    void launch()
    {
        FeedbackDialog::presentDialogIfCrashed();
        window = std::make_unique<QMainWindow>();
        window->show();
    }

    // The crash-reporter role the application object runs for "--report-crash".
    static void offerThroughTheApplicationRole()
    {
        const ConstructorBase* entry = theDependencyRegistry()->constructorForRole(GApplication::di_CrashReporter);
        const auto* constructor = dynamic_cast<const ConstructorP1<QObject, QObject*>*>(entry);
        ASSERT_NE(constructor, nullptr);
        const QSharedPointer<QObject> reporter = constructor->newObject(nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(reporter.data(), "presentDialogIfCrashed", Qt::DirectConnection));
    }

    std::unique_ptr<QMainWindow> window;
};

TEST_F(CrashOfferTest, TheCrashHandlersLogIsOfferedOnceAtTheNextStartBeforeTheWindow)
{
    // The first look on an account finds nothing and shows nothing.
    {
        WhenModal<FeedbackDialog> unexpected([](FeedbackDialog* dialog) {
            ADD_FAILURE() << "crash dialog without a crash";
            dialog->reject();
        });
        launch();
        EXPECT_EQ(unexpected.runs(), 0);
    }
    EXPECT_FALSE(addons->crashDetected());

    QProcess crasher;
    crasher.start(QStringLiteral(VX_CRASHER), {QCoreApplication::applicationName()});
    ASSERT_TRUE(crasher.waitForFinished(30000));
    ASSERT_EQ(crasher.exitStatus(), QProcess::CrashExit);
    const QDir folder(CrashHandler::crashLogFolder(QCoreApplication::applicationName()));
    const QStringList files = folder.entryList({QStringLiteral("*.crash")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(folder.filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(log.startsWith(QStringLiteral("Signal: "))) << log.toStdString();

    server.setBody("OK");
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
    window.reset();
    launch();
    EXPECT_EQ(user->runs(), 1);
    user.reset();
    EXPECT_FALSE(windowShownFirst);
    EXPECT_EQ(title, QStringLiteral("Vellumix3D crash reporter"));
    EXPECT_EQ(shownLog, log);
    EXPECT_TRUE(addons->crashDetected());
    ASSERT_EQ(server.requests().size(), 1);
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
    GSettings().setValue(QStringLiteral("crashlogger-last-check"), now.addSecs(-60));
    const QDir folder(CrashHandler::crashLogFolder(QCoreApplication::applicationName()));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    for (const char* name : {"Vellumix3D_200.crash", "Vellumix3D_100.crash"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name);
        file.flush();
        file.setFileTime(now.addSecs(-30), QFileDevice::FileModificationTime);
    }
    QStringList shown;
    WhenModal<FeedbackDialog> user([&](FeedbackDialog* dialog) {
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
    FeedbackDialog::presentDialogIfCrashed();
    EXPECT_EQ(again.runs(), 0);
}

} // namespace
