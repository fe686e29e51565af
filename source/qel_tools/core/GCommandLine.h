#pragma once

#include "qel_tools/core/Error.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

// The program's command line, read by one QCommandLineParser: the framework's switches ("--language=CODE",
// "--report-crash"), those a program adds, "--help", "--version", Qt's own options (accepted, not
// listed) and the files to open. The entry point parses it once; whoever needs a switch asks the
// process-wide instance. Words of one dash are options as long as those of two ("-platform xcb").
class GCommandLine
{
public:
    enum class Outcome
    {
        Run,
        ShowHelp,
        ShowVersion,
        Error
    };

    // The process-wide command line, with the framework's switches.
    static GCommandLine* instance();

    GCommandLine();
    GCommandLine(const GCommandLine&) = delete;
    GCommandLine& operator=(const GCommandLine&) = delete;

    // Adds a switch before parsing; one already known under a name of it is not added again.
    void addOption(const QCommandLineOption& option);

    // Reads the arguments (the first is the program). Unknown options make the outcome Error with a text
    // naming them; the known switches and the files are read all the same.
    Outcome parse(const QStringList& arguments);
    bool isParsed() const { return mParsed; }
    QString errorText() const { return mParser.errorText(); }
    // The help, a line each, for TerminalText to print: the program's name in the usage line is the one
    // it was started under, which a link may give any bytes.
    QStringList helpLines() const;
    // "<application name> <application version>".
    static QString versionText();

    bool isSet(const QString& name) const;
    // Every value given to the switch, in order ("--language=de --language=en" gives both).
    QStringList values(const QString& name) const;

    // The files named, in order, made absolute against the current folder at parse time.
    QStringList files() const { return mFiles; }
    // The relative paths among them that no current folder can be found for (FileTools::
    // absoluteFromCurrentFolder), refused with the cause; they are not among files().
    QList<FileError> refusedFiles() const { return mRefused; }
    // Removes the files that match and returns them, in order.
    QStringList takeFiles(const std::function<bool(const QString&)>& matches);

    static const QString LanguageOption;
    static const QString ReportCrashOption;

private:
    QCommandLineParser mParser;
    QList<QCommandLineOption> mOptions;
    QStringList mFiles;
    QList<FileError> mRefused;
    QString mProgram;
    bool mParsed = false;
};

} // namespace vx
