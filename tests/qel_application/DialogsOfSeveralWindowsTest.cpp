// Two and three document windows side by side, a dialog up in each, closed and quit in the orders a
// user goes: no window goes while code of its own waits on the stack, and none is asked twice.
#include "ApplicationTest.h"

#include "ModalScript.h"
#include "ModalWindowWatch.h"
#include "SeveralWindows.h"

#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/GNestedLoop.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <functional>
#include <map>
#include <string>

using namespace vx;

namespace {

using DialogsOfSeveralWindows = ApplicationTest;
using severalwindows::Close;
using severalwindows::closes;
using severalwindows::dialogOf;

} // namespace

// Each kind of dialog a window shows, in two and three windows (the About box and the Open dialog of the
// application object are put through the same steps in its own test program).
TEST_F(DialogsOfSeveralWindows, AWindowClosedWhileAnotherWindowsDialogIsUpLeavesThatWindowAndItsWork)
{
    const severalwindows::DialogKind kinds[] = {
        {"a file dialog",
         [](TestDocumentWindow* window) {
             GFileDialog::openOpenFileNames(window, QStringLiteral("Add model"), QString(), QString(),
                                            [](const QStringList&) {});
         }},
        {"Save As",
         [](TestDocumentWindow* window) {
             severalwindows::press(window, window->saveAsAction()->shortcuts().value(0));
         }},
        {"a message box",
         [](TestDocumentWindow* window) { GMessageBox::information(QStringLiteral("About"), QString(), window); }},
        {"a question",
         [](TestDocumentWindow* window) { GMessageBox::question(QStringLiteral("Replace?"), QString(), window); }},
    };
    for (const severalwindows::DialogKind& kind : kinds)
        severalwindows::closeTheFirstUnderTheOthersDialogs(kind, [this] { return newWindow(); });
}

// A loop Qt runs of its own over a window (as the file dialog's replace question) is counted: the window
// stays while it runs, whichever way it is closed; a close asked for meanwhile is carried out once the
// loop has returned, and a quit ends at the window, as at one whose dialog is up.
TEST_F(DialogsOfSeveralWindows, AWindowWithALoopOfItsOwnOnTheStackClosesOnceItHasReturned)
{
    for (const Close& c : closes) {
        SCOPED_TRACE(c.how);
        const QPointer<TestDocumentWindow> window = newWindow();
        QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
        bool stayedWhileRunning = false;
        {
            const GNestedLoop loop(window);
            c.close(window);
            QTest::qWait(0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            stayedWhileRunning = !window.isNull() && !window->hasClosed();
        }
        EXPECT_TRUE(stayedWhileRunning);
        if (!quitEnded.isEmpty()) {
            EXPECT_EQ(quitEnded.first().first().toBool(), false);
            ASSERT_FALSE(window.isNull());
            window->closeWindow();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    }
}

// Regression: a quit asked for while a window's own close prompt was up asked another window first, and
// once that one went, asked the first window a second time although it had answered Cancel. The prompt
// that is up is the quit's too: it is brought forward, no other is opened meanwhile, and its answer
// counts for the quit.
TEST_F(DialogsOfSeveralWindows, AQuitAsksAWindowWhosePromptIsUpNoSecondTime)
{
    const struct
    {
        QMessageBox::StandardButton answer;
        bool quits;
    } cases[] = {
        {QMessageBox::Cancel, false},
        {QMessageBox::Discard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // M first in the list, so that a quit on its own would ask it first.
        const QPointer<TestDocumentWindow> main = newWindow();
        const QPointer<TestDocumentWindow> second = newWindow();
        const QPointer<TestDocumentWindow> third = newWindow();
        for (TestDocumentWindow* window : {main.data(), second.data(), third.data()})
            window->edit(QStringLiteral("unsaved"));
        // Each prompt as it shows, by the window it asks about.
        std::map<QWidget*, int> asked;
        vxtest::ModalWindowWatch watch([&asked](QWidget* modal) {
            if (qobject_cast<QMessageBox*>(modal))
                ++asked[modal->parentWidget()];
            return true;
        });

        // Ctrl+W in the second window, then Ctrl+Q in the first.
        second->closeWindow();
        ASSERT_TRUE(second->isAskingToClose());
        QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
        theMainWindowRegistry()->closeAllWindowsAndQuit();
        ASSERT_NE(dialogOf(second), nullptr);

        // The second's answer first; then Discard in each prompt up or still to come.
        vxtest::ModalScript rest;
        rest.then(vxtest::clickMessageBox(QMessageBox::Discard));
        if (c.quits)
            rest.then(vxtest::clickMessageBox(QMessageBox::Discard));
        vxtest::clickMessageBox(c.answer)(dialogOf(second));
        if (QDialog* mainPrompt = dialogOf(main))
            vxtest::clickMessageBox(QMessageBox::Discard)(mainPrompt);
        ASSERT_TRUE(!quitEnded.isEmpty() || quitEnded.wait(10000));
        EXPECT_EQ(quitEnded.first().first().toBool(), c.quits);
        deleteClosedWindows();
        for (const auto& [window, times] : asked)
            EXPECT_EQ(times, 1) << "a window was asked more than once";
        if (c.quits) {
            EXPECT_EQ(theMainWindowRegistry()->count(), 0);
        } else {
            EXPECT_EQ(asked.count(third), 0U) << "the quit ended at the second's Cancel";
            EXPECT_FALSE(second.isNull());
            EXPECT_FALSE(third.isNull());
            EXPECT_TRUE(second->isModified() && third->isModified());
        }
        qDeleteAll(theMainWindowRegistry()->windows());
    }
}

// An answer bound to its window when asked acts only on the document it was asked about: when the window
// holds another document by the time the answer is carried out, the window says so in its status bar and
// the answer changes nothing. So for an answer bound by its caller, and for Save As, which writes nothing
// and names the window after nothing.
TEST_F(DialogsOfSeveralWindows, AnAnswerBoundToItsWindowActsOnlyOnTheDocumentItWasAskedAbout)
{
    const QString document = writeDocument(QStringLiteral("other.vxtest"), "other");
    const QString named = path(QStringLiteral("named.vxtest"));
    const QString notAdded = QStringLiteral("The files chosen were not added.");
    const QString notSaved = QStringLiteral("The document was not saved: the window holds another document now.");
    for (const bool saveAs : {false, true}) {
        for (const bool anotherDocument : {false, true}) {
            SCOPED_TRACE(std::string(saveAs ? "Save As, " : "a bound answer, ")
                         + (anotherDocument ? "another document meanwhile" : "the same document"));
            TestDocumentWindow* window = newWindow();
            window->edit(QStringLiteral("asked about"));
            // As the program's window keeps it between its own messages.
            window->statusBar()->hide();
            QStringList acted;
            QSignalSpy saveEnded(window, &GMainWindow::saveEnded);
            if (saveAs) {
                severalwindows::press(window, window->saveAsAction()->shortcuts().value(0));
            } else {
                GFileDialog::openOpenFileNames(
                    window, QStringLiteral("Add model"), folder.path(), QString(),
                    window->bindAnswer<QStringList>([&acted](const QStringList& files) { acted = files; }, notAdded));
            }
            QLineEdit* edit = severalwindows::typeIntoFileDialogOf(window, saveAs ? named : document);
            ASSERT_NE(edit, nullptr);
            // The answer is carried out only once the window has loaded the other document.
            QTest::keyClick(edit, Qt::Key_Return);
            if (anotherDocument)
                window->startLoadingFile(document);

            if (saveAs) {
                ASSERT_TRUE(!saveEnded.isEmpty() || saveEnded.wait(10000));
                EXPECT_EQ(saveEnded.first().first().toBool(), !anotherDocument);
                EXPECT_EQ(QFileInfo::exists(named), !anotherDocument);
                EXPECT_EQ(window->fileName() == named, !anotherDocument);
            } else {
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return !acted.isEmpty() || !window->statusBar()->currentMessage().isEmpty(); }, 10000));
                EXPECT_EQ(acted, anotherDocument ? QStringList() : QStringList{document});
            }
            EXPECT_EQ(window->statusBar()->currentMessage(),
                      anotherDocument ? (saveAs ? notSaved : notAdded) : QString());
            if (anotherDocument) {
                EXPECT_TRUE(window->statusBar()->isVisible());
            }
            delete window;
            QFile::remove(named);
        }
    }
}
