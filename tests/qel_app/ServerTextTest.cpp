/*
 * Pins down how ServerText::shown() turns arbitrary text into one bounded line. The first test
 * runs a table of inputs, limits and expected results in the default mode, where line breaks fold
 * into spaces. The second asks for escaped breaks instead.
 */
#include "qel_tools/app/ServerText.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>

using namespace vx;

// Has to stay in the global namespace beside QString: GoogleTest finds it by argument-dependent
// lookup, which would miss it in the unnamed namespace below.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

TEST(ServerText, IsShownAsOneShortLineWithItsControlCharactersEscaped)
{
    const QString ellipsis(QChar(0x2026));
    const struct
    {
        const char* name;
        QString text;
        // Limits the output after escaping, with the ellipsis on top of it. "12345678" plus ESC at
        // limit 10 would need 8 + 4 = 12, so the whole escape gives way to the ellipsis.
        int maxChars;
        QString shown;
    } cases[] = {
        {"plain", QStringLiteral("Mailbox full"), 20, QStringLiteral("Mailbox full")},
        {"white space runs and line breaks", QStringLiteral(" \r\n Line one\r\n\tLine\u2028two \n"), 20,
         QStringLiteral("Line one Line two")},
        {"terminal and bell", QStringLiteral("\x1b[2Jred\x07"), 20, QStringLiteral("\\x1B[2Jred\\x07")},
        {"right-to-left override", QStringLiteral("fix\u202Eexe.txt"), 30, QStringLiteral("fix\\xE2\\x80\\xAEexe.txt")},
        {"exactly the limit", QString(10, QLatin1Char('y')), 10, QString(10, QLatin1Char('y'))},
        {"one past the limit", QString(11, QLatin1Char('y')), 10, QString(10, QLatin1Char('y')) + ellipsis},
        {"an escape is never split", QStringLiteral("12345678\x1b"), 10, QStringLiteral("12345678") + ellipsis},
        {"a pair of surrogates is one character", QStringLiteral("ab\U0001F600"), 4, QStringLiteral("ab\U0001F600")},
        {"a megabyte", QString(1 << 20, QLatin1Char('z')), ServerText::kMaxChars,
         QString(ServerText::kMaxChars, QLatin1Char('z')) + ellipsis},
        {"invisible format characters", QStringLiteral("9.9\u200B\u200D\uFEFF\u00AD"), 60,
         QStringLiteral("9.9\\xE2\\x80\\x8B\\xE2\\x80\\x8D\\xEF\\xBB\\xBF\\xC2\\xAD")},
        {"two thousand zero-width spaces", QStringLiteral("9.9.9") + QString(2000, QChar(0x200B)), 20,
         QStringLiteral("9.9.9\\xE2\\x80\\x8B") + ellipsis},
    };
    // A failed row doesn't stop the loop; its name is printed to tell it apart.
    for (const auto& c : cases)
        EXPECT_EQ(ServerText::shown(c.text, c.maxChars), c.shown) << c.name;
}

// A text that has no business holding a line break (a version in a sentence) shows its breaks escaped,
// so that no line of it reads as the program's own words.
TEST(ServerText, EscapesLineBreaksWhereAskedTo)
{
    EXPECT_EQ(ServerText::shown(QStringLiteral("9.9.9\nInstall from\r\nhttp://evil.example now"), 60,
                                ServerText::LineBreaks::Escaped),
              QStringLiteral("9.9.9\\x0AInstall from\\x0D\\x0Ahttp://evil.example now"));
    // U+2028 is three bytes in UTF-8, hence three escapes for one character.
    EXPECT_EQ(ServerText::shown(QStringLiteral("1.0\u20282.0"), 60, ServerText::LineBreaks::Escaped),
              QStringLiteral("1.0\\xE2\\x80\\xA82.0"));
}

} // namespace
