/*
 * Checks that GDebug gathers streamed operands into one record and writes it when the last copy
 * ends, provided the global mask and the facility's mask let it through. A LogCapture in each test
 * collects what was written: texts() gives the messages alone, lines() the whole lines with their
 * header. A GDebug made as a temporary ends with its statement, so its record can be checked on
 * the next line. A table of values pins the text of the streamed types, and the last two tests
 * send Qt's messages through redirectQDebug(). The global mask and Qt's message handler belong to
 * the whole process, so the tests that change them put them back.
 */
#include "LogCapture.h"

#include "qel_tools/core/GDebug.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include <functional>
#include <optional>

using namespace vx;

namespace {

// Restores the global mask a test changes.
class GlobalMaskGuard
{
public:
    // The mask is read here, so the guard has to be built before the test sets its own.
    GlobalMaskGuard()
        : mSaved(GDebug::mGlobalLogLevel)
    {
    }
    ~GlobalMaskGuard() { GDebug::mGlobalLogLevel = mSaved; }

private:
    int mSaved;
};

TEST(GDebug, LevelOutsideGlobalMaskWritesNothingAndSkipsFacilityCheck)
{
    GlobalMaskGuard guard;
    LogCapture capture;
    theLogServer()->setGlobalLogLevel(WARN | CRIT);
    int evaluated = 0;
    GDebug(DEBG, "GDebugTest/disabled") << "x" << ++evaluated;
    GDebug(WARN, "GDebugTest/enabled") << "y";
    EXPECT_EQ(evaluated, 1); // operands run, only the writing is skipped
    // The server remembers a facility once it is asked about it, so a missing name shows that the
    // global mask was tested first. This works only while no other code logs under the same name.
    EXPECT_FALSE(theLogServer()->knownFacilities().contains(QStringLiteral("GDebugTest/disabled")));
    EXPECT_TRUE(theLogServer()->knownFacilities().contains(QStringLiteral("GDebugTest/enabled")));
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("y ")});
}

TEST(GDebug, FacilityMaskDisablesRecord)
{
    LogCapture capture;
    // Levels are bits of a mask, and a child without a mask of its own takes its parent's: WARN is
    // not in CRIT, so the first record is dropped and the second kept. The mask is not taken back
    // here, so the facility should stay unused by other tests.
    theLogServer()->setLogLevelForFacility("GDT/quiet", CRIT);
    GDebug record(WARN, "GDT/quiet/child");
    EXPECT_FALSE(record.isEnabled());
    record << "dropped";
    GDebug(CRIT, "GDT/quiet/child") << "kept";
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("kept ")});
}

TEST(GDebug, CopiesWriteTheRecordOnceWhenTheLastEnds)
{
    LogCapture capture;
    {
        // The optional lets the test end this copy at a chosen point, with reset(), while others
        // live on.
        std::optional<GDebug> first(std::in_place, DEBG, "GDebugTest");
        *first << "a";
        GDebug second(*first);
        second << "b";
        GDebug third(DEBG, "GDebugTest");
        third << "other";
        // Assignment lets go of the record third held alone, which is written at once, and makes
        // third another holder of the one begun by first.
        third = second; // the other record ends here
        EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("other ")});
        first.reset();
        // After first is gone, second and third still hold the record, so it can grow and nothing
        // more is written until the block ends. Then "a" from first and "b" and "c" from second
        // come out as one record.
        second << "c";
        EXPECT_EQ(capture.lines().size(), 1);
    }
    EXPECT_EQ(capture.texts(), (QStringList{QStringLiteral("other "), QStringLiteral("a b c ")}));
}

struct ValueCase
{
    const char* name;
    std::function<void(GDebug)> write;
    const char* expected;
};

// GoogleTest finds this by argument lookup and shows the case's name instead of the raw bytes of
// the struct.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordText : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(RecordText, IsWrittenAsExpected)
{
    LogCapture capture;
    // The record is passed by value and no copy outlives this statement, so it is written before
    // the check.
    GetParam().write(GDebug(DEBG, "GDebugTest"));
    EXPECT_EQ(capture.texts(), QStringList{QString::fromUtf8(GetParam().expected)});
}

QVariantMap sampleMap()
{
    // The keys are given as b, a on purpose: QMap sorts them, so the expected text starts with a.
    return {{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}};
}

// A QRect built from corners includes both, so 0 to 9 is 10 wide and 0 to 4 is 5 high. From
// INT_MIN to INT_MAX the width is 4294967296, which a 32-bit int cannot hold, so it has to be
// worked out in a wider type. The last argument turns case names into test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Values, RecordText,
    ::testing::Values(
        ValueCase{"TextAndNumber", [](GDebug d) { d << "abc" << 5; }, "abc 5 "},
        ValueCase{"NullText", [](GDebug d) { d << static_cast<const char*>(nullptr) << 1; }, " 1 "},
        ValueCase{"QString", [](GDebug d) { d << QStringLiteral("hé"); }, "\"hé\" "},
        ValueCase{"NoSpace",
                  [](GDebug d) {
                      // nospace() stays in force for the operands after it, giving "a12.5";
                      // space() ends that and sets the gap before "b".
                      d.nospace() << "a" << 1 << 2.5;
                      d.space() << "b";
                  },
                  "a12.5 b "},
        ValueCase{"WideNumbers", [](GDebug d) { d << 1234567890123LL << 0.1 << 1e20 << true; },
                  "1234567890123 0.1 1e+20 true "},
        ValueCase{"QSize", [](GDebug d) { d << QSize(10, 20); }, "QSize(10, 20) "},
        ValueCase{"QSizeF", [](GDebug d) { d << QSizeF(1.5, 1.0 / 3); }, "QSizeF(1.5, 0.333333) "},
        ValueCase{"QPointThenText", [](GDebug d) { d << QPoint(1, -2) << "x"; }, "QPoint(1, -2) x "},
        ValueCase{"QRectWidthFromRight", [](GDebug d) { d << QRect(QPoint(0, 0), QPoint(9, 4)); },
                  "QRect(0, 0, 10, 5) "},
        ValueCase{"QRectFullRange", [](GDebug d) { d << QRect(QPoint(INT_MIN, 0), QPoint(INT_MAX, 0)); },
                  "QRect(-2147483648, 0, 4294967296, 1) "},
        ValueCase{"QRectF", [](GDebug d) { d << QRectF(0.5, 1, 2, 3); }, "QRectF(0.5, 1, 2, 3) "},
        ValueCase{"QLineNestsPoints", [](GDebug d) { d << QLine(1, 2, 3, 4); },
                  "QLine(QPoint(1, 2)  -  QPoint(3, 4) )  "},
        ValueCase{"QDate", [](GDebug d) { d << QDate(2024, 3, 7); }, "QDate(\"2024-03-07\") "},
        ValueCase{"QTime", [](GDebug d) { d << QTime(23, 5, 9); }, "QTime(\"23:05:09\") "},
        ValueCase{"QDateTime", [](GDebug d) { d << QDateTime(QDate(2024, 3, 7), QTime(1, 2, 3)); },
                  "QDateTime(\"2024-03-07 01:02:03\") "},
        ValueCase{"QUrl", [](GDebug d) { d << QUrl(QStringLiteral("https://example.com/a?b=c")); },
                  "QUrl(\"https://example.com/a?b=c\") "},
        ValueCase{"KnownEvent",
                  [](GDebug d) {
                      // The event is gone before the record is written, so its name has to become
                      // text while it is streamed.
                      QEvent e(QEvent::MouseMove);
                      d << &e;
                  },
                  "QEvent(\"MouseMove\") "},
        ValueCase{"LastKnownEvent",
                  [](GDebug d) {
                      QEvent e(QEvent::Type(214));
                      d << &e;
                  },
                  "QEvent(\"ApplicationStateChange\") "},
        ValueCase{"UnknownEvent",
                  [](GDebug d) {
                      // 16 lies below 214, which has a name, so the lookup must cope with gaps
                      // inside its range.
                      QEvent e(QEvent::Type(16));
                      d << &e;
                  },
                  "QEvent(\"UNKNOWN\") "},
        ValueCase{"VariantInt", [](GDebug d) { d << QVariant(7); }, "QVariant(int, 7) "},
        ValueCase{"VariantInvalid", [](GDebug d) { d << QVariant(); }, "QVariant(, unknown) "},
        ValueCase{"VariantBool", [](GDebug d) { d << QVariant(false); }, "QVariant(bool, false) "},
        ValueCase{"VariantDouble", [](GDebug d) { d << QVariant(2.25); }, "QVariant(double, 2.25) "},
        ValueCase{"VariantChar", [](GDebug d) { d << QVariant::fromValue('z'); }, "QVariant(char, 'z') "},
        ValueCase{"VariantBytes", [](GDebug d) { d << QVariant(QByteArray("b\xc3\xa9")); },
                  "QVariant(QByteArray, \"bé\") "},
        ValueCase{"VariantString", [](GDebug d) { d << QVariant(QStringLiteral("s")); }, "QVariant(QString, \"s\") "},
        ValueCase{"VariantOtherType", [](GDebug d) { d << QVariant(QChar(u'q')); }, "QVariant(QChar, \"q\") "},
        ValueCase{"VariantSize", [](GDebug d) { d << QVariant(QSize(1, 2)); }, "QVariant(QSize, QSize(1, 2) ) "},
        ValueCase{"VariantEmptyStringList", [](GDebug d) { d << QVariant(QStringList()); },
                  "QVariant(QStringList, QList() ) "},
        ValueCase{"StringList",
                  [](GDebug d) {
                      debugPrintListElements(d, "QList", QStringList{QStringLiteral("a"), QStringLiteral("b")});
                  },
                  "QList(\"a\", \"b\") "},
        ValueCase{"VariantList",
                  [](GDebug d) {
                      // Nested values bring their own closing spaces, which the expected text pins
                      // along with the separators.
                      d << QVariant(QVariantList{1, QStringLiteral("s")});
                  },
                  "QVariant(QVariantList, QList(QVariant(int, 1) ,  QVariant(QString, \"s\") )  ) "},
        ValueCase{"Map", [](GDebug d) { d << sampleMap(); },
                  "QMap((\"a\", QVariant(QString, \"x\") ) ( \"b\" ,  QVariant(int, 2) ) )  "},
        ValueCase{"HashOneEntry",
                  [](GDebug d) {
                      // One entry only, since QHash promises no order and a longer text could vary
                      // between runs.
                      d << QVariantHash{{QStringLiteral("k"), 1}};
                  },
                  "QHash(\"k\"=QVariant(int, 1) )  "}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(GDebug, QtMessagesBecomeRecords)
{
    LogCapture capture;
    // Without a source file the category serves as facility; the critical message below has both,
    // and there the file wins.
    const QMessageLogContext noFile(nullptr, 0, nullptr, "vx.category");
    GDebug::redirectQDebug(QtWarningMsg, noFile, QStringLiteral("careful"));
    GDebug::redirectQDebug(QtInfoMsg, noFile, QStringLiteral("info"));
    GDebug::redirectQDebug(QtCriticalMsg, QMessageLogContext("Widget.cpp", 12, "f()", "cat"), QStringLiteral("bad"));
    const QStringList got = capture.lines();
    ASSERT_EQ(got.size(), 3);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("WARN | "))) << qPrintable(got[0]);
    // The facility is right-aligned to 20 characters: vx.category has 11, so 9 spaces stand before
    // it.
    EXPECT_TRUE(got[0].endsWith(QStringLiteral("         vx.category | careful "))) << qPrintable(got[0]);
    EXPECT_TRUE(got[1].startsWith(QStringLiteral("DEBG | ")));
    EXPECT_TRUE(got[2].startsWith(QStringLiteral("CRIT | ")));
    EXPECT_TRUE(got[2].endsWith(QStringLiteral("Widget.cpp | bad ")));
}

TEST(GDebug, InstalledHandlerRoutesQtWarnings)
{
    LogCapture capture;
    const QtMessageHandler previous = qInstallMessageHandler(GDebug::redirectQDebug);
    qWarning("routed %d", 42);
    qInstallMessageHandler(previous);
    const QStringList got = capture.lines();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("WARN | ")));
    // The facility is left open, as Qt may leave the source file out of the context, depending on
    // how the code is built.
    EXPECT_TRUE(got[0].endsWith(QStringLiteral(" | routed 42 ")));
}

} // namespace
