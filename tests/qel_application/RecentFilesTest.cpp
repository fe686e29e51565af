/*
 * Checks how recorded documents become a stored list and the actions of the "Open recent" menu:
 * their order, the limit on how many show, duplicates, and files that are gone. The tests write
 * real files, record them through the fixture's recentFiles, then compare the stored paths in
 * GSettings and the visible actions, reduced to plain values, with what is expected. Where a file
 * is removed or comes back, updateRecentFileActions() runs before the actions are looked at.
 * Choosing an entry only emits loadFile, so the last test connects that signal to the window
 * registry to see a file really open.
 */
#include "ApplicationTest.h"

#include "ModalScript.h"
#include "WindowQuit.h"

#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/GSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

#include <unistd.h>

using namespace vx;

namespace {

using RecentFiles = ApplicationTest;

// A copy of what an action shows, so that whole lists compare with == regardless of which action
// objects hold the values.
struct ShownAction
{
    QString text;
    QString data;
    QString toolTip;
    bool operator==(const ShownAction& other) const
    {
        return text == other.text && data == other.data && toolTip == other.toolTip;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShownAction. The tool tip is not printed: two values that differ only there look alike in a
// failure message.
void PrintTo(const ShownAction& action, std::ostream* out)
{
    *out << action.text.toStdString() << " -> " << action.data.toStdString();
}

// The entries a user sees: the visible actions, in order.
QList<ShownAction> shown(const QList<QAction*>& actions)
{
    QList<ShownAction> result;
    for (const QAction* action : actions) {
        if (action->isVisible())
            result.append({action->text(), action->data().toString(), action->toolTip()});
    }
    return result;
}

QList<QAction*> providerActions(const GRecentFileProvider& provider)
{
    // A list of GAction pointers does not convert to a list of QAction pointers, so the pointers
    // are copied one by one; the actions themselves are not.
    QList<QAction*> actions;
    for (GAction* action : provider.recentFileActions())
        actions.append(action);
    return actions;
}

ShownAction entry(int position, const QString& path)
{
    // entry(2, "/x/a.vxtest") gives the text "&2 a.vxtest", with the full path as data and tool
    // tip. The two-argument arg() substitutes in one pass, so a "%1" inside a file name stays as
    // it is. An "&" in the name is not escaped here, so this suits plain names only.
    return {QStringLiteral("&%1 %2").arg(QString::number(position), QFileInfo(path).fileName()), path, path};
}

// The "Open recent" submenu of a window's File menu.
QMenu* recentMenu(TestDocumentWindow* window)
{
    for (QAction* action : window->fileMenu()->actions()) {
        if (action->menu() && action->text() == QStringLiteral("Open recent"))
            return action->menu();
    }
    return nullptr;
}

} // namespace

TEST_F(RecentFiles, TheLastFiveDocumentsShowNewestFirst)
{
    QStringList paths;
    // One document more than the menu shows: paths[0], doc1, must drop out, and paths[5], doc6,
    // becomes entry 1.
    for (int i = 1; i <= 6; ++i) {
        paths.append(writeDocument(QStringLiteral("doc%1.vxtest").arg(i), "x"));
        recentFiles.addToRecentFiles(paths.last());
    }
    EXPECT_EQ(shown(providerActions(recentFiles)),
              (QList<ShownAction>{entry(1, paths[5]), entry(2, paths[4]), entry(3, paths[3]), entry(4, paths[2]),
                                  entry(5, paths[1])}));
    EXPECT_EQ(recentFiles.recentFileNames(),
              (QStringList{QStringLiteral("doc6.vxtest"), QStringLiteral("doc5.vxtest"), QStringLiteral("doc4.vxtest"),
                           QStringLiteral("doc3.vxtest"), QStringLiteral("doc2.vxtest")}));

    // Recording a listed document moves it up without a duplicate.
    recentFiles.addToRecentFiles(paths[3]);
    // doc4 was third and moves to the front, while the others keep their order: doc4, doc6, doc5,
    // doc3, doc2.
    EXPECT_EQ(GSettings().recentFiles(), (QStringList{paths[3], paths[5], paths[4], paths[2], paths[1]}));
}

TEST_F(RecentFiles, MissingFilesAreHiddenButStayStored)
{
    const QString older = writeDocument(QStringLiteral("older.vxtest"), "x");
    const QString newer = writeDocument(QStringLiteral("newer.vxtest"), "x");
    recentFiles.addToRecentFiles(older);
    recentFiles.addToRecentFiles(newer);
    QSignalSpy requests(&recentFiles, &GRecentFileProvider::loadFile);

    QFile::remove(newer);
    recentFiles.updateRecentFileActions({});
    // Positions count the visible entries, not the stored ones: older is stored second but shown
    // as 1.
    EXPECT_EQ(shown(providerActions(recentFiles)), QList<ShownAction>{entry(1, older)});
    // lastFileName() still gives the newest recorded path although its file is gone, whereas
    // openLastFile() passes over it to the newest one that exists.
    EXPECT_EQ(recentFiles.lastFileName(), newer);
    recentFiles.openLastFile();
    ASSERT_EQ(requests.size(), 1);
    // takeFirst() also empties the spy, so the isEmpty() check further down proves that no new
    // request was made.
    EXPECT_EQ(requests.takeFirst().at(0).toString(), older);

    QFile::remove(older);
    recentFiles.updateRecentFileActions({});
    EXPECT_TRUE(shown(providerActions(recentFiles)).isEmpty());
    recentFiles.openLastFile();
    EXPECT_TRUE(requests.isEmpty());

    writeDocument(QStringLiteral("newer.vxtest"), "back");
    recentFiles.updateRecentFileActions({});
    // The path was not recorded again, so it can only come back from the stored list.
    EXPECT_EQ(shown(providerActions(recentFiles)), QList<ShownAction>{entry(1, newer)});
}

TEST_F(RecentFiles, SameNamesInTwoFoldersAndBackslashes)
{
    QDir(folder.path()).mkpath(QStringLiteral("a"));
    QDir(folder.path()).mkpath(QStringLiteral("b"));
    const QString first = writeDocument(QStringLiteral("a/scene.vxtest"), "x");
    const QString second = writeDocument(QStringLiteral("b/scene.vxtest"), "x");
    recentFiles.addToRecentFiles(first);
    QString backslashed = second;
    backslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    recentFiles.addToRecentFiles(backslashed);

    // The backslashed path is stored with forward slashes, equal to the path as first written.
    EXPECT_EQ(GSettings().recentFiles(), (QStringList{second, first}));
    const QList<ShownAction> actions = shown(providerActions(recentFiles));
    ASSERT_EQ(actions.size(), 2);
    // mid(3) drops the "&1 " or "&2 " prefix and leaves the file name. Both names are the same, so
    // only the tool tip tells the entries apart.
    EXPECT_EQ(actions[0].text.mid(3), actions[1].text.mid(3));
    EXPECT_NE(actions[0].toolTip, actions[1].toolTip);
}

// Regression: the list told its entries apart by their text, so one file recorded through a link to its
// folder and through the folder itself showed twice. One file is one entry, under the name it was recorded
// by last; two files of one name stay two.
TEST_F(RecentFiles, OneFileIsOneEntryWhateverNameRecordedIt)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("real")));
    const QString real = writeDocument(QStringLiteral("real/scene.vxtest"), "x");
    const QString other = writeDocument(QStringLiteral("scene.vxtest"), "x");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(real, path(QStringLiteral("file link.vxtest"))));
    // QFile::link() makes symbolic links, so the hard link needs the POSIX call. A hard link has
    // no target to resolve: comparing resolved paths would not show that it is the same file.
    ASSERT_EQ(
        ::link(QFile::encodeName(real).constData(), QFile::encodeName(path(QStringLiteral("hard.vxtest"))).constData()),
        0);
    const struct
    {
        const char* what;
        QString name;
    } cases[] = {
        {"through a link to its folder", path(QStringLiteral("link/scene.vxtest"))},
        {"through a link to the file", path(QStringLiteral("file link.vxtest"))},
        {"through a hard link", path(QStringLiteral("hard.vxtest"))},
        {"through a step back out of a linked folder", path(QStringLiteral("link/../real/scene.vxtest"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool linkFirst : {false, true}) {
            // Each round starts from an empty stored list, or entries of the previous round would
            // remain in it.
            GSettings().remove(QStringLiteral("recentFileList"));
            const QString first = linkFirst ? c.name : real;
            const QString last = linkFirst ? real : c.name;
            recentFiles.addToRecentFiles(first);
            // Recorded in between, so that the last name has to move up: the list goes from first,
            // to other and first, to last and other. It shares its file name with real, yet must
            // stay an entry of its own.
            recentFiles.addToRecentFiles(other);
            recentFiles.addToRecentFiles(last);
            EXPECT_EQ(GSettings().recentFiles(), (QStringList{last, other}));
            EXPECT_EQ(shown(providerActions(recentFiles)), (QList<ShownAction>{entry(1, last), entry(2, other)}));
        }
    }
}

TEST_F(RecentFiles, EveryWindowShowsTheSameActionsAndChoosingOneOpensTheFile)
{
    // As the application does: a chosen entry goes to the file-open routing.
    QObject::connect(&recentFiles, &GRecentFileProvider::loadFile, theMainWindowRegistry(),
                     &GMainWindowRegistry::openFile);
    TestDocumentWindow* writer = newWindow();
    TestDocumentWindow* reader = newWindow();
    reader->edit(QStringLiteral("busy")); // in use: the file must get a window of its own
    QMenu* readerMenu = recentMenu(reader);
    ASSERT_NE(readerMenu, nullptr);
    EXPECT_TRUE(shown(readerMenu->actions()).isEmpty());

    writer->edit(QStringLiteral("written"));
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(path(QStringLiteral("shared"))));
    vxtest::saveAndWait(writer, writer->saveAsAction());
    const QString saved = path(QStringLiteral("shared.vxtest"));

    // The other window's menu shows the new entry without being rebuilt; so does a new window's.
    EXPECT_EQ(shown(readerMenu->actions()), QList<ShownAction>{entry(1, saved)});
    TestDocumentWindow* latecomer = newWindow();
    EXPECT_EQ(shown(recentMenu(latecomer)->actions()), QList<ShownAction>{entry(1, saved)});

    // With the writer gone, no window shows the saved file, so the two windows counted below are
    // the reader and the one opened for the file.
    delete writer;
    delete latecomer;
    readerMenu->actions().at(0)->trigger();

    const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
    ASSERT_EQ(windows.size(), 2);
    // The newly opened window is expected at the end of the registry's list, after the reader.
    auto* opened = qobject_cast<TestDocumentWindow*>(windows.last());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->fileName(), saved);
    EXPECT_EQ(opened->text(), QStringLiteral("written"));
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(reader->text(), QStringLiteral("busy"));
}
