#include "FileTestHelpers.h"

#include "qel_tools/core/DirectoryScanner.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/IProgressListener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vx;

using filetest::put;

namespace {

// Answers 0 for the first allowedFolders questions and 1 from then on. With 1 allowed, the first
// call raises mAsked to 1, which is not above 1; the second raises it to 2 and aborts. The count
// never goes back, so each scan needs a new object.
class CountingAbortCheck : public IAbortCheck
{
public:
    explicit CountingAbortCheck(int allowedFolders)
        : mAllowed(allowedFolders)
    {
    }
    int shouldAbort() const override { return ++mAsked > mAllowed ? 1 : 0; }

private:
    int mAllowed;
    mutable int mAsked = 0;
};

class RecordingListener : public IProgressListener
{
public:
    void setProgressText(const QString& text) override { texts.append(text); }
    QStringList texts;
};

class DirectoryScannerTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(mTemp.isValid()); }

    QString root() const { return mTemp.path(); }
    QString path(const QString& relative) const { return mTemp.filePath(relative); }
    // put also makes the folders on the way, so "a/z/w.png" needs nothing made before it.
    void files(std::initializer_list<const char*> relatives) const
    {
        for (const char* relative : relatives)
            put(path(QString::fromUtf8(relative)));
    }
    // Paths relative to the root, in scan order.
    QStringList scan(const DirectoryScanner& scanner, const QString& start = QString()) const
    {
        QStringList found;
        const QDir base(root());
        const QStringList paths = scanner.findFilesRecursive(start.isEmpty() ? root() : start);
        for (const QString& p : paths)
            found.append(base.relativeFilePath(p));
        return found;
    }

    QTemporaryDir mTemp;
};

QStringList list(std::initializer_list<const char*> items)
{
    QStringList result;
    for (const char* item : items)
        result.append(QString::fromUtf8(item));
    return result;
}

TEST_F(DirectoryScannerTest, ExtensionsSelectCaseInsensitivelyInNameOrder)
{
    files({"b.png", "A.png", "c.PNG", "d.jpg"});
    DirectoryScanner scanner;
    scanner.setExtensions({QStringLiteral("png")});
    EXPECT_EQ(scan(scanner), list({"A.png", "b.png", "c.PNG"}));

    // An empty list lifts the restriction instead of matching nothing, so d.jpg appears as well.
    scanner.setExtensions({});
    EXPECT_EQ(scan(scanner), list({"A.png", "b.png", "c.PNG", "d.jpg"}));
}

TEST_F(DirectoryScannerTest, OwnFilesComeBeforeSubFoldersDepthFirst)
{
    files({"x.png", "a/y.png", "a/z/w.png", "a/b.png", "B/c.png", "zz.png"});
    // A folder's own files come first, then each subfolder with everything below it. "a" comes
    // before "B" because the order ignores case; by character code "B" would come first.
    EXPECT_EQ(scan(DirectoryScanner()), list({"x.png", "zz.png", "a/b.png", "a/y.png", "a/z/w.png", "B/c.png"}));
}

TEST_F(DirectoryScannerTest, MissingPathOrFileYieldsNothing)
{
    files({"file.png"});
    EXPECT_TRUE(DirectoryScanner().findFilesRecursive(path(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(DirectoryScanner().findFilesRecursive(path(QStringLiteral("file.png"))).isEmpty());
}

TEST_F(DirectoryScannerTest, HiddenEntriesOnlyWhenAsked)
{
    files({"a.png", ".h.png", ".hidden/b.png"});
    DirectoryScanner scanner;
    EXPECT_EQ(scan(scanner), list({"a.png"}));

    scanner.setReturnHidden(true);
    // The setting opens hidden folders too, not just hidden files.
    EXPECT_EQ(scan(scanner), list({".h.png", "a.png", ".hidden/b.png"}));
    const QList<QFileInfo> entries = scanner.allEntries(QDir(root()));
    // A parent entry among the folders would lead the scan up out of its start folder.
    for (const QFileInfo& entry : scanner.dirEntries(entries))
        EXPECT_NE(entry.fileName(), QStringLiteral(".."));
}

TEST_F(DirectoryScannerTest, FiltersMatchTheWholeAbsolutePath)
{
    files({"a.png", "b.jpg", "sub/c.png", "keep.tga", "drop.tga"});
    DirectoryScanner scanner(list({"*.png", "*.tga"}), {});
    scanner.setExcludeFilters({QStringLiteral("*/drop.*")});
    // An exclude filter wins over an include filter: drop.tga matches "*.tga" and is still left
    // out.
    EXPECT_EQ(scan(scanner), list({"a.png", "keep.tga", "sub/c.png"}));

    EXPECT_TRUE(scan(DirectoryScanner(QStringLiteral("a.png"))).isEmpty()) << "a plain name is not a path";
    // "*" also matches slashes, so the leading one covers the whole path above "sub".
    EXPECT_EQ(scan(DirectoryScanner(QStringLiteral("*/sub/*"))), list({"sub/c.png"}));
}

TEST_F(DirectoryScannerTest, ExcludedFolderNamesAtAnyDepthCaseSensitive)
{
    files({"build/a.png", "x/build/b.png", "Build/c.png", "x/d.png"});
    DirectoryScanner scanner;
    scanner.setExcludeDirs({QStringLiteral("build")});
    // Only the exact spelling is excluded, so "Build" stays, while "x/build" goes and its
    // neighbour x/d.png remains.
    EXPECT_EQ(scan(scanner), list({"Build/c.png", "x/d.png"}));
    // The start folder itself is listed whatever its name.
    EXPECT_EQ(scan(scanner, path(QStringLiteral("build"))), list({"build/a.png"}));
}

TEST_F(DirectoryScannerTest, AbortCheckIsAskedBeforeEachFolder)
{
    files({"a.png", "sub/b.png", "sub2/c.png"});
    DirectoryScanner scanner;
    CountingAbortCheck never(0);
    scanner.setAbortCheck(&never);
    // The start folder is asked about as well, so with nothing allowed not even a.png is listed.
    EXPECT_TRUE(scan(scanner).isEmpty());

    CountingAbortCheck afterFirst(1);
    scanner.setAbortCheck(&afterFirst);
    // What was found before the abort is still returned: the root passes, and the scan stops
    // before "sub".
    EXPECT_EQ(scan(scanner), list({"a.png"}));

    CountingAbortCheck afterTwo(2);
    scanner.setAbortCheck(&afterTwo);
    EXPECT_EQ(scan(scanner), list({"a.png", "sub/b.png"}));
}

TEST_F(DirectoryScannerTest, ProgressTextShortensLongPaths)
{
    // The two paths lie on either side of the limit: 1 + 39 = 40 characters are shown whole, while
    // 2 + 39 = 41 are cut to the last 40 after "...", which drops the leading slash.
    const QString forty = QStringLiteral("/") + QString(39, QLatin1Char('a'));
    const QString fortyOne = QStringLiteral("/b") + QString(39, QLatin1Char('a'));
    DirectoryScanner scanner;
    RecordingListener listener;
    scanner.setProgressListener(&listener);
    scanner.findFilesRecursive(forty);
    scanner.findFilesRecursive(fortyOne);
    EXPECT_EQ(listener.texts, QStringList({QStringLiteral("Scanning directory '%1'").arg(forty),
                                           QStringLiteral("Scanning directory '...%1'").arg(fortyOne.right(40))}));
}

TEST_F(DirectoryScannerTest, RelativeStartKeepsRelativePaths)
{
    files({"rel/a.png", "rel/s/b.png"});
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root()));
    const QStringList found = DirectoryScanner().findFilesRecursive(QStringLiteral("rel"));
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked.
    QDir::setCurrent(oldCurrent);
    EXPECT_EQ(found, list({"rel/a.png", "rel/s/b.png"}));
}

TEST_F(DirectoryScannerTest, LinksCountAsWhatTheyPointAt)
{
    files({"outside/o.png", "tree/t.png"});
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("tree/linked"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/o.png")), path(QStringLiteral("tree/f.png"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("tree/dangling.png"))));
    // The linked file sorts among the files and the linked folder is entered like a subfolder.
    // Both keep the link's own path rather than the one under "outside", and the dangling link is
    // dropped.
    EXPECT_EQ(scan(DirectoryScanner(), path(QStringLiteral("tree"))),
              list({"tree/f.png", "tree/t.png", "tree/linked/o.png"}));
}

// Regression: a link back to a folder above made the scan run away.
TEST_F(DirectoryScannerTest, LinkCyclesEnd)
{
    files({"a.png", "sub/b.png"});
    ASSERT_TRUE(QFile::link(root(), path(QStringLiteral("sub/up"))));
    ASSERT_TRUE(QFile::link(root(), path(QStringLiteral("sub/up2"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("sub")), path(QStringLiteral("sub/self"))));
    // Each link leads to a folder the scan is already inside: "up" and "up2" to the root, "self"
    // to "sub". Following them would branch again at every level, so each file must appear once,
    // under its direct path.
    EXPECT_EQ(scan(DirectoryScanner()), list({"a.png", "sub/b.png"}));
}

// Regression: a folder reached also through a link was listed once, under whichever path sorted
// first, so a copy of the real folder lost its files.
TEST_F(DirectoryScannerTest, FolderReachedDirectlyAndThroughALinkIsListedUnderBoth)
{
    files({"real/r.png"});
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("a_link"))));
    // "a_link" sorts before "real" and is scanned first. Ending cycles by skipping every folder
    // seen earlier in the scan would therefore lose real/r.png; only a folder met again on its own
    // way down may be skipped.
    EXPECT_EQ(scan(DirectoryScanner()), list({"a_link/r.png", "real/r.png"}));
}

TEST_F(DirectoryScannerTest, DecomposedNamesOnDiskAreFound)
{
    // Here the accent is a separate character (e followed by U+0301), while the other name uses
    // the single character U+00E9. A scanner that normalised names could return a path that does
    // not exist on disk, hence the exists() check below.
    const QString decomposed = QStringLiteral("e\u0301.png");
    const QString composed = QStringLiteral("\u00e9t\u00e9.png");
    put(path(decomposed));
    put(path(composed));
    const QList<QFileInfo> found = DirectoryScanner().fileInfoRecursive(root());
    ASSERT_EQ(found.size(), 2);
    for (const QFileInfo& info : found)
        EXPECT_TRUE(info.exists()) << qPrintable(info.fileName());
}

} // namespace
