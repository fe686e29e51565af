/*
 * Checks how file names lead to file types and types to window classes. The first test fills a
 * registry of its own; the others use the shared one, with the types the fixture registers.
 * Together they cover lookup by name, the read and write filters, the creation of windows through
 * a type, and a window's own check of what it can open.
 */
#include "ApplicationTest.h"

#include "qel_tools/application/GFileType.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindowRegistry.h"

#include <QPointer>

using namespace vx;

namespace {

using FileTypes = ApplicationTest;

QString idOf(const GFileType* type)
{
    return type ? type->identifier() : QStringLiteral("<none>");
}

} // namespace

// Needs no fixture, as the registry is local. GoogleTest doesn't allow TEST and TEST_F in one
// suite, so the fixture's tests go under the alias FileTypes.
TEST(GFileTypeRegistry, TheTypeOfAFileName)
{
    GFileTypeRegistry registry;
    registry.registerType(QStringLiteral("Project"), QStringLiteral("Vellumix3D Project"), QStringLiteral(".vx3d"),
                          QStringLiteral("document.ico"), true, false, true, TestDocumentWindow::staticMetaObject);
    // A double extension registered before its last part wins for names that carry both.
    registry.registerType(QStringLiteral("Archive"), QStringLiteral("Archive"), QStringLiteral(".tar.gz"), QString(),
                          true, false, true, TestDocumentWindow::staticMetaObject);
    // Registered after ".tar.gz" on purpose: "backup.tar.gz" ends in both extensions and must give
    // Archive, while "notes.gz" matches this one alone.
    registry.registerType(QStringLiteral("Gzip"), QStringLiteral("Gzip"), QStringLiteral(".gz"), QString(), true, false,
                          true, TestDocumentWindow::staticMetaObject);
    // Only the end of the name counts, whatever its case: "scene.vx3d.bak" ends in ".bak" and
    // finds nothing, and "scenevx3d" lacks the dot.
    const struct
    {
        const char* fileName;
        const char* type;
    } cases[] = {
        {"/home/user/scene.vx3d", "Project"},
        {"Scene.VX3D", "Project"},
        {"/Some.Folder.vx3d/scene.Vx3D", "Project"},
        {"scenevx3d", "<none>"},
        {"scene.vx3d.bak", "<none>"},
        {"", "<none>"},
        {"backup.tar.gz", "Archive"},
        {"notes.gz", "Gzip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(idOf(registry.typeForFileName(QString::fromUtf8(c.fileName))), QString::fromUtf8(c.type));
    }
    // Project was registered first of the three.
    EXPECT_EQ(idOf(registry.defaultFileType()), QStringLiteral("Project"));
}

TEST_F(FileTypes, ReadAndWriteFilters)
{
    const KeyValueList<QString> read = theFileTypeRegistry()->getReadExtensions();
    EXPECT_EQ(read.keys(), QStringList{QStringLiteral(".vxtest")}); // ".vxother" is not readable
    EXPECT_EQ(read.value(QStringLiteral(".vxtest")), QStringLiteral("Test Document"));

    // Windows on the stack must be gone before TearDown(), which deletes every window still
    // registered; the end of the test body sees to that.
    TestDocumentWindow window;
    OtherDocumentWindow other; // its type is not writable
    NotAWindow stranger;
    EXPECT_EQ(theFileTypeRegistry()->getWriteExtensions(&window).keys(), QStringList{QStringLiteral(".vxtest")});
    EXPECT_TRUE(theFileTypeRegistry()->getWriteExtensions(&other).isEmpty());
    EXPECT_TRUE(theFileTypeRegistry()->getWriteExtensions(&stranger).isEmpty());
}

TEST_F(FileTypes, ATypeCreatesAHiddenRegisteredWindowOfItsClass)
{
    const GFileType* type = theFileTypeRegistry()->typeForFileName(QStringLiteral("a.vxother"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->windowClassName(), QStringLiteral("OtherDocumentWindow"));
    // The caller gets a window that is registered but not shown, and the QPointer turns null if it
    // is destroyed elsewhere.
    QPointer<GMainWindow> window = type->newWindow();
    ASSERT_FALSE(window.isNull());
    EXPECT_STREQ(window->metaObject()->className(), "OtherDocumentWindow");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(theMainWindowRegistry()->windows(), QList<GMainWindow*>{window.data()});
    // Destroying a window also takes it off the registry's list, as the count shows.
    delete window;
    EXPECT_EQ(theMainWindowRegistry()->count(), 0);

    // These two types are built directly and never registered. A class that gives no usable window
    // makes newWindow() return null, so callers have to check the result.
    const GFileType notAWindow(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral(".x"), QString(), true, true,
                               NotAWindow::staticMetaObject);
    EXPECT_EQ(notAWindow.newWindow(), nullptr);
    const GFileType noConstructor(QStringLiteral("y"), QStringLiteral("y"), QStringLiteral(".y"), QString(), true, true,
                                  GMainWindow::staticMetaObject);
    EXPECT_EQ(noConstructor.newWindow(), nullptr);
}

TEST_F(FileTypes, AWindowOpensOnlyFilesOfItsOwnClass)
{
    TestDocumentWindow window;
    OtherDocumentWindow other;
    // The check ignores case, as the lookup does. A name no type claims is refused here, although
    // the window registry's openFile() would open it in a window of the default type.
    EXPECT_TRUE(window.canOpenFile(QStringLiteral("/x/a.VXTEST")));
    EXPECT_FALSE(window.canOpenFile(QStringLiteral("/x/a.vxother")));
    EXPECT_FALSE(window.canOpenFile(QStringLiteral("/x/a.unknown")));
    EXPECT_TRUE(other.canOpenFile(QStringLiteral("/x/a.vxother")));
    EXPECT_FALSE(other.canOpenFile(QStringLiteral("/x/a.vxtest")));
}
