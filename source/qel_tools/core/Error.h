#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

namespace vx {

// Base of every failure the program reports. The text is composed (and translated) by the thrower;
// catchers show toString(), or print lines() where each line is printed on its own (a terminal, a log).
// A failure of several lines is made from its list of lines: a line feed inside a message is taken for
// part of a name and printed escaped (TerminalText). what() is deliberately left as the standard
// library's generic text. Every kind keeps its text in this part; only FileErrorList shows another one,
// its list, through both toString() and lines(), while its own part keeps the family's fixed text.
class Error : public std::exception
{
public:
    explicit Error(const QString& message);
    explicit Error(const QStringList& lines);
    ~Error() override;

    // The stored lines and the notes, joined by line feeds. Reads this part's own lines, never an
    // override's, so that Error::toString() is the text this part holds.
    virtual QString toString() const;
    // The failure's own lines followed by the notes.
    virtual QStringList lines() const;

    // Lines told after the failure's own text, each on a line of its own: what was done or found before
    // the failure that the user should know all the same.
    void addNotes(const QStringList& notes) { mNotes += notes; }
    QStringList notes() const { return mNotes; }

protected:
    // The lines followed by the notes.
    QStringList withNotes(const QStringList& lines) const;
    // For a kind whose text follows what its catcher sets on it after the throw.
    void setLines(const QStringList& lines) { mLines = lines; }

private:
    QStringList mLines;
    QStringList mNotes;
};

class OutOfMemoryError : public Error
{
public:
    OutOfMemoryError();

    static const QString mOutOfMemory;
};

// A failure that belongs to one file: its name, the cause and, where known, the line or the byte offset
// of the fault, so that a window can point at the place and not only show the text. The text names the
// file as TerminalText::shownName shows every name: escaped, and quoted where a name in it begins or
// ends with white space.
class FileError : public Error
{
public:
    FileError(const QString& errorMessage, const QString& fileName, int lineNumber, qint64 byteOffset = -1);
    FileError(const Error& error, const QString& fileName, int lineNumber);

    QString fileName() const { return mFileName; }
    int lineNumber() const { return mLineNumber; }
    // Byte offset of the fault in the file, or -1.
    qint64 byteOffset() const { return mByteOffset; }
    QString errorType() const { return mErrorType; }
    QString errorMessage() const { return mErrorMessage; }

private:
    QString mErrorType;
    QString mErrorMessage;
    QString mFileName;
    int mLineNumber = -1;
    qint64 mByteOffset = -1;
};

class FileErrorList : public Error
{
public:
    explicit FileErrorList(const QList<FileError>& errors);

    void append(const QList<FileError>& errors);
    QList<FileError> errorList() const { return mErrors; }
    // The listed errors' texts, one a line (each error's own lines, then the notes).
    QString toString() const override;
    QStringList lines() const override;

private:
    QList<FileError> mErrors;
};

class ErrorTypeConflict : public Error
{
public:
    explicit ErrorTypeConflict(const QString& message)
        : Error(message)
    {
    }
};

class ErrorDoesNotExist : public Error
{
public:
    explicit ErrorDoesNotExist(const QString& message)
        : Error(message)
    {
    }
};

class ErrorAlreadyExists : public Error
{
public:
    explicit ErrorAlreadyExists(const QString& message)
        : Error(message)
    {
    }
};

} // namespace vx
