#include "ApplicationTest.h"

#include "qel_tools/application/GMainWindowRegistry.h"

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
