#pragma once

// Two and three document windows side by side, the same kind of dialog up in each, and the first window
// closed the ways a user closes it. The framework's dialogs and the application object's are put through
// the same steps, each by the test program that has them.
#include "TestDocumentWindow.h"
#include "WindowSystemClose.h"

#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GMainWindowRegistry.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <functional>
#include <map>
#include <string>

namespace severalwindows {

// The dialog up over the window, else null.
inline QDialog* dialogOf(QWidget* window)
{
    const QList<QDialog*> dialogs = window->findChildren<QDialog*>();
    for (QDialog* dialog : dialogs) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

inline bool waitForDialogOf(QWidget* window)
{
    return QTest::qWaitFor([window] { return dialogOf(window) != nullptr; }, 10000);
}

inline void activate(QWidget* window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

// The name field of the file dialog that shows over the window, `name` typed into it as the user types it
// there (without the Return that ends the dialog), else null.
inline QLineEdit* typeIntoFileDialogOf(QWidget* window, const QString& name)
{
    if (!waitForDialogOf(window))
        return nullptr;
    auto* dialog = qobject_cast<QFileDialog*>(dialogOf(window));
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit)
        return nullptr;
    activate(dialog);
    edit->setFocus();
    edit->selectAll();
    edit->insert(name);
    return edit;
}

// A key of the window's, pressed as the user presses it there.
inline void press(QWidget* window, const QKeySequence& keys)
{
    activate(window);
    QTest::keySequence(window, keys);
}

// The ways a user closes a window, or quits with it. Ctrl+Q is the application's key where there is an
// application object, else the registry's quit it starts. A window whose dialog is still up hears no key
// of its own: only the window system's close and a quit from elsewhere reach it then. The window system's
// close is kept by a window whose dialog is up and carried out once the dialog has ended; the others are
// over for a window whose dialog is up when they come.
struct Close
{
    const char* how;
    std::function<void(vx::GMainWindow*)> close;
    bool withDialogUp;
    bool keptUntilDialogEnds;
};

inline const Close closes[] = {
    {"Ctrl+W", [](vx::GMainWindow* window) { press(window, QKeySequence::keyBindings(QKeySequence::Close).value(0)); },
     false, false},
    {"the window system's close", [](vx::GMainWindow* window) { vxtest::closeAsTheWindowManager(window); }, true, true},
    {"Ctrl+Q",
     [](vx::GMainWindow* window) {
         if (vx::GApplication::instance() && !dialogOf(window))
             press(window, QKeySequence(Qt::CTRL | Qt::Key_Q));
         else
             vx::theMainWindowRegistry()->closeAllWindowsAndQuit();
     },
     true, false},
};

// Where the first window's dialog is when the close comes: ended before, ending as the close comes (the
// program busy a moment: the close and the dialog's Escape are read in one go), or still up.
enum class FirstDialog
{
    Ended,
    EndsAsTheCloseComes,
    Open
};

// The close prompts each window got, as they showed.
class PromptCount : public QObject
{
public:
    PromptCount() { qApp->installEventFilter(this); }
    ~PromptCount() override { qApp->removeEventFilter(this); }
    int over(const QWidget* window) const
    {
        const auto found = mCounts.find(window);
        return found == mCounts.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            if (auto* box = qobject_cast<QMessageBox*>(watched); box && box->button(QMessageBox::Discard))
                ++mCounts[box->parentWidget()];
        }
        return false;
    }

private:
    std::map<const QWidget*, int> mCounts;
};

// A kind of dialog: `open` opens it over the window as the user does.
struct DialogKind
{
    const char* name;
    std::function<void(TestDocumentWindow*)> open;
};

// The first window's dialog is ended (Escape) before the close, as it comes, or left open while the other
// windows' dialogs are up, and the first window is closed: once its dialog has ended it goes as a whole
// (hidden and deleted, its prompt answered Discard when it has unsaved work), else it stays with its dialog
// brought forward, and goes once that has been answered when the close was the window system's. Then the
// other windows' dialogs are answered, the lowest first. No window goes while its dialog is up, the other
// windows keep their work, and a quit asks each window at most once and ends at the first window whose dialog
// is up. `newWindow` makes a shown window.
inline void closeTheFirstUnderTheOthersDialogs(const DialogKind& kind,
                                               const std::function<TestDocumentWindow*()>& newWindow)
{
    const std::map<FirstDialog, std::string> named = {
        {FirstDialog::Ended, "the first's dialog ended, "},
        {FirstDialog::EndsAsTheCloseComes, "the first's dialog ending as the close comes, "},
        {FirstDialog::Open, "the first's dialog open, "},
    };
    for (const int count : {2, 3}) {
        for (const FirstDialog firstDialog :
             {FirstDialog::Ended, FirstDialog::EndsAsTheCloseComes, FirstDialog::Open}) {
            for (const Close& c : closes) {
                if (firstDialog != FirstDialog::Ended && !c.withDialogUp)
                    continue;
                // The first window goes once its dialog has ended, or stays, the close over.
                const bool goes = firstDialog == FirstDialog::Ended || c.keptUntilDialogEnds;
                const bool firstEnded = firstDialog != FirstDialog::Open;
                for (const bool firstModified : {false, true}) {
                    SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(count) + " windows, "
                                 + named.at(firstDialog) + c.how + (firstModified ? ", unsaved work" : ""));
                    QList<QPointer<TestDocumentWindow>> windows;
                    for (int i = 0; i < count; ++i)
                        windows.append(newWindow());
                    const QPointer<TestDocumentWindow> first = windows.first();
                    if (firstModified)
                        first->edit(QStringLiteral("first"));
                    for (int i = 1; i < count; ++i)
                        windows[i]->edit(QStringLiteral("work of %1").arg(i));
                    for (TestDocumentWindow* window : std::as_const(windows)) {
                        kind.open(window);
                        ASSERT_TRUE(waitForDialogOf(window));
                    }
                    if (firstDialog == FirstDialog::Ended) {
                        QTest::keyClick(dialogOf(first), Qt::Key_Escape);
                        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogOf(first); }, 10000));
                    }

                    PromptCount prompts;
                    QSignalSpy quitEnded(vx::theMainWindowRegistry(), &vx::GMainWindowRegistry::quitEnded);
                    c.close(first);
                    if (firstDialog == FirstDialog::EndsAsTheCloseComes)
                        QTest::keyClick(dialogOf(first), Qt::Key_Escape);
                    const auto discardPrompt = [&] {
                        QMessageBox* prompt = nullptr;
                        ASSERT_TRUE(QTest::qWaitFor([&] {
                            prompt = qobject_cast<QMessageBox*>(dialogOf(first));
                            return prompt != nullptr;
                        }));
                        QTest::mouseClick(prompt->button(QMessageBox::Discard), Qt::LeftButton);
                    };
                    if (firstEnded && goes && firstModified)
                        discardPrompt();
                    // Gone as a whole: hidden, then deleted with the next deferred deletions.
                    const auto wentAsAWhole = [&] {
                        EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull() || !first->isVisible(); }, 10000));
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                        EXPECT_TRUE(first.isNull());
                    };
                    if (firstEnded && goes) {
                        wentAsAWhole();
                    } else {
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                        ASSERT_FALSE(first.isNull());
                        EXPECT_FALSE(first->hasClosed());
                        EXPECT_EQ(dialogOf(first) != nullptr, !firstEnded);
                    }
                    // A quit ends at the window whose dialog is up.
                    if (!quitEnded.isEmpty()) {
                        EXPECT_FALSE(quitEnded.first().first().toBool());
                    }

                    for (int i = 1; i < count; ++i) {
                        QDialog* left = dialogOf(windows[i]);
                        ASSERT_NE(left, nullptr);
                        QTest::keyClick(left, Qt::Key_Escape);
                        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogOf(windows[i]); }, 10000));
                    }
                    if (!first.isNull() && !firstEnded) {
                        EXPECT_EQ(prompts.over(first), 0) << "a window whose dialog is up is not asked";
                        QTest::keyClick(dialogOf(first), Qt::Key_Escape);
                        if (goes && firstModified)
                            discardPrompt();
                        if (goes) {
                            wentAsAWhole();
                        } else {
                            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogOf(first); }, 10000));
                            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                            EXPECT_FALSE(first.isNull());
                        }
                    }
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    for (int i = 1; i < count; ++i) {
                        ASSERT_FALSE(windows[i].isNull());
                        EXPECT_EQ(windows[i]->text(), QStringLiteral("work of %1").arg(i));
                        EXPECT_TRUE(windows[i]->isModified());
                    }
                    for (const TestDocumentWindow* window : std::as_const(windows))
                        EXPECT_LE(prompts.over(window), 1) << "a window was asked more than once";
                    if (!goes) {
                        ASSERT_FALSE(first.isNull());
                        EXPECT_EQ(first->text(), firstModified ? QStringLiteral("first") : QString());
                    }
                    for (TestDocumentWindow* window : std::as_const(windows))
                        delete window;
                }
            }
        }
    }
}

} // namespace severalwindows
