// Save, Save As and Close of a document window, driven as the user drives them: through the window's
// actions, with the prompt and the file dialogs answered from a timer.
#include "ApplicationTest.h"

#include "../qel_core/FileTestHelpers.h"
#include "ModalScript.h"
#include "OwnMounts.h"
#include "SeveralWindows.h"
#include "WindowQuit.h"
#include "WindowSystemClose.h"

#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/GAction.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace vx;

using vxtest::ModalScript;
using vxtest::SeenFileDialog;
using vxtest::SeenMessageBox;

namespace {

using SaveAndClose = ApplicationTest;

QStringList storedRecentFiles()
{
    return GSettings().recentFiles();
}

// Writes beyond limit bytes fail in this process (as on a full disk) while it lives. Works for root
// too, unlike a read-only folder.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &mPrevious);
        mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = mPrevious;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { lift(); }
    void lift()
    {
        if (mLifted)
            return;
        mLifted = true;
        setrlimit(RLIMIT_FSIZE, &mPrevious);
        std::signal(SIGXFSZ, mPreviousHandler);
    }

private:
    rlimit mPrevious{};
    void (*mPreviousHandler)(int) = nullptr;
    bool mLifted = false;
};

} // namespace

TEST_F(SaveAndClose, SaveOfAnUntitledDocumentAsksForANameAndCancelChangesNothing)
{
    TestDocumentWindow* window = newWindow();
    window->edit(QStringLiteral("text"));

    SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::cancelFileDialog(&seen));
    vxtest::saveAndWait(window, window->saveAction());

    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Save document"));
    EXPECT_TRUE(seen.saving);
    EXPECT_TRUE(seen.confirmsOverwrite);
    EXPECT_EQ(seen.nameFilters, QStringList{QStringLiteral("Test Document (*.vxtest)")});
    EXPECT_EQ(seen.directory, QDir::currentPath());
    // The dialog offers the document's name.
    EXPECT_EQ(seen.fileName, QStringLiteral("Untitled.vxtest"));
    EXPECT_TRUE(window->savedPaths.isEmpty());
    EXPECT_TRUE(window->fileName().isEmpty());
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(storedRecentFiles().isEmpty());
}

TEST_F(SaveAndClose, SaveAsWritesTheDocumentAndTheWindowTakesItsName)
{
    TestDocumentWindow* window = newWindow();
    window->edit(QStringLiteral("first draft"));

    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("draft"))));
    vxtest::saveAndWait(window, window->saveAsAction());

    const QString saved = path(QStringLiteral("draft.vxtest"));
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(window->savedPaths, QStringList{saved});
    EXPECT_EQ(fileContent(saved), QByteArray("first draft"));
    EXPECT_EQ(window->fileName(), saved);
    EXPECT_EQ(window->windowFilePath(), saved);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("draft[*] ") + QChar(0x2014) + QStringLiteral(" ")
                                         + QGuiApplication::applicationDisplayName());
    EXPECT_FALSE(window->isModified());
    EXPECT_EQ(storedRecentFiles(), QStringList{saved});

    // Save now writes under that name without asking; a second untitled window starts its Save As
    // in the folder of the newest recent file.
    window->edit(QStringLiteral("second draft"));
    vxtest::saveAndWait(window, window->saveAction());
    EXPECT_EQ(fileContent(saved), QByteArray("second draft"));

    TestDocumentWindow* other = newWindow();
    SeenFileDialog seen;
    ModalScript again;
    again.then(vxtest::cancelFileDialog(&seen));
    vxtest::saveAndWait(other, other->saveAsAction());
    EXPECT_EQ(seen.directory, QDir(folder.path()).absolutePath());
}

TEST_F(SaveAndClose, SaveAsUnderAModelsNameAsksOnlyAboutTheFileItWrites)
{
    // A model beside the project: its name typed without the document's extension.
    const QString model = writeDocument(QStringLiteral("cube.fbx"), "the model");
    const QString written = path(QStringLiteral("cube.fbx.vxtest"));
    TestDocumentWindow* window = newWindow();
    window->edit(QStringLiteral("first"));
    const ModalScript::Step typeModel = vxtest::typeIntoFileDialog(model);

    // Nothing of that name yet: no question, and the model is left as it was.
    ModalScript script;
    script.then(typeModel);
    vxtest::saveAndWait(window, window->saveAsAction());
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(window->savedPaths, QStringList{written});
    EXPECT_EQ(fileContent(model), QByteArray("the model"));

    // Once the project is there, the question names it; No keeps the dialog open.
    window->edit(QStringLiteral("second"));
    SeenMessageBox seen;
    ModalScript again;
    again.then(typeModel).then(vxtest::clickMessageBox(QMessageBox::No, &seen)).then(vxtest::cancelFileDialog());
    vxtest::saveAndWait(window, window->saveAsAction());
    EXPECT_EQ(again.answered(), 3);
    EXPECT_EQ(seen.text, QStringLiteral("cube.fbx.vxtest already exists.\nDo you want to replace it?"));
    EXPECT_EQ(window->savedPaths, QStringList{written});
    EXPECT_EQ(fileContent(written), QByteArray("first"));
    EXPECT_EQ(fileContent(model), QByteArray("the model"));
}

TEST_F(SaveAndClose, AFailedSaveAsAsksAgainFromTheChosenNameAndKeepsTheOldName)
{
    TestDocumentWindow* window = newWindow();
    window->edit(QStringLiteral("text"));
    window->failSaves = true;

    SeenFileDialog second;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("refused"))))
        .then(vxtest::withAction([window] { window->failSaves = false; },
                                 vxtest::typeIntoFileDialog(path(QStringLiteral("accepted")), &second)));
    vxtest::saveAndWait(window, window->saveAsAction());

    EXPECT_EQ(script.answered(), 2);
    EXPECT_EQ(second.directory, QDir(folder.path()).absolutePath());
    EXPECT_EQ(second.fileName, QStringLiteral("refused.vxtest"));
    EXPECT_EQ(window->fileName(), path(QStringLiteral("accepted.vxtest")));
    EXPECT_EQ(storedRecentFiles(), QStringList{path(QStringLiteral("accepted.vxtest"))});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("refused.vxtest"))));
}

// Regression: Save As took the file another window showed, named through a link to its folder: two windows
// then showed one file, and each one's save wrote over what the other had saved. The name is refused as a
// failed save is, and asked for again; the other window's file is left as it was.
TEST_F(SaveAndClose, SaveAsOntoTheFileAnotherWindowShowsIsRefusedAndAskedAgain)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("real"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("link"))));
    const QString shown = writeDocument(QStringLiteral("real/shown.vxtest"), "shown");
    TestDocumentWindow* other = newWindow();
    ASSERT_TRUE(other->loadFile(shown));
    other->setCurrentFileName(shown);
    TestDocumentWindow* window = newWindow();
    window->edit(QStringLiteral("mine"));

    SeenMessageBox refusal;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("link/shown.vxtest"))))
        .then(vxtest::clickMessageBox(QMessageBox::Yes)) // the dialog's own question: replace the file?
        .then(vxtest::clickMessageBox(QMessageBox::Ok, &refusal))
        .then(vxtest::typeIntoFileDialog(path(QStringLiteral("mine"))));
    vxtest::saveAndWait(window, window->saveAsAction());

    EXPECT_EQ(script.answered(), 4);
    EXPECT_EQ(refusal.text, QStringLiteral("The document was not saved."));
    EXPECT_TRUE(refusal.informativeText.contains(QStringLiteral("another window shows this file")))
        << qPrintable(refusal.informativeText);
    EXPECT_EQ(fileContent(shown), QByteArray("shown"));
    EXPECT_EQ(window->savedPaths, QStringList{path(QStringLiteral("mine.vxtest"))});
    EXPECT_EQ(window->fileName(), path(QStringLiteral("mine.vxtest")));
}

// Regression: a plain Save did not ask whether another window showed the file: with the window's own file gone
// and a link to the other window's file put in its name, Save wrote over what that window had saved. Save, and
// Save in the close prompt, are refused as Save As is and go on to ask for a name; the window keeps its changes.
TEST_F(SaveAndClose, ASaveOntoTheFileAnotherWindowShowsIsRefusedAndAsksForAName)
{
    const QString mine = writeDocument(QStringLiteral("mine.vxtest"), "mine");
    const QString theirs = writeDocument(QStringLiteral("theirs.vxtest"), "theirs");
    TestDocumentWindow* other = newWindow();
    ASSERT_TRUE(other->loadFile(theirs));
    other->setCurrentFileName(theirs);
    TestDocumentWindow* window = newWindow();
    ASSERT_TRUE(window->loadFile(mine));
    window->setCurrentFileName(mine);
    window->edit(QStringLiteral("changed"));
    ASSERT_TRUE(QFile::remove(mine));
    ASSERT_TRUE(QFile::link(theirs, mine));

    SeenMessageBox refusal;
    SeenFileDialog asked;
    ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Ok, &refusal)).then(vxtest::cancelFileDialog(&asked));
    EXPECT_EQ(vxtest::saveAndWait(window, window->saveAction()), false);
    EXPECT_EQ(script.answered(), 2);
    EXPECT_EQ(refusal.text, QStringLiteral("The document was not saved."));
    EXPECT_TRUE(refusal.informativeText.contains(QStringLiteral("another window shows this file")))
        << qPrintable(refusal.informativeText);
    EXPECT_EQ(asked.fileName, QStringLiteral("mine.vxtest"));

    ModalScript closing;
    closing.then(vxtest::clickMessageBox(QMessageBox::Save))
        .then(vxtest::clickMessageBox(QMessageBox::Ok))
        .then(vxtest::cancelFileDialog());
    EXPECT_EQ(vxtest::closeAndWait(window), false);
    EXPECT_EQ(closing.answered(), 3);
    EXPECT_TRUE(window->savedPaths.isEmpty());
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(fileContent(theirs), QByteArray("theirs"));
}

// Regression: with a folder A mounted at B too, and the file A/P that one window shows removed, another
// window's Save As B/P was taken: two windows showed one file, and the first one's Save wrote over the model
// the second had saved. The test runs itself again in a mount namespace of its own, so that no mount
// outlives it.
TEST_F(SaveAndClose, AFileNamedThroughASecondMountIsShownByOneWindow)
{
    bool inside = false;
    vxtest::rerunInOwnMountNamespace(&inside);
    if (!inside)
        return;

    const QString a = path(QStringLiteral("A"));
    const QString b = path(QStringLiteral("B"));
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    if (::mount(QFile::encodeName(a).constData(), QFile::encodeName(b).constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no folder can be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&b] { ::umount2(QFile::encodeName(b).constData(), MNT_DETACH); });
    const QString shown = writeDocument(QStringLiteral("A/P.vxtest"), "shown");
    TestDocumentWindow* first = newWindow();
    ASSERT_TRUE(first->loadFile(shown));
    first->setCurrentFileName(shown);
    ASSERT_TRUE(QFile::remove(shown));
    TestDocumentWindow* second = newWindow();
    second->edit(QStringLiteral("the model"));

    SeenMessageBox refusal;
    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(b + QStringLiteral("/P")))
        .then(vxtest::clickMessageBox(QMessageBox::Ok, &refusal))
        .then(vxtest::typeIntoFileDialog(b + QStringLiteral("/Q")));
    EXPECT_EQ(vxtest::saveAndWait(second, second->saveAsAction()), true);
    EXPECT_EQ(script.answered(), 3);
    EXPECT_EQ(refusal.text, QStringLiteral("The document was not saved."));
    EXPECT_EQ(second->fileName(), b + QStringLiteral("/Q.vxtest"));
    EXPECT_FALSE(QFileInfo::exists(shown));

    // The first window's Save writes its own file; the model the second saved stays where it was saved.
    first->edit(QStringLiteral("first"));
    EXPECT_EQ(vxtest::saveAndWait(first, first->saveAction()), true);
    EXPECT_EQ(fileContent(shown), QByteArray("first"));
    EXPECT_EQ(fileContent(a + QStringLiteral("/Q.vxtest")), QByteArray("the model"));
}

TEST_F(SaveAndClose, ACancelledRetryAfterAFailedSaveAsLeavesTheWindowUntitled)
{
    TestDocumentWindow* window = newWindow();
    window->edit(QStringLiteral("text"));
    window->failSaves = true;

    ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("refused")))).then(vxtest::cancelFileDialog());
    vxtest::saveAndWait(window, window->saveAsAction());

    EXPECT_EQ(script.answered(), 2);
    EXPECT_TRUE(window->fileName().isEmpty());
    EXPECT_TRUE(window->windowFilePath().isEmpty());
    EXPECT_TRUE(storedRecentFiles().isEmpty());
    EXPECT_TRUE(window->isModified());
}

TEST_F(SaveAndClose, AFailedSaveLeavesThePreviousFileAndTheWindowAsTheyWere)
{
    const QString saved = writeDocument(QStringLiteral("kept.vxtest"), "v1");
    TestDocumentWindow* window = newWindow();
    ASSERT_TRUE(window->loadFile(saved));
    window->setCurrentFileName(saved);
    window->edit(QStringLiteral("a second version, longer than the disk allows"));

    FileSizeLimit limit(4);
    SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::withAction([&limit] { limit.lift(); }, vxtest::cancelFileDialog(&seen)));
    vxtest::saveAndWait(window, window->saveAction());
    limit.lift();

    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(window->savedPaths, QStringList{saved});
    EXPECT_FALSE(window->lastError.isEmpty());
    EXPECT_EQ(fileContent(saved), QByteArray("v1"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.vxtest")});
    EXPECT_EQ(seen.fileName, QStringLiteral("kept.vxtest"));
    EXPECT_EQ(window->fileName(), saved);
    EXPECT_TRUE(window->isModified());
}

TEST_F(SaveAndClose, ASaveIntoAReadOnlyFolderFailsAndKeepsWindowAndFile)
{
    const QString saved = writeDocument(QStringLiteral("kept.vxtest"), "v1");
    TestDocumentWindow* window = newWindow();
    ASSERT_TRUE(window->loadFile(saved));
    window->setCurrentFileName(saved);
    window->edit(QStringLiteral("v2"));
    ASSERT_TRUE(
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Save)).then(vxtest::cancelFileDialog());
    {
        filetest::Unprivileged nobody; // root would write into the folder anyway
        EXPECT_EQ(vxtest::closeAndWait(window), false);
    }
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(script.answered(), 2);
    EXPECT_FALSE(window->lastError.isEmpty());
    EXPECT_EQ(fileContent(saved), QByteArray("v1"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.vxtest")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isModified());
}

TEST_F(SaveAndClose, AnUnmodifiedDocumentClosesWithoutAQuestion)
{
    QPointer<TestDocumentWindow> window = newWindow();
    ModalScript script;
    window->closeAction()->trigger();
    deleteClosedWindows();
    EXPECT_EQ(script.answered(), 0);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(theMainWindowRegistry()->count(), 0);
}

TEST_F(SaveAndClose, ThePromptForAModifiedDocument)
{
    // How the close came (the Close command or the window's own close) and what the user answered.
    enum Trigger
    {
        CloseCommand,
        WindowClose
    };
    enum Ending
    {
        Closed,
        StaysOpen
    };
    const struct
    {
        const char* name;
        Trigger trigger;
        bool titled;
        bool failSaves;
        QList<ModalScript::Step> answers; // after the prompt's answer
        int promptAnswer;
        Ending ending;
        QByteArray fileAfter; // content of the titled document afterwards
    } cases[] = {
        {"cancel keeps the window", CloseCommand, true, false, {}, QMessageBox::Cancel, StaysOpen, "v1"},
        {"cancel on the window's close", WindowClose, true, false, {}, QMessageBox::Cancel, StaysOpen, "v1"},
        {"discard closes unsaved", CloseCommand, true, false, {}, QMessageBox::Discard, Closed, "v1"},
        {"save writes and closes", CloseCommand, true, false, {}, QMessageBox::Save, Closed, "v2"},
        {"save on the window's close", WindowClose, true, false, {}, QMessageBox::Save, Closed, "v2"},
        {"untitled save with a name closes",
         CloseCommand,
         false,
         false,
         {vxtest::typeIntoFileDialog(path(QStringLiteral("named")))},
         QMessageBox::Save,
         Closed,
         ""},
        {"untitled save cancelled keeps the window",
         CloseCommand,
         false,
         false,
         {vxtest::cancelFileDialog()},
         QMessageBox::Save,
         StaysOpen,
         ""},
        {"failed save keeps window and file",
         CloseCommand,
         true,
         true,
         {vxtest::cancelFileDialog()},
         QMessageBox::Save,
         StaysOpen,
         "v1"},
        {"failed save on the window's close",
         WindowClose,
         true,
         true,
         {vxtest::cancelFileDialog()},
         QMessageBox::Save,
         StaysOpen,
         "v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString saved = writeDocument(QStringLiteral("doc.vxtest"), "v1");
        QPointer<TestDocumentWindow> window = newWindow();
        if (c.titled) {
            ASSERT_TRUE(window->loadFile(saved));
            window->setCurrentFileName(saved);
        }
        window->edit(QStringLiteral("v2"));
        window->failSaves = c.failSaves;

        SeenMessageBox prompt;
        ModalScript script;
        script.then(vxtest::clickMessageBox(c.promptAnswer, &prompt));
        for (const ModalScript::Step& step : c.answers)
            script.then(step);
        EXPECT_EQ(vxtest::closeAndWait(window,
                                       [&] {
                                           if (c.trigger == CloseCommand)
                                               window->closeAction()->trigger();
                                           else
                                               window->close();
                                       }),
                  c.ending == Closed);
        deleteClosedWindows();

        EXPECT_EQ(script.answered(), script.steps());
        EXPECT_EQ(prompt.text, QStringLiteral("The document has been modified."));
        EXPECT_EQ(prompt.informativeText, QStringLiteral("Do you want to save your changes?"));
        QStringList buttons = prompt.buttons;
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Discard"), QStringLiteral("Save")}));
        EXPECT_EQ(prompt.defaultButton, QStringLiteral("Save"));
        EXPECT_FALSE(prompt.hasIcon);
        // Over its window, which it names in its title.
        EXPECT_TRUE(prompt.hasParent);
        EXPECT_EQ(window.isNull(), c.ending == Closed);
        if (window) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->isModified());
            delete window;
        }
        if (c.titled) {
            EXPECT_EQ(fileContent(saved), c.fileAfter);
        }
        QFile::remove(saved);
    }
}

TEST_F(SaveAndClose, QuittingStopsAtTheFirstWindowThatKeepsItsChanges)
{
    QPointer<TestDocumentWindow> first = newWindow();
    QPointer<TestDocumentWindow> second = newWindow();
    QPointer<TestDocumentWindow> third = newWindow();
    second->edit(QStringLiteral("unsaved"));
    third->edit(QStringLiteral("unsaved too"));

    // Save chosen, but the Save As dialog cancelled: the changes would be lost, so the quit stops.
    ModalScript refusal;
    refusal.then(vxtest::clickMessageBox(QMessageBox::Save)).then(vxtest::cancelFileDialog());
    EXPECT_EQ(vxtest::quitAndWait(), false);
    deleteClosedWindows();
    EXPECT_EQ(refusal.answered(), 2);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_FALSE(third.isNull());
    EXPECT_TRUE(second->isModified());
    EXPECT_FALSE(theMainWindowRegistry()->isQuitRequested());

    ModalScript agreement;
    agreement.then(vxtest::clickMessageBox(QMessageBox::Save))
        .then(vxtest::typeIntoFileDialog(path(QStringLiteral("second"))))
        .then(vxtest::clickMessageBox(QMessageBox::Discard));
    EXPECT_EQ(vxtest::quitAndWait(), true);
    deleteClosedWindows();
    EXPECT_EQ(agreement.answered(), 3);
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(fileContent(path(QStringLiteral("second.vxtest"))), QByteArray("unsaved"));
    EXPECT_EQ(theMainWindowRegistry()->count(), 0);
}

// Regression: the quit asked the windows of a list taken before the first prompt, so a window that went
// while that prompt was up was asked after it through a dangling pointer (a crash), and the unsaved work
// of the window after it was never asked about. However the middle window goes during the first one's
// prompt, the quit asks the windows still open: the third is asked, and the program may end.
TEST_F(SaveAndClose, AQuitAsksTheWindowsStillOpenWhenOneGoesDuringAPrompt)
{
    const struct
    {
        const char* how;
        std::function<void(TestDocumentWindow*)> close;
    } cases[] = {
        // As a window made for a file closes itself once its read has failed.
        {"closes itself", [](TestDocumentWindow* window) { window->closeWindow(); }},
        {"closed by the window system", [](TestDocumentWindow* window) { window->windowHandle()->close(); }},
        {"Ctrl+W",
         [](TestDocumentWindow* window) {
             window->activateWindow();
             if (QTest::qWaitForWindowActive(window))
                 QTest::keySequence(window, QKeySequence::keyBindings(QKeySequence::Close).value(0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QPointer<TestDocumentWindow> first = newWindow();
        const QPointer<TestDocumentWindow> middle = newWindow();
        const QPointer<TestDocumentWindow> third = newWindow();
        first->edit(QStringLiteral("first"));
        third->edit(QStringLiteral("third"));
        const QString firstName = first->documentName();
        const QString thirdName = third->documentName();

        bool middleGone = false;
        SeenMessageBox firstPrompt;
        SeenMessageBox thirdPrompt;
        ModalScript script;
        script
            .then(vxtest::withAction(
                [&] {
                    c.close(middle);
                    middleGone = QTest::qWaitFor([&] { return middle.isNull(); }, 10000);
                },
                vxtest::clickMessageBox(QMessageBox::Discard, &firstPrompt)))
            .then(vxtest::clickMessageBox(QMessageBox::Discard, &thirdPrompt));
        EXPECT_EQ(vxtest::quitAndWait(), true);
        deleteClosedWindows();

        EXPECT_TRUE(middleGone);
        EXPECT_EQ(script.answered(), 2);
        EXPECT_EQ(firstPrompt.title, firstName);
        EXPECT_EQ(thirdPrompt.title, thirdName);
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(third.isNull());
        EXPECT_EQ(theMainWindowRegistry()->count(), 0);
    }
}

TEST_F(SaveAndClose, TheWindowCommands)
{
    TestDocumentWindow* window = newWindow();
    const struct
    {
        QAction* action;
        const char* text;
        QList<QKeySequence> keys;
        const char* statusTip;
        bool icon;
    } cases[] = {
        {window->saveAction(), "&Save project", QKeySequence::keyBindings(QKeySequence::Save),
         "Save the project to disk", true},
        // The platform's Save As keys, Ctrl+Shift+S where it has none.
        {window->saveAsAction(), "Save &As...",
         GAction::standardKeys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
         "Save the project under a new name", true},
        {window->closeAction(), "Close", QKeySequence::keyBindings(QKeySequence::Close), "Close project", false},
    };
    EXPECT_TRUE(window->saveAsAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.action->shortcuts(), c.keys);
        EXPECT_EQ(c.action->statusTip(), QString::fromUtf8(c.statusTip));
        EXPECT_EQ(c.action->icon().pixmap(16).isNull(), !c.icon);
        EXPECT_FALSE(c.action->isIconVisibleInMenu());
        EXPECT_EQ(c.action->parent(), window);
    }
    EXPECT_EQ(window->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(window->editMenu(), window->editMenu());
    EXPECT_EQ(window->editMenu()->title(), QStringLiteral("&Edit"));

    // The keyboard reaches the commands through the window's menus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->edit(QStringLiteral("text"));
    SeenFileDialog seen;
    ModalScript script;
    script.then(vxtest::cancelFileDialog(&seen));
    QTest::keySequence(window, QKeySequence::keyBindings(QKeySequence::Save).value(0));
    QTRY_COMPARE(script.answered(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Save document"));
}

TEST_F(SaveAndClose, OnlyAWindowAskedForAStatusWidgetHasOneAndItShowsTheCommandTips)
{
    TestDocumentWindow* plain = newWindow();
    auto* without = new TestDocumentWindow(false);
    auto* with = new TestDocumentWindow(true);
    without->show();
    with->show();
    EXPECT_EQ(plain->findChild<QStatusBar*>(), nullptr);
    EXPECT_EQ(without->findChild<QStatusBar*>(), nullptr);
    QStatusBar* bar = with->findChild<QStatusBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().bottom(), with->rect().bottom());

    // Moving onto a command of the File menu shows its tip in the status bar.
    with->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(with));
    QMenu* menu = with->fileMenu();
    menu->popup(with->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTRY_COMPARE(bar->currentMessage(), QStringLiteral("Save the project under a new name"));
    menu->close();
}

// The program busy a moment as the user goes on: the Save dialog's Return (or Escape) and what the user
// does next are read in one go, before the dialog's answer has been carried out. The answer to come
// counts as the dialog up: Save pressed again opens no second dialog, and the window's close (or a quit)
// waits for the save, asking only when there is still something to save.
TEST_F(SaveAndClose, WhatComesAsTheSaveDialogEndsWaitsForItsAnswer)
{
    enum Next
    {
        SaveAgain,
        CloseButton,
        Quit
    };
    const struct
    {
        const char* name;
        Qt::Key ending;
        Next next;
        bool saved;
    } cases[] = {
        {"Save again as Return ends the dialog", Qt::Key_Return, SaveAgain, true},
        {"the close button as Return ends the dialog", Qt::Key_Return, CloseButton, true},
        {"the close button as Escape ends the dialog", Qt::Key_Escape, CloseButton, false},
        {"a quit as Return ends the dialog", Qt::Key_Return, Quit, true},
        {"a quit as Escape ends the dialog", Qt::Key_Escape, Quit, false},
    };
    const QKeySequence saveKey = QKeySequence::keyBindings(QKeySequence::Save).value(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = path(QStringLiteral("held.vxtest"));
        QPointer<TestDocumentWindow> window = newWindow();
        const QWidget* const asked = window;
        window->edit(QStringLiteral("text"));
        severalwindows::PromptCount prompts;
        QSignalSpy saveEnded(window.data(), &GMainWindow::saveEnded);
        QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
        severalwindows::press(window, saveKey);
        QLineEdit* edit = severalwindows::typeIntoFileDialogOf(window, name);
        ASSERT_NE(edit, nullptr);

        // Read in one go: the event loop runs only after both.
        QTest::keyClick(edit, c.ending);
        ASSERT_EQ(severalwindows::dialogOf(window), nullptr);
        if (c.next == SaveAgain)
            QTest::keySequence(window, saveKey);
        else if (c.next == CloseButton)
            vxtest::closeAsTheWindowManager(window);
        else
            theMainWindowRegistry()->closeAllWindowsAndQuit();

        if (c.next == SaveAgain) {
            ASSERT_TRUE(!saveEnded.isEmpty() || saveEnded.wait(10000));
            QTest::qWait(0);
            EXPECT_EQ(severalwindows::dialogOf(window), nullptr) << "a second Save dialog opened";
            EXPECT_EQ(saveEnded.size(), 1);
        } else if (!c.saved) {
            // Asked once the answer has been carried out: the document is still modified.
            QMessageBox* prompt = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                prompt = qobject_cast<QMessageBox*>(severalwindows::dialogOf(window));
                return prompt != nullptr;
            }));
            EXPECT_EQ(prompt->text(), QStringLiteral("The document has been modified."));
            QTest::mouseClick(prompt->button(QMessageBox::Discard), Qt::LeftButton);
        }
        if (c.next != SaveAgain) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 10000));
            deleteClosedWindows();
            EXPECT_TRUE(window.isNull());
            // Nothing left to save once the save had been carried out: the window closed without a question.
            EXPECT_EQ(prompts.over(asked), c.saved ? 0 : 1);
        }
        if (c.next == Quit) {
            ASSERT_EQ(quitEnded.size(), 1);
            EXPECT_TRUE(quitEnded.first().first().toBool());
        }
        EXPECT_EQ(QFileInfo::exists(name), c.saved);
        if (c.saved) {
            EXPECT_EQ(fileContent(name), QByteArray("text"));
        }
        if (window) {
            EXPECT_EQ(window->fileName(), name);
            EXPECT_FALSE(window->isModified());
            delete window;
        }
        QFile::remove(name);
    }
}
