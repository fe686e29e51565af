#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

namespace vx {

// Base of every failure the program reports. The text is composed (and translated) by the thrower;
// catchers show toString(). what() is deliberately left as the standard library's generic text.
class Error : public std::exception
{
public:
    explicit Error(const QString& message);
    ~Error() override;

    virtual QString toString() const;

    // Lines told after the failure's own text, each on a line of its own: what was done or found before
    // the failure that the user should know all the same.
    void addNotes(const QStringList& notes) { mNotes += notes; }
    QStringList notes() const { return mNotes; }

protected:
    // The text followed by the notes.
    QString withNotes(const QString& text) const;

private:
    QString mMessage;
    QStringList mNotes;
};

class OutOfMemoryError : public Error
{
public:
    OutOfMemoryError();

    static const QString mOutOfMemory;
};

// A failure that belongs to one file: its name, the cause and, where known, the line or the byte offset
// of the fault, so that a window can point at the place and not only show the text.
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
    QString toString() const override;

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
