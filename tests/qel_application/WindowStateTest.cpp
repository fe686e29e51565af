/*
 * Checks what a window writes to the settings store and what another window gets back from it.
 * Typically one window is shown, changed and saved, then a second one with the same or another
 * file name restores, and the two are compared. State lies under "windowSettings": in a subgroup
 * derived from the file path, in a subgroup named by the caller, or directly in it for an untitled
 * window.
 */
#include "ApplicationTest.h"

#include "qel_tools/core/GSettings.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTest>

using namespace vx;

namespace {

using WindowState = ApplicationTest;

// An empty group stays at "windowSettings" itself. childKeys() leaves out subgroups, so the keys
// of documents do not show up in that list.
QStringList keysOfGroup(const QString& group)
{
    QSettings settings; // read the store directly, as a second look at what was written
    settings.beginGroup(QStringLiteral("windowSettings"));
    if (!group.isEmpty())
        settings.beginGroup(group);
    return settings.childKeys();
}

// Sets the name without calling loadFile, so a test can use made-up paths when it needs just the
// group they lead to.
TestDocumentWindow* windowFor(const QString& fileName)
{
    auto* window = new TestDocumentWindow;
    window->setCurrentFileName(fileName);
    return window;
}

} // namespace

TEST_F(WindowState, IsStoredPerDocumentAndRestored)
{
    const QString document = writeDocument(QStringLiteral("my-scene.vxtest"), "x");
    TestDocumentWindow* first = windowFor(document);
    first->show();
    first->setGeometry(40, 50, 520, 410);
    // The splitter's handle takes part of this room, so the sizes applied can differ from these
    // numbers. The check further down therefore compares with what the first window reports.
    first->namedSplitter()->setSizes({120, 400});
    first->unnamedSplitter()->setSizes({300, 110});
    first->zoom = 175;
    first->saveWindowState(QString());

    static const QRegularExpression notAlphanumeric(QStringLiteral("[^a-zA-Z0-9]"));
    // The path without its other characters is the group's name: "/docs/my-scene.vxtest" gives
    // "docsmyscenevxtest".
    QString group = document;
    group.remove(notAlphanumeric);
    QStringList keys = keysOfGroup(group);
    keys.sort();
    // The unnamed splitter is not kept.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("documentSplitter"), QStringLiteral("geometry"),
                                 QStringLiteral("windowState"), QStringLiteral("zoom")}));

    TestDocumentWindow* second = windowFor(document);
    second->unnamedSplitter()->setSizes({50, 360});
    second->restoreWindowState(QString());
    // Restoring must leave showing the window to the caller.
    EXPECT_FALSE(second->isVisible());
    second->show();
    EXPECT_EQ(second->size(), QSize(520, 410));
    EXPECT_EQ(second->namedSplitter()->sizes(), first->namedSplitter()->sizes());
    // The unnamed splitter keeps its own proportions (the first window's were the other way round).
    const QList<int> unnamed = second->unnamedSplitter()->sizes();
    EXPECT_LT(unnamed.at(0), unnamed.at(1));
    EXPECT_EQ(second->zoom, 175);

    // An untitled window keeps its own state, directly in the window group, and does not get the
    // document's.
    auto* untitled = new TestDocumentWindow;
    untitled->restoreWindowState(QString());
    // 100 is the default; 175 here would mean the document's state had leaked into the untitled
    // window.
    EXPECT_EQ(untitled->zoom, 100);
    EXPECT_EQ(untitled->size(), QSize(640, 480));
}

TEST_F(WindowState, GroupNamesKeepOnlyAsciiLettersAndDigits)
{
    const struct
    {
        const char* first;
        const char* second;
        // Whether the second window is to find the state saved by the first. "my-scene" and
        // "myscene" both reduce to "docsmyscenevxtest", while "a" and "b" give "docsavxtest" and
        // "docsbvxtest".
        bool shared;
    } cases[] = {
        {"/docs/my-scene.vxtest", "/docs/myscene.vxtest", true},
        {"/docs/a.vxtest", "/docs/b.vxtest", false},
        {"/é/ü.€", "", true}, // no ASCII letter or digit: the group of untitled windows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Each case starts from an empty store, so a 250 read back can come only from the save in
        // the same case.
        GSettings().remove(QStringLiteral("windowSettings"));
        TestDocumentWindow* first = windowFor(QString::fromUtf8(c.first));
        first->show();
        first->zoom = 250;
        first->saveWindowState(QString());
        TestDocumentWindow* second = windowFor(QString::fromUtf8(c.second));
        second->restoreWindowState(QString());
        EXPECT_EQ(second->zoom == 250, c.shared);
        delete first;
        delete second;
    }
}

TEST_F(WindowState, AHiddenWindowWritesNothingAndANamedStateIsSeparate)
{
    auto* window = new TestDocumentWindow;
    window->zoom = 300;
    // The window has not been shown yet, so this save must leave the store untouched.
    window->saveWindowState(QString());
    EXPECT_TRUE(keysOfGroup(QString()).isEmpty());

    window->show();
    // The name given takes the place of the file's group; without it this untitled window's keys
    // would land directly in "windowSettings".
    window->saveWindowState(QStringLiteral("Inspector"));
    EXPECT_TRUE(keysOfGroup(QString()).isEmpty());
    EXPECT_TRUE(keysOfGroup(QStringLiteral("Inspector")).contains(QStringLiteral("zoom")));
}

TEST_F(WindowState, TheWindowIsSizedToFitTheScreen)
{
    auto* window = newWindow();
    const QRect available = window->screen()->availableGeometry();
    const struct
    {
        QSize asked;
        // Width and height are limited separately, each to the available length less 20. With 1920
        // x 1040 available, 5000 x 100 becomes 1900 x 100.
        QSize expected;
    } cases[] = {
        {{5000, 5000}, {available.width() - 20, available.height() - 20}},
        {{301, 200}, {301, 200}},
        {{5000, 100}, {available.width() - 20, 100}},
    };
    // The odd width of 301 exercises the rounding: in 1920 it leaves 1619, so margins of 809 and
    // 810, which is why a difference of 1 is accepted.
    for (const auto& c : cases) {
        window->resizeHonoringScreenDimensions(c.asked.width(), c.asked.height());
        const QRect geometry = window->geometry();
        EXPECT_EQ(geometry.size(), c.expected);
        // Centred: equal margins, the odd pixel on the far side.
        EXPECT_LE(qAbs((geometry.left() - available.left()) - (available.right() - geometry.right())), 1);
        EXPECT_LE(qAbs((geometry.top() - available.top()) - (available.bottom() - geometry.bottom())), 1);
    }
}

TEST_F(WindowState, ARestoredWindowLargerThanTheScreenIsFittedIntoIt)
{
    // As when the state was saved on a larger monitor.
    const QString document = writeDocument(QStringLiteral("wide.vxtest"), "x");
    TestDocumentWindow* first = windowFor(document);
    first->show();
    const QRect available = first->screen()->availableGeometry();
    // Twice the available size and moved by 400 and 300, so neither the size nor the position can
    // be restored as stored.
    first->setGeometry(QRect(available.topLeft() + QPoint(400, 300), available.size() * 2));
    first->saveWindowState(QString());

    TestDocumentWindow* second = windowFor(document);
    second->restoreWindowState(QString());
    second->show();
    // The frame is checked and not just the contents, so the title bar and borders have to be on
    // the screen too.
    EXPECT_TRUE(available.contains(second->frameGeometry()));
    EXPECT_EQ(second->size(), available.size() - QSize(20, 20));
}
