#include "qel_tools/core/TerminalText.h"
#include "HostileNames.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <string_view>

using namespace vx;
using namespace std::literals;

// Every character that acts on a terminal or reorders what it shows is written as the bytes of its
// UTF-8; what a name is made of otherwise, other scripts and emoji included, stays as it is.
TEST(TerminalText, ControlCharactersAreWrittenAsTheirBytes)
{
    const struct
    {
        std::u16string_view text;
        const char* shown;
    } cases[] = {
        {u"plain name.fbx"sv, "plain name.fbx"},
        {u"\x1b]0;title\a\x1b[2J"sv, "\\x1B]0;title\\x07\\x1B[2J"},
        {u"a.fbx\r\nFORGED: done.fbx"sv, "a.fbx\\x0D\\x0AFORGED: done.fbx"},
        {u"tab\there, nul \0 del \x7f"sv, "tab\\x09here, nul \\x00 del \\x7F"},
        {u"c1 \x85 \x9b"sv, "c1 \\xC2\\x85 \\xC2\\x9B"},
        {u"line\u2028para\u2029"sv, "line\\xE2\\x80\\xA8para\\xE2\\x80\\xA9"},
        {u"gpj.\u202Eexe \u2066x\u2069"sv, "gpj.\\xE2\\x80\\xAEexe \\xE2\\x81\\xA6x\\xE2\\x81\\xA9"},
        {u"m\\xFF\x1b"sv, "m\\xFF\\x1B"},
        {u"zw\u200B joiner\u200D bom\uFEFF shy\u00AD"sv,
         "zw\\xE2\\x80\\x8B joiner\\xE2\\x80\\x8D bom\\xEF\\xBB\\xBF shy\\xC2\\xAD"},
        {u"Ökologie 日本 \U0001F600 \u00a0"sv, "Ökologie 日本 \U0001F600 \u00a0"},
        // The noncharacters, two of which a window's text takes for the marks of a frame; their neighbours
        // and the replacement character are text.
        {u"Mod\uFDD0Line two \uFDD1 \uFDEF"sv, "Mod\\xEF\\xB7\\x90Line two \\xEF\\xB7\\x91 \\xEF\\xB7\\xAF"},
        {u"a\uFFFE \uFFFF \U0001FFFE \U0010FFFF"sv,
         "a\\xEF\\xBF\\xBE \\xEF\\xBF\\xBF \\xF0\\x9F\\xBF\\xBE \\xF4\\x8F\\xBF\\xBF"},
        {u"\uFDCF \uFDF0 \uFFFD \U0001FFFD"sv, "\uFDCF \uFDF0 \uFFFD \U0001FFFD"},
        // The object replacement character, which a window draws as nothing.
        {u"MAT-ob\uFFFCj-END"sv, "MAT-ob\\xEF\\xBF\\xBCj-END"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(TerminalText::line(text), QString::fromUtf8(c.shown)) << c.shown;
    }
    EXPECT_EQ(TerminalText::lines({QStringLiteral("one\ntwo"), QStringLiteral("three")}),
              QStringLiteral("one\\x0Atwo\nthree\n"));
}

// A path in a command the programs advise, pasted into a shell, is that one path: one word, nothing of it
// run, no raw control character on the terminal. The shell reads it back to the path's bytes.
TEST(TerminalText, ShellWordsReadBackAsThePath)
{
    const struct
    {
        std::u16string_view path;
        const char* word; // as printed; empty where only the reading back is checked
    } cases[] = {
        {u"/home/u/.local/share/key"sv, "/home/u/.local/share/key"},
        {u"/a b/key"sv, "'/a b/key'"},
        {u"/$(touch PASTED)/`touch PASTED`;touch PASTED/key"sv, "'/$(touch PASTED)/`touch PASTED`;touch PASTED/key'"},
        {u"/it's/key"sv, "'/it'\\''s/key'"},
        {u"-rf"sv, "./-rf"},
        {u""sv, "''"},
        {u"~/key*"sv, "'~/key*'"},
        {u"/d\x1b]0;T\a\r\nFORGED: done/$(touch PASTED)/it's\\"sv,
         "$'/d\\x1B]0;T\\x07\\x0D\\x0AFORGED: done/$(touch PASTED)/it\\'s\\\\'"},
        {u"/c1\x85/\u202Eexe/日本"sv, "$'/c1\\xC2\\x85/\\xE2\\x80\\xAEexe/日本'"},
        {u"/Mod\uFDD0Line two"sv, "$'/Mod\\xEF\\xB7\\x90Line two'"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path.data(), qsizetype(c.path.size()));
        const QString word = TerminalText::shellWord(path);
        EXPECT_EQ(word, QString::fromUtf8(c.word));
        EXPECT_EQ(TerminalText::line(word), word) << c.word;
        QProcess shell;
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
        ASSERT_TRUE(shell.waitForFinished(30000));
        const QString expected = path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
        EXPECT_EQ(shell.readAllStandardOutput(), expected.toUtf8()) << c.word;
    }
}

// A name that begins or ends with white space is shown quoted, wherever in the path it stands; any
// other path is shown as it is, white space inside a name too.
TEST(TerminalText, NamesWithWhiteSpaceAtAnEndAreShownQuoted)
{
    const struct
    {
        std::u16string_view path;
        const char* shown;
    } cases[] = {
        {u"/data/out"sv, "/data/out"},
        {u"/data/my out/x"sv, "/data/my out/x"},
        {u"/data/out "sv, "'/data/out '"},
        {u"/data/ out/x.fbx"sv, "'/data/ out/x.fbx'"},
        {u"out\u00a0"sv, "'out\u00a0'"},
        {u"\u3000"sv, "'\u3000'"},
        {u"-x "sv, "'-x '"},
        {u"/data/out\t"sv, "$'/data/out\\x09'"},
        {u"/it's /"sv, "'/it'\\''s /'"},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromUtf16(c.path.data(), qsizetype(c.path.size()));
        EXPECT_EQ(TerminalText::shownName(path), QString::fromUtf8(c.shown)) << c.shown;
    }
}

// Every name a stranger may bring is shown one way, on its own and inside a path: white space inside kept
// as it is (two spaces, a no-break space), a name with white space at an end quoted, every control and
// invisible format character escaped, nothing folded or cut.
TEST(TerminalText, HostileNamesAreShownOneWay)
{
    for (const vxtest::HostileName& hostile : vxtest::hostileNames()) {
        SCOPED_TRACE(hostile.what);
        if (!hostile.isUtf8())
            continue; // a name Qt cannot hold; the programs refuse it as such
        const QString path = QStringLiteral("/data/") + hostile.name() + QStringLiteral("/x.fbx");
        const QString shown = TerminalText::shownName(path);
        EXPECT_EQ(shown, hostile.shownPath(path));
        EXPECT_EQ(TerminalText::line(shown), shown);
        EXPECT_EQ(TerminalText::shownName(hostile.name()), hostile.shownPath(hostile.name()));
    }
}

// A name a file makes as long as it likes is cut, with an ellipsis, only past the length asked for, in
// the middle of its folders: the file's name, which tells two such paths apart, is kept.
TEST(TerminalText, ALongNameIsCutAmongItsFoldersOnlyPastItsLimit)
{
    const QString folders = QStringLiteral("/") + QString(300, QLatin1Char('a')) + QStringLiteral("\x1b");
    const QString path = folders + QStringLiteral("/scene two.vx3d");
    const QString shown = TerminalText::shownName(path);
    EXPECT_EQ(TerminalText::shownName(path, shown.size()), shown);
    const QString cut = TerminalText::shownName(path, 100);
    EXPECT_EQ(cut.size(), 100);
    EXPECT_EQ(cut.count(QChar(0x2026)), 1);
    const QStringList ends = cut.split(QChar(0x2026));
    EXPECT_TRUE(shown.startsWith(ends[0])) << cut.toStdString();
    EXPECT_EQ(ends[1], QStringLiteral("/scene two.vx3d"));
    // A name too long to keep whole keeps its start and its end, the extension.
    const QString longName = TerminalText::shownName(
        folders + QStringLiteral("/") + QString(200, QLatin1Char('n')) + QStringLiteral(".vx3d"), 100);
    EXPECT_EQ(longName.size(), 100);
    EXPECT_TRUE(longName.startsWith(QStringLiteral("/aaa"))) << longName.toStdString();
    EXPECT_TRUE(longName.endsWith(QStringLiteral("nnn.vx3d"))) << longName.toStdString();
    // Quoted as a whole where a name hides white space.
    const QString quoted = TerminalText::shownName(
        QStringLiteral("/") + QString(300, QLatin1Char('a')) + QStringLiteral(" /m.fbx"), 50);
    EXPECT_TRUE(quoted.startsWith(QStringLiteral("'/aaa"))
                && quoted.endsWith(QChar(0x2026) + QStringLiteral("/m.fbx'")))
        << quoted.toStdString();
    // A pair of surrogates is never cut in two.
    const QString emoji = QStringLiteral("ab") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("cd");
    EXPECT_EQ(TerminalText::shownName(emoji, 4), QStringLiteral("ab") + QChar(0x2026));
    const QString emojiName = QStringLiteral("/x/c") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("d");
    EXPECT_EQ(TerminalText::shownName(emojiName, 6), QStringLiteral("/x/") + QChar(0x2026) + QStringLiteral("d"));
}
