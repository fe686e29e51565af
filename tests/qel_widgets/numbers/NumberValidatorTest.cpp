#include "qel_tools/widgets/numbers/GDoubleValidator.h"
#include "qel_tools/widgets/numbers/GIntValidator.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vx;

namespace {

struct ValidatorCase
{
    const char* text;
    QValidator::State state;
};

constexpr auto A = QValidator::Acceptable;
constexpr auto I = QValidator::Intermediate;
constexpr auto N = QValidator::Invalid;

template <typename V>
void expectStates(const V& validator, std::initializer_list<ValidatorCase> cases, const char* name)
{
    // validate takes both arguments by reference and may rewrite the text, so each case gets its
    // own QString and a cursor position of 0.
    for (const ValidatorCase& c : cases) {
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        EXPECT_EQ(validator.validate(text, pos), c.state) << name << ": \"" << c.text << "\"";
    }
}

TEST(GIntValidator, StatesOfTypedTexts)
{
    GIntValidator plain(false, false);
    expectStates(plain, {{"", I}, {"12", A}, {"007", A}, {"1000", A}, {"1001", I}, {"-", N}, {"1a", N}, {" 1", N}},
                 "plain");
    EXPECT_EQ(plain.toInt(QStringLiteral("007")), 7);

    // A lone minus is judged by the current minimum: Intermediate once -10 is allowed, Invalid
    // again when the minimum returns to 0. Numbers outside the range stay Intermediate.
    plain.setRange(-10, 10);
    expectStates(plain, {{"-", I}, {"-5", A}, {"-11", I}, {"11", I}}, "negative");
    plain.setRange(0, 10);
    expectStates(plain, {{"-", N}, {"-5", N}}, "minus gone again");

    const GIntValidator percent(true, false);
    expectStates(percent, {{"50 %", A}, {"50%", A}, {"50 ", A}, {"%", I}, {"50  %", N}, {"50 %%", N}}, "percent");
    for (const char* text : {"50 %", "50%", "50 "})
        EXPECT_EQ(percent.toInt(QString::fromLatin1(text)), 50) << text;

    // The range applies to the rounded power, not to the number typed: 5000 exceeds 4096 but
    // rounds to it, so it is Acceptable.
    GIntValidator pot(false, true);
    pot.setRange(16, 4096);
    expectStates(pot, {{"5", I}, {"3000", A}, {"5000", A}, {"16", A}}, "powers of two");
    EXPECT_EQ(pot.toInt(QStringLiteral("5000")), 4096);
}

TEST(GIntValidator, PowerOfTwoRounding)
{
    // The nearest power wins and a tie goes up: 5 gives 4, while 6, midway between 4 and 8, gives
    // 8. Unreadable text and numbers too big for int give 0.
    const GIntValidator pot(false, true);
    const std::pair<const char*, int> cases[] = {
        {"0", 0},
        {"x", 0},
        {"1", 1},
        {"3", 4},
        {"5", 4},
        {"6", 8},
        {"12", 16},
        {"100", 128},
        {"-7", 1},
        {"2", 2},
        {"1024", 1024},
        {"99999999999", 0},
        // From 2^30 on the power above leaves int: computed in 64 bits and clamped to 2^30.
        {"1073741824", 1 << 30},
        {"1610612735", 1 << 30},
        {"1610612736", 1 << 30},
        {"2147483647", 1 << 30},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(pot.toInt(QString::fromLatin1(text)), expected) << text;
    // Percentage mode reads the number as written.
    EXPECT_EQ(GIntValidator(true, true).toInt(QStringLiteral("100 %")), 100);
}

TEST(GDoubleValidator, StatesOfTypedTextsAndTheCommaBecomesAPoint)
{
    const GDoubleValidator plain(false);
    expectStates(plain,
                 {{"1.5", A},
                  {"1.", I},
                  {".5", I},
                  {"-", I},
                  {"-1", I},
                  {"1.5.2", N},
                  {"1e5", N},
                  {"1000", A},
                  {"1000.5", I},
                  {"", I},
                  {"12a", N}},
                 "plain");
    // validate itself replaces the comma, so the caller's string has changed afterwards.
    QString typed = QStringLiteral("1,5");
    int pos = 0;
    EXPECT_EQ(plain.validate(typed, pos), A);
    EXPECT_EQ(typed, QStringLiteral("1.5"));

    GDoubleValidator percent(true);
    expectStates(percent, {{"12.5 %", A}, {"12.5%", A}, {"%", I}}, "percent");
    EXPECT_EQ(percent.toDouble(QStringLiteral("12.5 %")), 12.5);
    percent.setPercentageFormat(false);
    expectStates(percent, {{"12.5 %", N}}, "percent off");

    // Unlike the integer validator, this one keeps a lone minus Intermediate even when the range
    // is wholly positive.
    GDoubleValidator ranged(false);
    ranged.setRange(5.0, 6.0);
    expectStates(ranged, {{"-", I}, {"5.5", A}, {"7", I}, {"a", N}}, "ranged");
}

} // namespace
