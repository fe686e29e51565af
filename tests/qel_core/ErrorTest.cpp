/*
 * Pins down the texts and type names that the error classes report. A FileError puts the file and
 * line before a message, which is given as text or taken from another error, and a FileErrorList
 * joins several of them. The last tests read errors through the base class, as a catch block does.
 */
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

struct FileErrorCase
{
    const char* fileName;
    int line;
    const char* expected;
};

class FileErrorText : public ::testing::TestWithParam<FileErrorCase>
{
};

TEST_P(FileErrorText, FormatsFileLineAndMessage)
{
    const FileErrorCase& c = GetParam();
    FileError error(QStringLiteral("m"), QString::fromUtf8(c.fileName), c.line);
    EXPECT_EQ(error.toString(), QString::fromUtf8(c.expected));
    EXPECT_EQ(error.errorMessage(), QStringLiteral("m"));
    EXPECT_EQ(error.lineNumber(), c.line);
    // The type is filled in only when another error is wrapped; this one was made from plain text.
    EXPECT_TRUE(error.errorType().isEmpty());
}

// The line number appears only when above zero: 12 gives "a.fbx:12: m", while 0 and -1 give just
// "a.png: m". The name "x%2y%1" must come through unchanged, which filling in the parts with one
// QString::arg call after another would break.
INSTANTIATE_TEST_SUITE_P(Lines, FileErrorText,
                         ::testing::Values(FileErrorCase{"a.fbx", 12, "a.fbx:12: m"},
                                           FileErrorCase{"a.fbx", 1, "a.fbx:1: m"},
                                           FileErrorCase{"a.png", 0, "a.png: m"},
                                           FileErrorCase{"a.png", -1, "a.png: m"}, FileErrorCase{"", -1, ": m"},
                                           FileErrorCase{"x%2y%1", 3, "x%2y%1:3: m"}));

TEST(FileError, WrapsOtherErrorsAndNamesTheirType)
{
    FileError wrapped(ErrorDoesNotExist(QStringLiteral("x")), QStringLiteral("f"), 3);
    EXPECT_EQ(wrapped.toString(), QStringLiteral("f:3: x"));
    // The type is the bare class name, without its namespace.
    EXPECT_EQ(wrapped.errorType(), QStringLiteral("ErrorDoesNotExist"));
    EXPECT_EQ(wrapped.errorMessage(), QStringLiteral("x"));

    EXPECT_EQ(FileError(Error(QStringLiteral("x")), QStringLiteral("f"), 3).errorType(), QStringLiteral("Error"));
    EXPECT_EQ(FileError(OutOfMemoryError(), QStringLiteral("f"), 0).errorType(), QStringLiteral("OutOfMemoryError"));

    FileError inner(QStringLiteral("m"), QStringLiteral("a"), -1);
    FileError nested(inner, QStringLiteral("b"), -1);
    // The outer error takes the inner one's whole text, "a: m", as its message and puts its own
    // file name before it.
    EXPECT_EQ(nested.toString(), QStringLiteral("b: a: m"));
    EXPECT_EQ(nested.errorType(), QStringLiteral("FileError"));
}

TEST(FileErrorList, JoinsTextsOneALine)
{
    FileErrorList list({FileError(QStringLiteral("x"), QStringLiteral("a"), -1),
                        FileError(QStringLiteral("y"), QStringLiteral("b"), 2)});
    EXPECT_EQ(list.toString(), QStringLiteral("a: x\nb:2: y"));
    // Its Error part keeps the family's fixed text; caught as an Error it shows and prints the list.
    EXPECT_EQ(list.Error::toString(), QStringLiteral("errors in multiple files occured"));
    EXPECT_EQ(list.Error::lines(), QStringList{QStringLiteral("errors in multiple files occured")});
    // The qualified calls above bypass virtual dispatch; calls through this reference use it and
    // reach the list's own versions.
    const Error& caught = list;
    EXPECT_EQ(caught.toString(), QStringLiteral("a: x\nb:2: y"));
    EXPECT_EQ(caught.lines(), (QStringList{QStringLiteral("a: x"), QStringLiteral("b:2: y")}));
    list.append({FileError(QStringLiteral("z"), QStringLiteral("c"), 0)});
    EXPECT_EQ(list.toString(), QStringLiteral("a: x\nb:2: y\nc: z"));
    EXPECT_EQ(list.errorList().size(), 3);

    EXPECT_TRUE(FileErrorList({}).toString().isEmpty());
    EXPECT_EQ(FileError(FileErrorList({}), QStringLiteral("f"), -1).errorType(), QStringLiteral("FileErrorList"));
}

TEST(Error, FixedTextsAndGenericWhat)
{
    EXPECT_EQ(OutOfMemoryError().toString(), QStringLiteral("Out of memory"));
    EXPECT_EQ(OutOfMemoryError().toString(), OutOfMemoryError().toString());
    // what() is the same whatever the message, so code that reports an error has to use
    // toString().
    EXPECT_STREQ(Error(QStringLiteral("a")).what(), Error(QStringLiteral("b")).what());
    // Catching by reference keeps the derived object whole, and its message is readable through
    // the base class.
    try {
        throw ErrorAlreadyExists(QStringLiteral("taken"));
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("taken"));
    }
}

} // namespace
