/*
 * Builds the texts of the error family as lists of lines, with notes added only when the text is
 * read. FileError puts the file name, and the line if known, before a message or before the first
 * line of another error. FileErrorList builds its text from its members at each call, so errors
 * appended later are included.
 */
#include "qel_tools/core/Error.h"

#include "qel_tools/core/TerminalText.h"

namespace vx {

Error::Error(const QString& message)
    : mLines{message}
{
}

Error::Error(const QStringList& lines)
    : mLines(lines)
{
}

Error::~Error() = default;

QString Error::toString() const
{
    return Error::lines().join(QLatin1Char('\n'));
}

QStringList Error::lines() const
{
    return withNotes(mLines);
}

QStringList Error::withNotes(const QStringList& lines) const
{
    return lines + mNotes;
}

const QString OutOfMemoryError::mOutOfMemory = QStringLiteral("Out of memory");

OutOfMemoryError::OutOfMemoryError()
    : Error(mOutOfMemory)
{
}

namespace {

// Fields are joined literally: a "%" sequence in a file name or message must never be substituted.
QString fileErrorText(const QString& message, const QString& fileName, int lineNumber)
{
    const QString shown = TerminalText::shownName(fileName);
    if (lineNumber >= 1)
        return shown + QLatin1Char(':') + QString::number(lineNumber) + QStringLiteral(": ") + message;
    return shown + QStringLiteral(": ") + message;
}

// The lines of `error` with the file (and line) before the first.
QStringList fileErrorLines(const Error& error, const QString& fileName, int lineNumber)
{
    QStringList lines = error.lines();
    // A FileErrorList without errors or notes has no lines; the blank one gives first() something
    // to prefix.
    if (lines.isEmpty())
        lines.append(QString());
    lines.first() = fileErrorText(lines.first(), fileName, lineNumber);
    return lines;
}

QString errorTypeName(const Error& error)
{
    // A kind not tested here, or a plain Error, falls through to "Error".
    if (dynamic_cast<const OutOfMemoryError*>(&error))
        return QStringLiteral("OutOfMemoryError");
    if (dynamic_cast<const ErrorTypeConflict*>(&error))
        return QStringLiteral("ErrorTypeConflict");
    if (dynamic_cast<const ErrorDoesNotExist*>(&error))
        return QStringLiteral("ErrorDoesNotExist");
    if (dynamic_cast<const ErrorAlreadyExists*>(&error))
        return QStringLiteral("ErrorAlreadyExists");
    if (dynamic_cast<const FileError*>(&error))
        return QStringLiteral("FileError");
    if (dynamic_cast<const FileErrorList*>(&error))
        return QStringLiteral("FileErrorList");
    return QStringLiteral("Error");
}

} // namespace

// The bare message is kept beside the prefixed text, and the error type stays empty.
FileError::FileError(const QString& errorMessage, const QString& fileName, int lineNumber, qint64 byteOffset)
    : Error(fileErrorText(errorMessage, fileName, lineNumber))
    , mErrorMessage(errorMessage)
    , mFileName(fileName)
    , mLineNumber(lineNumber)
    , mByteOffset(byteOffset)
{
}

// The notes of error become ordinary lines here, so notes() starts empty. Its byte offset is not
// taken over, even from another FileError, whose own file prefix stays in the text behind the new
// one.
FileError::FileError(const Error& error, const QString& fileName, int lineNumber)
    : Error(fileErrorLines(error, fileName, lineNumber))
    , mErrorType(errorTypeName(error))
    , mErrorMessage(error.toString())
    , mFileName(fileName)
    , mLineNumber(lineNumber)
{
}

FileErrorList::FileErrorList(const QList<FileError>& errors)
    : Error(QStringLiteral("errors in multiple files occured"))
    , mErrors(errors)
{
}

void FileErrorList::append(const QList<FileError>& errors)
{
    mErrors.append(errors);
}

QString FileErrorList::toString() const
{
    return lines().join(QLatin1Char('\n'));
}

QStringList FileErrorList::lines() const
{
    QStringList lines;
    for (const FileError& error : mErrors)
        lines += error.lines();
    // Each member's notes follow its own lines; the notes of the list itself come last.
    return withNotes(lines);
}

} // namespace vx
