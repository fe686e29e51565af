#include "ApplicationTest.h"
#include "SeveralWindows.h"

#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

using FileOpenRouting = ApplicationTest;

bool activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

TEST_F(FileOpenRouting, AnUnusedActiveWindowTakesTheFile)
{
    const QString document = writeDocument(QStringLiteral("doc.vxtest"), "content");
    TestDocumentWindow* used = newWindow();
    used->edit(QStringLiteral("busy"));
    TestDocumentWindow* unused = newWindow();
    ASSERT_TRUE(activate(unused));
    QSignalSpy requests(theMainWindowRegistry(), &GMainWindowRegistry::fileOpenRequest);

    theMainWindowRegistry()->openFile(document);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(theMainWindowRegistry()->count(), 2);
    EXPECT_EQ(unused->fileName(), document);
    EXPECT_EQ(unused->text(), QStringLiteral("content"));
    EXPECT_TRUE(used->fileName().isEmpty());
}

TEST_F(FileOpenRouting, AFileAlreadyOpenRaisesItsWindowAndAnUnusedActiveOneCloses)
{
    const QString document = writeDocument(QStringLiteral("doc.vxtest"), "content");
    TestDocumentWindow* holder = newWindow();
    ASSERT_TRUE(holder->loadFile(document));
    holder->setCurrentFileName(document);
    QPointer<TestDocumentWindow> unused = newWindow();
    ASSERT_TRUE(activate(unused));

    theMainWindowRegistry()->openFile(document);
    deleteClosedWindows();
    EXPECT_TRUE(unused.isNull());
    EXPECT_EQ(theMainWindowRegistry()->windows(), QList<GMainWindow*>{holder});
}

// A window still reading the file is raised for it, and the unused window the request came from gives way
// only once the file is open there: a read that fails leaves it, so that the file's failure is not the end
// of every window.
TEST_F(FileOpenRouting, AnUnusedWindowGivesWayToOneReadingTheFileOnceTheFileIsOpen)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the read fails" : "the read succeeds");
        const QString document = fails ? path(QStringLiteral("missing.vxtest"))
                                       : writeDocument(QStringLiteral("doc.vxtest"), "content");
        TestDocumentWindow* reading = newWindow();
        reading->readInBackground = true;
        reading->startLoadingFile(document);
        const QPointer<TestDocumentWindow> unused = newWindow();
        ASSERT_TRUE(activate(unused));

        theMainWindowRegistry()->openFile(document);
        deleteClosedWindows();
        EXPECT_FALSE(unused.isNull());
        EXPECT_EQ(theMainWindowRegistry()->count(), 2);

        reading->endRead();
        deleteClosedWindows();
        EXPECT_EQ(unused.isNull(), !fails);
        qDeleteAll(theMainWindowRegistry()->windows());
    }
}

TEST_F(FileOpenRouting, TheFirstUnusedWindowOfTheRightClassOrANewOne)
{
    const QString document = writeDocument(QStringLiteral("doc.vxtest"), "content");
    const QString other = writeDocument(QStringLiteral("doc.vxother"), "other");
    TestDocumentWindow* busy = newWindow();
    busy->edit(QStringLiteral("busy"));
    auto* hiddenUnused = new TestDocumentWindow; // as at start-up: made, not yet shown
    ASSERT_TRUE(activate(busy));

    theMainWindowRegistry()->openFile(document);
    EXPECT_EQ(hiddenUnused->fileName(), document);
    EXPECT_TRUE(hiddenUnused->isVisible());

    // No unused window of the other class: a new one is made.
    theMainWindowRegistry()->openFile(other);
    ASSERT_EQ(theMainWindowRegistry()->count(), 3);
    GMainWindow* made = theMainWindowRegistry()->windows().last();
    EXPECT_STREQ(made->metaObject()->className(), "OtherDocumentWindow");
    EXPECT_EQ(made->fileName(), other);

    // A name no type claims opens in a window of the default type.
    const QString unknown = writeDocument(QStringLiteral("notes.txt"), "notes");
    theMainWindowRegistry()->openFile(unknown);
    ASSERT_EQ(theMainWindowRegistry()->count(), 4);
    EXPECT_STREQ(theMainWindowRegistry()->windows().last()->metaObject()->className(), "TestDocumentWindow");
}

TEST_F(FileOpenRouting, AFailedLoadClosesANewWindowButKeepsAReusedOne)
{
    const QString missing = path(QStringLiteral("missing.vxtest"));
    TestDocumentWindow* busy = newWindow();
    busy->edit(QStringLiteral("busy"));
    theMainWindowRegistry()->openFile(missing);
    deleteClosedWindows();
    EXPECT_EQ(theMainWindowRegistry()->windows(), QList<GMainWindow*>{busy});

    TestDocumentWindow* unused = newWindow();
    theMainWindowRegistry()->openFile(missing);
    deleteClosedWindows();
    EXPECT_EQ(theMainWindowRegistry()->count(), 2);
    EXPECT_TRUE(unused->isVisible());
    EXPECT_TRUE(unused->fileName().isEmpty());
    EXPECT_FALSE(unused->lastError.isEmpty());
}

// A window that reads in the background takes the file's name and is shown only once its read has ended;
// meanwhile it takes no other file, and the same file asked for again opens nothing more.
TEST_F(FileOpenRouting, AWindowReadingInTheBackgroundIsNamedAndShownOnceItsReadEnds)
{
    const QString document = writeDocument(QStringLiteral("doc.vxtest"), "content");
    const QString second = writeDocument(QStringLiteral("second.vxtest"), "second");
    const QString missing = path(QStringLiteral("missing.vxtest"));
    TestDocumentWindow* busy = newWindow();
    busy->edit(QStringLiteral("busy"));
    ASSERT_TRUE(activate(busy));
    auto* reading = new TestDocumentWindow; // as at start-up: made, not yet shown
    reading->readInBackground = true;

    theMainWindowRegistry()->openFile(document);
    EXPECT_TRUE(reading->isLoadingFile());
    EXPECT_TRUE(reading->fileName().isEmpty());
    EXPECT_FALSE(reading->isVisible());
    theMainWindowRegistry()->openFile(document);
    EXPECT_EQ(theMainWindowRegistry()->count(), 2);
    theMainWindowRegistry()->openFile(second);
    ASSERT_EQ(theMainWindowRegistry()->count(), 3);
    EXPECT_EQ(theMainWindowRegistry()->windows().last()->fileName(), second);
    EXPECT_EQ(reading->loadingFileName(), document);

    reading->endRead();
    EXPECT_FALSE(reading->isLoadingFile());
    EXPECT_EQ(reading->fileName(), document);
    EXPECT_EQ(reading->text(), QStringLiteral("content"));
    EXPECT_TRUE(reading->isVisible());

    // A read that fails leaves a reused window as it was.
    auto* failing = new TestDocumentWindow;
    failing->readInBackground = true;
    theMainWindowRegistry()->openFile(missing);
    EXPECT_EQ(failing->loadingFileName(), missing);
    failing->endRead();
    deleteClosedWindows();
    EXPECT_EQ(theMainWindowRegistry()->count(), 4);
    EXPECT_TRUE(failing->fileName().isEmpty());
    EXPECT_FALSE(failing->lastError.isEmpty());
}

// An empty window that is in use otherwise takes no file opened from elsewhere: the answer of its dialog
// (a model to add, a name to save under) would act on the file, and a window that is to close would take
// it along. The file opens in a window of its own, and the empty window is left as it was.
TEST_F(FileOpenRouting, AnEmptyWindowInUseTakesNoFile)
{
    const struct
    {
        const char* how;
        std::function<void(TestDocumentWindow*)> use;
    } cases[] = {
        {"a dialog up",
         [](TestDocumentWindow* window) {
             GFileDialog::openOpenFileNames(window, QStringLiteral("Add model"), QString(), QString(),
                                            [](const QStringList&) {});
         }},
        {"a box up",
         [](TestDocumentWindow* window) { GMessageBox::information(QStringLiteral("Note"), QString(), window); }},
        {"its dialog's answer to come",
         [](TestDocumentWindow* window) {
             GFileDialog::openOpenFileNames(window, QStringLiteral("Add model"), QString(), QString(),
                                            [](const QStringList&) {});
             ASSERT_TRUE(severalwindows::waitForDialogOf(window));
             QTest::keyClick(severalwindows::dialogOf(window), Qt::Key_Escape);
         }},
        {"closed by the window system under its dialog",
         [](TestDocumentWindow* window) {
             GMessageBox::information(QStringLiteral("Note"), QString(), window);
             ASSERT_TRUE(severalwindows::waitForDialogOf(window));
             vxtest::closeAsTheWindowManager(window);
             QCoreApplication::sendPostedEvents();
         }},
    };
    const QString document = writeDocument(QStringLiteral("doc.vxtest"), "content");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TestDocumentWindow* used = newWindow();
        used->edit(QStringLiteral("work"));
        const QPointer<TestDocumentWindow> empty = newWindow();
        ASSERT_TRUE(activate(empty));
        c.use(empty);

        theMainWindowRegistry()->openFile(document);
        ASSERT_EQ(theMainWindowRegistry()->count(), 3);
        GMainWindow* opened = theMainWindowRegistry()->windows().last();
        EXPECT_EQ(opened->fileName(), document);
        EXPECT_TRUE(opened->isVisible());
        ASSERT_FALSE(empty.isNull());
        EXPECT_TRUE(empty->fileName().isEmpty());
        EXPECT_FALSE(empty->isLoadingFile());
        EXPECT_TRUE(empty->text().isEmpty());
        EXPECT_EQ(used->text(), QStringLiteral("work"));
        qDeleteAll(theMainWindowRegistry()->windows());
    }
}
