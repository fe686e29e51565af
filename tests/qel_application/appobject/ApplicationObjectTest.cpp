#include "AboutLayout.h"
#include "DemoApplication.h"
#include "HostileNames.h"
#include "MarkingTranslator.h"
#include "ModalScript.h"
#include "SeenText.h"
#include "SeveralWindows.h"
#include "TestDocumentWindow.h"
#include "WindowQuit.h"
#include "WindowSystemClose.h"

#include "platform/desktop/CrashHandler.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/application/About.h"
#include "qel_tools/application/GCrashLogCollector.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileOpenEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace vx;

namespace {

DemoApplication* demo()
{
    return static_cast<DemoApplication*>(GApplication::instance());
}

// The fewest document windows the program had at once since this was made or last restarted: with none
// left, the program was told to end.
struct FewestWindows
{
    FewestWindows()
        : connection(QObject::connect(theMainWindowRegistry(), &GMainWindowRegistry::windowListChanged, demo(),
                                      [this] { count = qMin(count, demo()->mainWindowCount()); }))
    {
    }
    ~FewestWindows() { QObject::disconnect(connection); }
    FewestWindows(const FewestWindows&) = delete;
    FewestWindows& operator=(const FewestWindows&) = delete;
    void restart() { count = demo()->mainWindowCount(); }

    int count = demo()->mainWindowCount();
    QMetaObject::Connection connection;
};

class ApplicationObject : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString writeDocument(const QString& name, const QByteArray& text) const
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    // Runs this binary as the demo program with the arguments, in the test's folder.
    QProcess* runDemo(const QStringList& arguments, const QProcessEnvironment& environment)
    {
        auto* process = new QProcess;
        process->setWorkingDirectory(folder.path());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), arguments);
        EXPECT_TRUE(process->waitForFinished(30000));
        return process;
    }

    QTemporaryDir folder;
};

// Throws what it is told to from its event handler.
class Thrower : public QObject
{
public:
    std::function<void()> doThrow;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            doThrow();
        return QObject::event(event);
    }
};

QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    const QList<QAction*> actions = menu->actions();
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

QMenu* menuTitled(QMenuBar* bar, const QString& title)
{
    const QList<QAction*> actions = bar->actions();
    for (QAction* action : actions) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace

TEST_F(ApplicationObject, FilesOnTheCommandLineOpenOnceWithAbsolutePaths)
{
    const QString first = writeDocument(QStringLiteral("first.vxtest"), "one");
    const QString second = writeDocument(QStringLiteral("second.vxtest"), "two");
    std::unique_ptr<QProcess> process(runDemo({QStringLiteral("--demo-run"), QStringLiteral("first.vxtest"),
                                               QStringLiteral("second.vxtest"), QStringLiteral("first.vxtest")},
                                              QProcessEnvironment::systemEnvironment()));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    const QStringList opened =
        QString::fromUtf8(process->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first file went into the fresh first window; the repeated name found that window again.
    EXPECT_EQ(opened, (QStringList{first, second}));
}

// A name no document type claims reaches a window of the default type, which answers with its error
// box; the window made for it closes again and the other requests go on.
TEST_F(ApplicationObject, AnUnknownFileOnTheCommandLineGivesTheWindowsMessageAndOpensNothing)
{
    const QString document = writeDocument(QStringLiteral("first.vxtest"), "one");
    writeDocument(QStringLiteral("notes.txt"), "not a document");
    std::unique_ptr<QProcess> process(
        runDemo({QStringLiteral("--demo-run"), QStringLiteral("notes.txt"), QStringLiteral("first.vxtest")},
                QProcessEnvironment::systemEnvironment()));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    const QStringList lines =
        QString::fromUtf8(process->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("box Error: notes.txt: Unknown file type"), document}));
}

TEST_F(ApplicationObject, AnUnknownFileSentAsFileOpenEventGivesTheWindowsMessageAndOpensNothing)
{
    const QString unknown = writeDocument(QStringLiteral("model.fbx"), "not a document");
    demo()->waitForLaunch();
    vxtest::SeenMessageBox seen;
    vxtest::ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Ok, &seen));
    QFileOpenEvent open(unknown);
    QCoreApplication::sendEvent(demo(), &open);
    EXPECT_TRUE(QTest::qWaitFor([&script] { return script.answered() == 1; }));
    EXPECT_EQ(seen.text, QStringLiteral("model.fbx: Unknown file type"));
    EXPECT_TRUE(QTest::qWaitFor([] { return theMainWindowRegistry()->count() == 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(theMainWindowRegistry()->windows(), QList<GMainWindow*>{demo()->firstWindow()});
    EXPECT_TRUE(demo()->firstWindow()->fileName().isEmpty());
}

TEST_F(ApplicationObject, FileOpenEventsDuringStartUpWaitAndOpenInArrivalOrder)
{
    const QString first = writeDocument(QStringLiteral("a.vxtest"), "a");
    const QString second = writeDocument(QStringLiteral("b.vxtest"), "b");
    ASSERT_FALSE(demo()->isLaunched());
    QFileOpenEvent openFirst(first);
    QFileOpenEvent openSecond(second);
    QFileOpenEvent openFirstAgain(first);
    QCoreApplication::sendEvent(demo(), &openFirst);
    QCoreApplication::sendEvent(demo(), &openSecond);
    QCoreApplication::sendEvent(demo(), &openFirstAgain);
    EXPECT_EQ(demo()->mainWindowCount(), 0);

    demo()->waitForLaunch();
    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows.at(0), demo()->firstWindow());
    EXPECT_EQ(windows.at(0)->fileName(), first);
    EXPECT_EQ(windows.at(1)->fileName(), second);
}

TEST_F(ApplicationObject, AFileOpenRequestDuringAModalDialogIsDropped)
{
    const QString document = writeDocument(QStringLiteral("a.vxtest"), "a");
    demo()->waitForLaunch();
    vxtest::ModalScript script;
    script.then(
        vxtest::withAction([document] { demo()->openFile(document); }, vxtest::clickMessageBox(QMessageBox::Ok)));
    QMessageBox::information(nullptr, QStringLiteral("Busy"), QStringLiteral("busy"));
    EXPECT_EQ(script.answered(), 1);
    EXPECT_TRUE(demo()->firstWindow()->fileName().isEmpty());
    EXPECT_EQ(demo()->mainWindowCount(), 1);
}

TEST_F(ApplicationObject, QuittingWithAModifiedDocumentAsksAndCancelKeepsEverything)
{
    demo()->waitForLaunch();
    QPointer<TestDocumentWindow> window = demo()->firstWindow();
    window->edit(QStringLiteral("unsaved"));
    vxtest::SeenMessageBox prompt;
    vxtest::ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Cancel, &prompt));

    EXPECT_EQ(vxtest::quitAndWait([] { demo()->closeAllWindowsAndQuit(); }), false);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_FALSE(prompt.text.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->text(), QStringLiteral("unsaved"));
    EXPECT_EQ(demo()->mainWindowCount(), 1);
}

// However the last window goes, the program ends with it: by its Close command, or by the window system's
// close that comes as the window's About box ends (read in one go, the program busy a moment).
TEST_F(ApplicationObject, ClosingTheLastDocumentWindowEndsTheProgram)
{
    demo()->waitForLaunch();
    const struct
    {
        const char* how;
        std::function<void(TestDocumentWindow*)> close;
    } cases[] = {
        {"Close", [](TestDocumentWindow* window) { window->closeWindow(); }},
        {"the window system's close as About ends",
         [](TestDocumentWindow* window) {
             severalwindows::activate(window);
             menuTitled(window->menuBar(), QStringLiteral("&Help"))->actions().constLast()->trigger();
             ASSERT_TRUE(severalwindows::waitForDialogOf(window));
             vxtest::closeAsTheWindowManager(window);
             QTest::keyClick(severalwindows::dialogOf(window), Qt::Key_Escape);
         }},
    };
    QPointer<TestDocumentWindow> window = demo()->firstWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (!window) {
            window = new TestDocumentWindow;
            window->show();
        }
        QTimer::singleShot(0, window, [&c, &window] { c.close(window); });
        QTimer hanging; // fails instead of hanging
        hanging.setSingleShot(true);
        QObject::connect(&hanging, &QTimer::timeout, demo(), [] { QCoreApplication::exit(7); });
        hanging.start(20000);
        EXPECT_EQ(demo()->exec(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
}

// Open chosen again as its dialog's Escape or Return is read (the program busy a moment): the answer
// still to come counts as the dialog up, and no second dialog opens. Once it has been carried out, Open
// opens its dialog again.
TEST_F(ApplicationObject, OpenPressedAsItsDialogEndsOpensNoSecondDialog)
{
    demo()->waitForLaunch();
    GFileDialog::setNativeDialogsAllowed(false);
    const QString document = writeDocument(QStringLiteral("o.vxtest"), "opened");
    // File > Open, as the application's menu gives it.
    const auto open = [](GMainWindow* window) {
        severalwindows::activate(window);
        demo()->openAction()->trigger();
    };
    for (const Qt::Key ending : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(ending == Qt::Key_Escape ? "Escape" : "Return");
        QPointer<GMainWindow> window = demo()->newFile(QString());
        ASSERT_FALSE(window.isNull());
        window->show();
        open(window);
        QLineEdit* edit = severalwindows::typeIntoFileDialogOf(window, document);
        ASSERT_NE(edit, nullptr);

        QTest::keyClick(edit, ending);
        ASSERT_EQ(severalwindows::dialogOf(window), nullptr);
        demo()->openAction()->trigger();
        EXPECT_EQ(severalwindows::dialogOf(window), nullptr) << "a second Open dialog opened";
        QTest::qWait(0);
        if (ending == Qt::Key_Return) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return window && window->fileName() == document; }, 10000));
        }
        EXPECT_EQ(severalwindows::dialogOf(window), nullptr);
        open(window);
        EXPECT_TRUE(severalwindows::waitForDialogOf(window));
        QTest::keyClick(severalwindows::dialogOf(window), Qt::Key_Escape);
        QTest::qWait(0);
    }
}

// The Open dialog's Return and the window's close button read in one go (the program busy a moment): the
// window closes once the answer has been carried out, and the project opens in a window of its own, not
// in the window that is closing. The program goes on with it, also when the window was its only one.
TEST_F(ApplicationObject, AProjectChosenAsItsWindowClosesOpensInAWindowOfItsOwn)
{
    demo()->waitForLaunch();
    GFileDialog::setNativeDialogsAllowed(false);
    const QString document = writeDocument(QStringLiteral("p.vxtest"), "project");
    FewestWindows fewest;
    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone ? "the only window" : "beside another window");
        // An empty window of the program's document type, the only one, or beside one with work.
        QPointer<GMainWindow> window = demo()->newFile(QString());
        ASSERT_FALSE(window.isNull());
        window->show();
        for (GMainWindow* earlier : theMainWindowRegistry()->windows()) {
            if (earlier != window)
                delete earlier;
        }
        QPointer<TestDocumentWindow> other;
        if (!alone) {
            other = new TestDocumentWindow;
            other->show();
            other->edit(QStringLiteral("work"));
        }
        fewest.restart();
        severalwindows::activate(window);
        demo()->openAction()->trigger();
        QLineEdit* edit = severalwindows::typeIntoFileDialogOf(window, document);
        ASSERT_NE(edit, nullptr);

        QTest::keyClick(edit, Qt::Key_Return);
        vxtest::closeAsTheWindowManager(window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
        GMainWindow* opened = nullptr;
        for (GMainWindow* shown : theMainWindowRegistry()->windows()) {
            if (shown->fileName() == document)
                opened = shown;
        }
        ASSERT_NE(opened, nullptr) << "the project did not open";
        EXPECT_TRUE(opened->isVisible());
        EXPECT_EQ(static_cast<TestDocumentWindow*>(opened)->text(), QStringLiteral("project"));
        EXPECT_EQ(demo()->mainWindowCount(), alone ? 1 : 2);
        EXPECT_GE(fewest.count, 1) << "the program was told to end";
        if (other) {
            EXPECT_EQ(other->text(), QStringLiteral("work"));
            delete other;
        }
    }
}

TEST_F(ApplicationObject, AnEscapedErrorShowsTheLastResortBoxWithEscapedText)
{
    struct Case
    {
        std::function<void()> doThrow;
        QString expected;
    };
    const QList<Case> cases = {
        {[] { throw Error(QStringLiteral("cannot read <b>model</b>.fbx & co")); },
         QStringLiteral("Caught unhandled error:<br/>cannot read &lt;b&gt;model&lt;/b&gt;.fbx &amp; co<br/>")},
        {[] { throw std::runtime_error("bad <i>alloc</i>"); },
         QStringLiteral("Caught unhandled exception:<br/>bad &lt;i&gt;alloc&lt;/i&gt;<br/>")},
    };
    for (const Case& c : cases) {
        Thrower thrower;
        thrower.doThrow = c.doThrow;
        vxtest::SeenMessageBox seen;
        vxtest::ModalScript script;
        script.then(vxtest::clickMessageBox(QMessageBox::Ok, &seen));
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
        EXPECT_TRUE(script.ranThrough());
        EXPECT_TRUE(seen.text.startsWith(c.expected)) << qPrintable(seen.text);
        EXPECT_TRUE(seen.text.contains(QStringLiteral("mailto:") + GApplication::supportEmailAddress()));
    }
}

TEST_F(ApplicationObject, AnExceptionOfUnknownTypeShowsNoBox)
{
    Thrower thrower;
    thrower.doThrow = [] { throw 42; };
    vxtest::ModalScript script; // no step: a box would fail the test
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    QTest::qWait(0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ApplicationObject, TheMenuBarHoldsFileEditWindowAndHelpWithQuitPreferencesAndAboutLast)
{
    demo()->waitForLaunch();
    QMenuBar* bar = demo()->menuBar();
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (const QAction* action : bar->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Window"),
                                   QStringLiteral("&Help")}));

    QMenu* file = menuTitled(bar, QStringLiteral("&File"));
    QMenu* edit = menuTitled(bar, QStringLiteral("&Edit"));
    QMenu* help = menuTitled(bar, QStringLiteral("&Help"));
    ASSERT_TRUE(file && edit && help);
    EXPECT_EQ(actionTexts(file),
              (QStringList{QStringLiteral("&New project"), QStringLiteral("&Open project..."),
                           QStringLiteral("Open recent"), QStringLiteral("---"), QStringLiteral("&Quit")}));
    EXPECT_EQ(actionTexts(edit), QStringList{QStringLiteral("Preferences...")});
    EXPECT_EQ(actionTexts(help),
              (QStringList{QStringLiteral("Documentation..."), QStringLiteral("Tutorials..."),
                           QStringLiteral("License Agreements..."), QStringLiteral("Acknowledgements..."),
                           QStringLiteral("Send feedback ..."), QStringLiteral("Check for updates ..."),
                           QStringLiteral("---"), QStringLiteral("&About DemoApp")}));
    EXPECT_EQ(demo()->newAction()->shortcut(), QKeySequence(QKeySequence::New));

    const int feedback = demo()->feedbackRequests;
    const int preferences = demo()->preferencesRequests;
    const int updates = demo()->updateChecks;
    help->actions().at(4)->trigger();
    edit->actions().at(0)->trigger();
    help->actions().at(5)->trigger();
    EXPECT_EQ(demo()->feedbackRequests, feedback + 1);
    EXPECT_EQ(demo()->preferencesRequests, preferences + 1);
    EXPECT_EQ(demo()->updateChecks, updates + 1);
}

// Without a browser that can be started (as on the offscreen platform), a help page's address is
// shown where the user can copy it.
TEST_F(ApplicationObject, HelpPagesWithoutABrowserShowTheirAddress)
{
    demo()->waitForLaunch();
    QMenu* help = menuTitled(demo()->menuBar(), QStringLiteral("&Help"));
    ASSERT_NE(help, nullptr);
    const struct
    {
        int item;
        QString address; // a part of it
    } cases[] = {
        {0, demo()->urlProvider()->documentationUrl().toString()},
        {2, QStringLiteral("documents/LicenseAgreement")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        vxtest::SeenMessageBox seen;
        vxtest::ModalScript script;
        script.then(vxtest::clickMessageBox(QMessageBox::Ok, &seen));
        help->actions().at(c.item)->trigger();
        EXPECT_TRUE(script.ranThrough());
        EXPECT_EQ(seen.text, QStringLiteral("No web browser could be opened."));
        EXPECT_TRUE(seen.informativeText.contains(c.address)) << seen.informativeText.toStdString();
    }
}

TEST_F(ApplicationObject, EveryDocumentWindowCarriesQuitPreferencesAndAboutOnceWithTheirKeys)
{
    demo()->waitForLaunch();
    TestDocumentWindow* window = demo()->firstWindow();
    // A window that asks twice gets each entry once.
    window->installApplicationMenuItems(window->fileMenu(), nullptr);
    QStringList titles;
    for (const QAction* action : window->menuBar()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("&Help")}));
    EXPECT_EQ(actionTexts(window->fileMenu()).mid(actionTexts(window->fileMenu()).size() - 2),
              (QStringList{QStringLiteral("---"), QStringLiteral("&Quit")}));
    EXPECT_EQ(actionTexts(menuTitled(window->menuBar(), QStringLiteral("&Edit"))),
              QStringList{QStringLiteral("Preferences...")});
    EXPECT_EQ(actionTexts(menuTitled(window->menuBar(), QStringLiteral("&Help"))),
              QStringList{QStringLiteral("&About DemoApp")});
    EXPECT_TRUE(demo()->quitAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    EXPECT_TRUE(demo()->preferencesAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));

    // The application's commands answer from the window's menus.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const int preferences = demo()->preferencesRequests;
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(demo()->preferencesRequests, preferences + 1);
    vxtest::ModalScript script;
    script.then([window](QWidget* modal) {
        EXPECT_TRUE(qobject_cast<About*>(modal) != nullptr);
        // Over the window it was asked from.
        EXPECT_EQ(modal->parentWidget(), window);
        modal->close();
    });
    menuTitled(window->menuBar(), QStringLiteral("&Help"))->actions().constLast()->trigger();
    EXPECT_TRUE(script.ranThrough());
}

// Two document windows: what one of them opens is modal to it alone, so the other one's menus keep
// working, and a quit asked from the other one leaves the window alone until its box is answered.
TEST_F(ApplicationObject, EveryBoxAndDialogOfAWindowIsModalToItAlone)
{
    demo()->waitForLaunch();
    QPointer<TestDocumentWindow> first = demo()->firstWindow();
    auto* second = new TestDocumentWindow;
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    QMenu* help = menuTitled(first->menuBar(), QStringLiteral("&Help"));
    ASSERT_NE(help, nullptr);

    const struct
    {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"unsaved changes",
         [&] {
             first->edit(QStringLiteral("unsaved"));
             first->closeWindow();
         }},
        {"About", [&] { help->actions().constLast()->trigger(); }},
        {"help page without a browser", [&] { demo()->showDocumentation(); }},
        {"last-resort box",
         [&] {
             Thrower thrower;
             thrower.doThrow = [] { throw Error(QStringLiteral("escaped")); };
             QEvent event(QEvent::User);
             QCoreApplication::sendEvent(&thrower, &event);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(first));
        QPointer<QWidget> over;
        Qt::WindowModality modality = Qt::NonModal;
        bool otherUsable = false;
        // A quit asked for while the box is up ends with the window kept: refused at once, or, over the
        // window's own close prompt, with that prompt's Cancel.
        QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
        vxtest::ModalScript script;
        script.then([&](QWidget* modal) {
            over = modal->parentWidget();
            modality = modal->windowModality();
            otherUsable = vxtest::menuOpensOnClick(second);
            demo()->closeAllWindowsAndQuit();
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Cancel))
                box->button(QMessageBox::Cancel)->click();
            else
                modal->close();
        });
        c.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 1 && !quitEnded.isEmpty(); }));
        const bool quitRefused = quitEnded.size() == 1 && !quitEnded.first().first().toBool();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(over, first.data());
        EXPECT_EQ(modality, Qt::WindowModal);
        EXPECT_TRUE(otherUsable) << "the other window's menus stay usable";
        EXPECT_TRUE(quitRefused) << "the window stays while its box is open";
        EXPECT_EQ(demo()->mainWindowCount(), 2);
    }
    delete second;
}

// The application object's own dialogs, each over the window it was asked from, put through the steps of
// the framework's (DialogsOfSeveralWindows): the first window closed while the others' dialogs are up.
TEST_F(ApplicationObject, AWindowClosedWhileAnotherWindowsAboutOrOpenDialogIsUpLeavesThatWindowAndItsWork)
{
    demo()->waitForLaunch();
    GFileDialog::setNativeDialogsAllowed(false);
    const severalwindows::DialogKind kinds[] = {
        {"Help > About",
         [](TestDocumentWindow* window) {
             severalwindows::activate(window);
             menuTitled(window->menuBar(), QStringLiteral("&Help"))->actions().constLast()->trigger();
         }},
        {"Open project",
         [](TestDocumentWindow* window) {
             severalwindows::activate(window);
             demo()->openAction()->trigger();
         }},
    };
    for (const severalwindows::DialogKind& kind : kinds) {
        severalwindows::closeTheFirstUnderTheOthersDialogs(kind, [] {
            auto* window = new TestDocumentWindow;
            window->show();
            return window;
        });
    }
}

TEST_F(ApplicationObject, QuitClosesEveryWindowThroughItsPrompt)
{
    demo()->waitForLaunch();
    TestDocumentWindow* first = demo()->firstWindow();
    first->edit(QStringLiteral("unsaved"));
    auto* second = new TestDocumentWindow;
    second->show();
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));

    vxtest::SeenMessageBox prompt;
    vxtest::ModalScript script;
    script.then(vxtest::clickMessageBox(QMessageBox::Discard, &prompt));
    QTimer::singleShot(0, second, [second] { QTest::keyClick(second, Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(20000, demo(), [] { QCoreApplication::exit(7); }); // fails instead of hanging
    EXPECT_EQ(demo()->exec(), 0);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(prompt.text, QStringLiteral("The document has been modified."));
    EXPECT_EQ(demo()->mainWindowCount(), 0);
}

namespace {

// Open recent > the document, chosen in the window.
void chooseRecent(GMainWindow* window, const QString& document)
{
    severalwindows::activate(window);
    QMenu* recent = nullptr;
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("Open recent"))
            recent = menu;
    }
    ASSERT_NE(recent, nullptr);
    const QList<QAction*> entries = recent->actions();
    const auto entry = std::find_if(entries.cbegin(), entries.cend(), [&document](const QAction* action) {
        return action->isVisible() && action->data().toString() == document;
    });
    ASSERT_NE(entry, entries.cend());
    (*entry)->trigger();
}

// Runs the steps inside the application's event loop, where the program's quit ends it, and counts each
// time the program is told to end (the Quit event QCoreApplication::quit sends), keeping it running.
class InsideTheEventLoop : public QObject
{
public:
    explicit InsideTheEventLoop(const std::function<void()>& steps)
    {
        demo()->installEventFilter(this);
        QTimer::singleShot(0, demo(), [&steps] {
            const auto done = qScopeGuard([] { QCoreApplication::exit(0); });
            steps();
        });
        demo()->exec();
    }
    ~InsideTheEventLoop() override { demo()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != demo() || event->type() != QEvent::Quit)
            return false;
        ++ends;
        return true;
    }

    int ends = 0;
};

// Regression: a project opened in an empty window (Open recent, or Open) while the window that showed it was
// to close (its close kept until its About box or Save As ended, or its close prompt up) was given to that
// window: it was raised, and from Open recent the empty window was closed for it, so that once the closing
// window went the project was open nowhere and the program ended. Opened at once in a window of its own, it
// was then shown by two windows when the prompt was cancelled. A window that is to close shows nothing a
// request is given to: the project opens once its close is decided, in a window of its own when it goes,
// in it when it stays, and the program goes on with it.
TEST_F(ApplicationObject, AProjectOpenedWhileTheWindowShowingItIsToCloseOpensInAWindowOfItsOwn)
{
    demo()->waitForLaunch();
    GFileDialog::setNativeDialogsAllowed(false);
    const QString document = writeDocument(QStringLiteral("p.vxtest"), "project");
    FewestWindows fewest;
    // How the window that shows the project comes to be closing, and how what it waits on then ends.
    const auto escape = [](TestDocumentWindow* window) {
        QTest::keyClick(severalwindows::dialogOf(window), Qt::Key_Escape);
    };
    const auto answerPrompt = [](QMessageBox::StandardButton button) {
        return [button](TestDocumentWindow* window) {
            auto* prompt = qobject_cast<QMessageBox*>(severalwindows::dialogOf(window));
            ASSERT_NE(prompt, nullptr);
            QTest::mouseClick(prompt->button(button), Qt::LeftButton);
        };
    };
    const auto edit = [](TestDocumentWindow* window) {
        window->edit(QStringLiteral("changed"));
        window->closeWindow();
    };
    const struct
    {
        const char* how;
        std::function<void(TestDocumentWindow*)> close;
        std::function<void(TestDocumentWindow*)> end;
        bool stays = false; // the window showing the project stays open
    } closings[] = {
        {"its close kept until its About box ends",
         [](TestDocumentWindow* window) {
             severalwindows::activate(window);
             menuTitled(window->menuBar(), QStringLiteral("&Help"))->actions().constLast()->trigger();
             ASSERT_TRUE(severalwindows::waitForDialogOf(window));
             vxtest::closeAsTheWindowManager(window);
         },
         escape},
        {"its close kept until Save As ends",
         [](TestDocumentWindow* window) {
             window->saveAs();
             ASSERT_TRUE(severalwindows::waitForDialogOf(window));
             vxtest::closeAsTheWindowManager(window);
         },
         escape},
        {"its close prompt up, answered Discard", edit, answerPrompt(QMessageBox::Discard)},
        {"its close prompt up, answered Cancel", edit, answerPrompt(QMessageBox::Cancel), true},
    };
    const struct
    {
        const char* how;
        std::function<void(GMainWindow*)> open;
    } opens[] = {
        {"Open recent", [&document](GMainWindow* window) { chooseRecent(window, document); }},
        {"Open",
         [&document](GMainWindow* window) {
             severalwindows::activate(window);
             demo()->openAction()->trigger();
             QLineEdit* edit = severalwindows::typeIntoFileDialogOf(window, document);
             ASSERT_NE(edit, nullptr);
             QTest::keyClick(edit, Qt::Key_Return);
         }},
    };
    for (const auto& closing : closings) {
        for (const auto& open : opens) {
            SCOPED_TRACE(std::string(open.how) + " while the window showing the project has " + closing.how);
            // The program's only windows: one showing the project, and an empty one beside it.
            QPointer<TestDocumentWindow> showing = new TestDocumentWindow;
            ASSERT_TRUE(showing->loadFile(document));
            showing->setCurrentFileName(document);
            showing->show();
            QPointer<GMainWindow> empty = demo()->newFile(QString());
            ASSERT_FALSE(empty.isNull());
            empty->show();
            for (GMainWindow* earlier : theMainWindowRegistry()->windows()) {
                if (earlier != showing && earlier != empty)
                    delete earlier;
            }
            ASSERT_NO_FATAL_FAILURE(closing.close(showing));
            ASSERT_TRUE(QTest::qWaitFor([&] { return showing->isAskingToClose(); }, 10000));
            fewest.restart();

            // The windows that show the project or load it.
            const auto showingIt = [&document] {
                QList<GMainWindow*> found;
                for (GMainWindow* window : theMainWindowRegistry()->windows()) {
                    if (!window->hasClosed()
                        && (window->fileName() == document || window->loadingFileName() == document))
                        found.append(window);
                }
                return found;
            };
            ASSERT_NO_FATAL_FAILURE(open.open(empty));
            // The request waits for the answer: the project is not opened a second time meanwhile.
            QCoreApplication::processEvents();
            EXPECT_EQ(showingIt(), QList<GMainWindow*>{showing.data()});
            ASSERT_FALSE(showing.isNull());
            ASSERT_NO_FATAL_FAILURE(closing.end(showing));
            QList<GMainWindow*> opened;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    opened = showingIt();
                    return showing.isNull() != closing.stays && opened.size() == 1 && !opened.first()->isAboutToClose()
                           && opened.first()->isVisible() && demo()->mainWindowCount() == 1;
                },
                10000));
            ASSERT_EQ(opened.size(), 1) << "the project is shown by one window";
            EXPECT_EQ(opened.first() == showing, closing.stays);
            EXPECT_EQ(static_cast<TestDocumentWindow*>(opened.first())->text(),
                      closing.stays ? QStringLiteral("changed") : QStringLiteral("project"));
            EXPECT_EQ(demo()->mainWindowCount(), 1);
            EXPECT_GE(fewest.count, 1) << "the program was told to end";
        }
    }
}

using severalwindows::PromptCount;

// The dialog of the given class that is up over the window, waited for; null when none comes.
template <typename Dialog>
Dialog* dialogOver(QWidget* window)
{
    Dialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (Dialog* dialog : window->findChildren<Dialog*>()) {
            if (dialog->isVisible() && dialog->parentWidget() == window)
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

void click(QMessageBox* box, QMessageBox::StandardButton button)
{
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(button), nullptr);
    QTest::mouseClick(box->button(button), Qt::LeftButton);
}

// A shown window of the test type with unsaved text.
TestDocumentWindow* unsavedWindow(const QString& text)
{
    auto* window = new TestDocumentWindow;
    window->edit(text);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
}

bool pressIn(QWidget* window, Qt::Key key)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    QTest::keyClick(window, key, Qt::ControlModifier);
    return true;
}

} // namespace

// Regression: a project asked for in an empty window while the window showing it was to close (its prompt up,
// or its close kept for work such as a packing run) waited for that close; with the empty window closed
// meanwhile, the closing window's going left no window, and the program ended before the request ran: the
// project opened nowhere. The same when it was asked for in the closing window itself. The request keeps the
// program up until it has run, and the project opens in a window of its own; a quit every window agreed to
// still ends the program, and the project opens nowhere then.
TEST_F(ApplicationObject, ARequestWaitingOnAClosingWindowIsCarriedOutOnceTheWindowItWasAskedInHasGone)
{
    demo()->waitForLaunch();
    const QString document = writeDocument(QStringLiteral("w.vxtest"), "project");
    enum class Decided
    {
        Discard,
        WorkEnded,
        Quit
    };
    const struct
    {
        const char* how;
        bool prompt;       // the close prompt is up, else the close is kept for work
        bool askedInEmpty; // asked in an empty window, closed meanwhile, else in the closing window
        Decided decided;
    } cases[] = {
        {"asked in an empty window, its close prompt answered Discard", true, true, Decided::Discard},
        {"asked in an empty window, its close kept for work", false, true, Decided::WorkEnded},
        {"asked in the window whose close is kept for work", false, false, Decided::WorkEnded},
        {"asked in an empty window, a quit agreed in its close prompt", true, true, Decided::Quit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QPointer<TestDocumentWindow> showing;
        const InsideTheEventLoop loop([&] {
            showing = new TestDocumentWindow;
            ASSERT_TRUE(showing->loadFile(document));
            showing->setCurrentFileName(document);
            showing->show();
            QPointer<GMainWindow> empty;
            if (c.askedInEmpty) {
                empty = demo()->newFile(QString());
                ASSERT_FALSE(empty.isNull());
                empty->show();
            }
            for (GMainWindow* earlier : theMainWindowRegistry()->windows()) {
                if (earlier != showing && earlier != empty)
                    delete earlier;
            }
            QMessageBox* prompt = nullptr;
            if (c.prompt) {
                showing->edit(QStringLiteral("changed"));
                showing->closeAction()->trigger();
                prompt = dialogOver<QMessageBox>(showing);
                ASSERT_NE(prompt, nullptr);
            } else {
                // As a packing run keeps it until its end.
                showing->keepCloseForWork(GMainWindow::KeptClose::Close);
            }
            ASSERT_TRUE(showing->isAboutToClose());

            QSignalSpy carriedOut(theMainWindowRegistry(), &GMainWindowRegistry::requestCarriedOut);
            ASSERT_NO_FATAL_FAILURE(chooseRecent(c.askedInEmpty ? empty.data() : showing.data(), document));
            if (empty) {
                empty->closeAction()->trigger();
                ASSERT_TRUE(QTest::qWaitFor([&] { return empty.isNull(); }, 10000));
            }
            switch (c.decided) {
            case Decided::Discard:
                click(prompt, QMessageBox::Discard);
                break;
            case Decided::WorkEnded:
                showing->carryOutKeptClose();
                break;
            case Decided::Quit:
                demo()->quitAction()->trigger();
                click(prompt, QMessageBox::Discard);
                break;
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return showing.isNull() && !carriedOut.isEmpty(); }, 10000));
            QList<GMainWindow*> opened;
            const bool shown = QTest::qWaitFor(
                [&] {
                    opened.clear();
                    for (GMainWindow* window : theMainWindowRegistry()->windows()) {
                        if (window->fileName() == document && window->isVisible())
                            opened.append(window);
                    }
                    return !opened.isEmpty();
                },
                c.decided == Decided::Quit ? 0 : 10000);
            EXPECT_EQ(shown, c.decided != Decided::Quit) << "the project opened or not";
            EXPECT_LE(opened.size(), 1);
            EXPECT_EQ(demo()->mainWindowCount(), c.decided == Decided::Quit ? 0 : 1);
        });
        EXPECT_EQ(loop.ends > 0, c.decided == Decided::Quit) << "the program was told to end, or not";
    }
    // The quit agreed to leaves the program told to end; a quit answered Cancel leaves it to go on, so that the
    // test can run again in this process.
    const QPointer<TestDocumentWindow> unsaved = unsavedWindow(QStringLiteral("unsaved"));
    demo()->quitAction()->trigger();
    click(dialogOver<QMessageBox>(unsaved), QMessageBox::Cancel);
    EXPECT_FALSE(theMainWindowRegistry()->isQuitRequested());
    delete unsaved;
}

// Regression: a close of a second window (Ctrl+W, or the window system's) and Ctrl+Q in the first, each
// while the other's prompt was up, nested the prompts' loops: the second window was asked again after it
// had agreed, and its deletion ran inside that prompt (a crash), or its Save led to a Save As on a window
// the second prompt had closed (a crash, the file never written), and the third window was never asked.
// Whichever starts first, whichever prompt is answered first, each window is asked once, the second
// window's Save writes its file, the third window is asked, and the program quits.
TEST_F(ApplicationObject, ACloseAndAQuitDuringEachOthersPromptAskEachWindowOnce)
{
    demo()->waitForLaunch();
    GFileDialog::setNativeDialogsAllowed(false);
    enum class Order
    {
        FirstThenSecond,
        SecondThenFirst,
        // Save in the second's prompt, the first's answer, then the name in the second's Save As.
        SecondsSaveAsLast
    };
    int n = 0;
    for (const bool quitFirst : {true, false}) {
        for (const bool key : {true, false}) {
            for (const bool save : {false, true}) {
                for (const Order order : {Order::FirstThenSecond, Order::SecondThenFirst, Order::SecondsSaveAsLast}) {
                    if (order == Order::SecondsSaveAsLast && !save)
                        continue;
                    SCOPED_TRACE(QStringLiteral("quit first %1, Ctrl+W %2, save %3, order %4")
                                     .arg(QString::number(quitFirst), QString::number(key), QString::number(save),
                                          QString::number(int(order)))
                                     .toStdString());
                    const QString saved = folder.filePath(QStringLiteral("second%1.vxtest").arg(++n));
                    const QPointer<TestDocumentWindow> first = unsavedWindow(QStringLiteral("first"));
                    const QPointer<TestDocumentWindow> second = unsavedWindow(QStringLiteral("second"));
                    const QPointer<TestDocumentWindow> third = unsavedWindow(QStringLiteral("third"));
                    const QWidget* windows[] = {first, second, third};
                    PromptCount prompts;
                    QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
                    const auto quit = [&] { return pressIn(first, Qt::Key_Q); };
                    const auto closeSecond = [&] {
                        if (key)
                            return pressIn(second, Qt::Key_W);
                        // As the window manager's close request arrives.
                        return !second->windowHandle()->close();
                    };

                    ASSERT_TRUE(quitFirst ? quit() : closeSecond());
                    ASSERT_NE(dialogOver<QMessageBox>(quitFirst ? first : second), nullptr);
                    ASSERT_TRUE(quitFirst ? closeSecond() : quit());
                    QMessageBox* firstPrompt = dialogOver<QMessageBox>(first);
                    QMessageBox* secondPrompt = dialogOver<QMessageBox>(second);
                    const auto answerSecond = [&] {
                        click(secondPrompt, save ? QMessageBox::Save : QMessageBox::Discard);
                        if (save && order != Order::SecondsSaveAsLast)
                            vxtest::typeIntoFileDialog(saved)(dialogOver<QFileDialog>(second));
                    };
                    if (order == Order::FirstThenSecond) {
                        click(firstPrompt, QMessageBox::Discard);
                        answerSecond();
                    } else {
                        answerSecond();
                        click(firstPrompt, QMessageBox::Discard);
                        if (order == Order::SecondsSaveAsLast)
                            vxtest::typeIntoFileDialog(saved)(dialogOver<QFileDialog>(second));
                    }
                    click(dialogOver<QMessageBox>(third), QMessageBox::Discard);

                    EXPECT_TRUE(quitEnded.size() == 1 || quitEnded.wait(10000));
                    ASSERT_EQ(quitEnded.size(), 1);
                    EXPECT_TRUE(quitEnded.first().first().toBool());
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !first && !second && !third; }));
                    EXPECT_EQ(prompts.over(windows[0]), 1);
                    EXPECT_EQ(prompts.over(windows[1]), 1);
                    EXPECT_EQ(prompts.over(windows[2]), 1);
                    EXPECT_EQ(QFile::exists(saved), save);
                    if (save) {
                        QFile file(saved);
                        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                        EXPECT_EQ(file.readAll(), QByteArray("second"));
                    }
                    EXPECT_EQ(demo()->mainWindowCount(), 0);
                }
            }
        }
    }
}

// Regression: the quit a run keeps for its end (posted to the application once the run has ended) met
// the prompt of a window the user was closing, was refused by it, and was forgotten: that window closed,
// the others stayed and the program ran on. The quit waits on that prompt; once it is answered, every
// window still open is asked, and the program quits.
TEST_F(ApplicationObject, AQuitKeptForARunsEndWaitsForThePromptUpAndIsCarriedOut)
{
    demo()->waitForLaunch();
    const QPointer<TestDocumentWindow> closing = unsavedWindow(QStringLiteral("closing"));
    const QPointer<TestDocumentWindow> later = unsavedWindow(QStringLiteral("later"));
    const QWidget* windows[] = {closing, later};
    PromptCount prompts;
    QSignalSpy quitEnded(theMainWindowRegistry(), &GMainWindowRegistry::quitEnded);
    ASSERT_TRUE(pressIn(closing, Qt::Key_W));
    QMessageBox* prompt = dialogOver<QMessageBox>(closing);
    ASSERT_NE(prompt, nullptr);
    // As the run's window posts it once the run has ended.
    QTimer::singleShot(0, demo(), [] { demo()->closeAllWindowsAndQuit(); });
    QTest::qWait(0);
    EXPECT_TRUE(quitEnded.isEmpty());
    click(prompt, QMessageBox::Discard);
    click(dialogOver<QMessageBox>(later), QMessageBox::Discard);

    EXPECT_TRUE(quitEnded.size() == 1 || quitEnded.wait(10000));
    ASSERT_EQ(quitEnded.size(), 1);
    EXPECT_TRUE(quitEnded.first().first().toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closing && !later; }));
    EXPECT_EQ(prompts.over(windows[0]), 1);
    EXPECT_EQ(prompts.over(windows[1]), 1);
    EXPECT_EQ(demo()->mainWindowCount(), 0);
}

TEST_F(ApplicationObject, TheWindowMenuListsTheWindowsByDocumentNameAndChecksTheActiveOne)
{
    const QString document = writeDocument(QStringLiteral("named.vxtest"), "text");
    demo()->waitForLaunch();
    auto* named = new TestDocumentWindow;
    ASSERT_TRUE(named->loadFile(document));
    named->setCurrentFileName(document);
    named->show();
    named->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(named));

    QMenu* menu = demo()->windowMenu();
    emit menu->aboutToShow();
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0)->text(), QStringLiteral("Untitled"));
    EXPECT_FALSE(entries.at(0)->isChecked());
    EXPECT_EQ(entries.at(1)->text(), QStringLiteral("named"));
    EXPECT_TRUE(entries.at(1)->isChecked());
}

// A name a menu reads as codes ("&" marks a shortcut letter) or that every message escapes is shown as every
// message shows it.
TEST_F(ApplicationObject, TheWindowMenuShowsEachDocumentNameAsItIs)
{
    demo()->waitForLaunch();
    const QList<DocumentName> names = documentNames();
    QList<TestDocumentWindow*> windows;
    for (const DocumentName& name : names) {
        const QString document = writeDocument(name.fileName, "text");
        auto* window = new TestDocumentWindow;
        ASSERT_TRUE(window->loadFile(document));
        window->setCurrentFileName(document);
        windows.append(window);
    }

    QMenu* menu = demo()->windowMenu();
    emit menu->aboutToShow();
    QStringList seen;
    for (const QAction* entry : menu->actions())
        seen.append(vxtest::seenText(entry));
    for (const DocumentName& name : names) {
        SCOPED_TRACE(name.what);
        EXPECT_TRUE(seen.contains(name.shown)) << qPrintable(seen.join(QLatin1Char('|')));
    }
    qDeleteAll(windows);
}

TEST_F(ApplicationObject, TheDockMenuHoldsNewAndOpenWithoutSeparatorWhenNoFileIsRecent)
{
    ASSERT_NE(demo()->dockMenu(), nullptr);
    EXPECT_EQ(actionTexts(demo()->dockMenu()),
              (QStringList{QStringLiteral("&New project"), QStringLiteral("&Open project...")}));
}

// Linux has no dock: the handler is installed in name only, and installing it again changes nothing.
// What a dock click does stays reachable.
TEST_F(ApplicationObject, ADockClickBringsTheWindowsBackOrOpensANewDocumentOnceStartedUp)
{
    demo()->onClickOnDock();
    EXPECT_EQ(demo()->mainWindowCount(), 0);
    demo()->waitForLaunch();
    demo()->handleDockClick();
    demo()->handleDockClick();
    QPointer<TestDocumentWindow> first = demo()->firstWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(demo()->mainWindowCount(), 1);

    first->showMinimized();
    ASSERT_TRUE(first->isMinimized());
    demo()->onClickOnDock();
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(demo()->mainWindowCount(), 1);

    ASSERT_TRUE(first->closeWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    EXPECT_EQ(demo()->mainWindowCount(), 0);
    demo()->onClickOnDock();
    ASSERT_EQ(demo()->mainWindowCount(), 1);
    GMainWindow* opened = theMainWindowRegistry()->windows().first();
    EXPECT_TRUE(opened->isVisible());
    EXPECT_FALSE(opened->isUsed());
}

TEST_F(ApplicationObject, TheAboutCrashSwitchLeavesOneLogThatTheCollectorReportsOnce)
{
    const QString state = folder.filePath(QStringLiteral("state"));
    qputenv("XDG_STATE_HOME", state.toUtf8());
    GCrashLogCollector collector;
    EXPECT_TRUE(collector.logsSinceLastCheck().isEmpty()); // the first look on an account reports nothing

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VX_DEMO_KEEP_HOME"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    environment.insert(QStringLiteral("qel_trigger_crash"), QStringLiteral("true"));
    std::unique_ptr<QProcess> process(runDemo({QStringLiteral("--demo-about")}, environment));
    EXPECT_EQ(process->exitStatus(), QProcess::CrashExit);

    const QDir crashes(CrashHandler::crashLogFolder(QStringLiteral("DemoApp")));
    const QStringList files = crashes.entryList({QStringLiteral("DemoApp_*.crash")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << qPrintable(crashes.path());
    const QStringList logs = collector.logsSinceLastCheck();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.first().startsWith(QStringLiteral("Signal: %1 (SEGV)").arg(SIGSEGV))) << qPrintable(logs.first());
    EXPECT_TRUE(logs.first().contains(QStringLiteral("Backtrace:")));
    EXPECT_TRUE(collector.logsSinceLastCheck().isEmpty());
}

TEST_F(ApplicationObject, TheCollectorTakesOnlyThisApplicationsLogsInAnyLetterCase)
{
    const QString state = folder.filePath(QStringLiteral("state"));
    qputenv("XDG_STATE_HOME", state.toUtf8());
    const QDir crashes(CrashHandler::crashLogFolder(QStringLiteral("DemoApp")));
    ASSERT_TRUE(crashes.mkpath(QStringLiteral(".")));
    const QDateTime since = QDateTime::currentDateTime().addSecs(-60);
    const struct
    {
        const char* name;
        QDateTime modified;
    } files[] = {
        {"DemoApp_1.crash", since},              // exactly at the time asked for
        {"demoapp_2.crash", since.addSecs(10)},  // other letter case
        {"DemoApp_0.crash", since.addSecs(-10)}, // older
        {"OtherApp_3.crash", since.addSecs(10)}, // another program
        {"DemoApp_4.log", since.addSecs(10)},    // no crash log
    };
    for (const auto& f : files) {
        QFile file(crashes.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.name);
        file.flush(); // so that closing writes nothing after the time is set
        file.setFileTime(f.modified, QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(GCrashLogCollector().logsSince(since),
              (QStringList{QStringLiteral("DemoApp_1.crash"), QStringLiteral("demoapp_2.crash")}));
}

// Anyone who can write to the crash folder can plant files in it: the collector takes only the crash
// handler's kind of file, a regular file of this user under one name, and of a long one only its end.
TEST_F(ApplicationObject, TheCollectorReadsNoLinkAndOnlyTheEndOfALongLog)
{
    const QString state = folder.filePath(QStringLiteral("state"));
    qputenv("XDG_STATE_HOME", state.toUtf8());
    const QDir crashes(CrashHandler::crashLogFolder(QStringLiteral("DemoApp")));
    ASSERT_TRUE(crashes.mkpath(QStringLiteral(".")));
    const QString secret = writeDocument(QStringLiteral("private.txt"), "private line\n");
    ASSERT_TRUE(QFile::link(secret, crashes.filePath(QStringLiteral("DemoApp_1.crash"))));
    ASSERT_EQ(::link(QFile::encodeName(secret).constData(),
                     QFile::encodeName(crashes.filePath(QStringLiteral("DemoApp_2.crash"))).constData()),
              0);
    QFile log(crashes.filePath(QStringLiteral("DemoApp_3.crash")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("Signal: 11 (SEGV)\n");
    log.close();
    // 64 MiB of nothing, then lines: only the last 256 KiB are read, from the first whole line in them.
    QFile longLog(crashes.filePath(QStringLiteral("DemoApp_4.crash")));
    ASSERT_TRUE(longLog.open(QIODevice::WriteOnly) && longLog.resize(qint64(64) << 20) && longLog.seek(64 << 20));
    QByteArray lines;
    for (int i = 0; i < 40000; ++i)
        lines += "frame " + QByteArray::number(i) + '\n';
    longLog.write(lines);
    longLog.close();

    const QStringList logs = GCrashLogCollector().logsSince(QDateTime::currentDateTime().addSecs(-60));
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0], QStringLiteral("Signal: 11 (SEGV)\n"));
    const qsizetype kept = lines.indexOf('\n', lines.size() - (256 << 10)) + 1;
    const QString tail =
        QStringLiteral("[the first %1 bytes of this log are left out]\n").arg((qint64(64) << 20) + kept)
        + QString::fromLatin1(lines.mid(kept));
    EXPECT_TRUE(logs[1] == tail) << logs[1].size() << " characters: " << logs[1].left(100).toStdString();

    // A folder planted with many logs gives the first few.
    for (int i = 0; i < 40; ++i) {
        QFile many(crashes.filePath(QStringLiteral("DemoApp_5_%1.crash").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(many.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(GCrashLogCollector().logsSince(QDateTime::currentDateTime().addSecs(-60)).size(), 16);
}

TEST_F(ApplicationObject, TheAboutBoxTitleIsTranslated)
{
    vxtest::MarkingTranslator marks;
    About about(nullptr);
    EXPECT_EQ(about.windowTitle(),
              QStringLiteral("«About %1»").replace(QStringLiteral("%1"), QCoreApplication::applicationName()));
}

TEST_F(ApplicationObject, TheAboutBoxShowsNameVersionAndCreditsClearOfEachOtherAndCannotBeResized)
{
    QString title;
    QString version;
    QString credits;
    QStringList problems;
    QSize size;
    QSize minimum;
    QSize maximum;
    bool helpButton = true;
    vxtest::ModalScript script;
    script.then([&](QWidget* dialog) {
        auto* about = qobject_cast<About*>(dialog);
        ASSERT_NE(about, nullptr);
        title = about->windowTitle();
        version = about->versionLabel()->text();
        credits = about->textBrowser()->toPlainText();
        problems = aboutLayoutProblems(*about);
        size = about->size();
        minimum = about->minimumSize();
        maximum = about->maximumSize();
        helpButton = about->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(about->textBrowser()->openExternalLinks());
        EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("productName"))->text() == QStringLiteral("DemoApp"));
        // The picture fills the box: a corner of the window shows the picture's corner.
        const QImage shown = about->grab().toImage();
        const QImage picture(QStringLiteral(":/AboutBox.png"));
        EXPECT_EQ(shown.pixelColor(12, 12).name(), picture.pixelColor(12, 12).name());
        about->reject();
    });
    demo()->showAbout();
    EXPECT_TRUE(script.ranThrough());
    EXPECT_EQ(title, QStringLiteral("About DemoApp"));
    EXPECT_EQ(version, QStringLiteral("1.1.0"));
    EXPECT_TRUE(credits.contains(QStringLiteral("Acknowledgements")));
    EXPECT_EQ(problems, QStringList());
    EXPECT_EQ(size, QSize(600, 370));
    EXPECT_EQ(minimum, size);
    EXPECT_EQ(maximum, size);
    EXPECT_FALSE(helpButton);
}

TEST_F(ApplicationObject, TheAboutBoxKeepsItsLayoutAtTwiceThePixelRatio)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    std::unique_ptr<QProcess> process(runDemo({QStringLiteral("--demo-about-layout")}, environment));
    EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    const QString out = QString::fromUtf8(process->readAllStandardOutput());
    EXPECT_EQ(out, QStringLiteral("ratio 2\nsize 600x370\n"));
}

// The demo program registers no crash reporter: it cannot do what "--report-crash" asks, and says so.
TEST_F(ApplicationObject, ReportCrashWithoutACrashReporterEndsTheProcessWithStatusOne)
{
    std::unique_ptr<QProcess> process(
        runDemo({QStringLiteral("--report-crash")}, QProcessEnvironment::systemEnvironment()));
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 1);
    EXPECT_TRUE(process->readAllStandardOutput().isEmpty()); // no start-up step ran
    EXPECT_TRUE(process->readAllStandardError().contains("This program offers no crash reports\n"));
}
