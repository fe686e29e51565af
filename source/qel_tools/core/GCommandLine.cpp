/*
 * Declares the program's options to a QCommandLineParser and turns an argument list into an
 * Outcome, a list of absolute file paths and a list of errors for paths that could not be made
 * absolute. One shared instance registers its own options when it is made; others can be added
 * through addOption() and must be there before parse(), which fills the state the queries read.
 * Nothing here prints or exits: the caller acts on the Outcome.
 */
#include "qel_tools/core/GCommandLine.h"

#include "qel_tools/core/FileTools.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vx {

const QString GCommandLine::LanguageOption = QStringLiteral("language");
const QString GCommandLine::ReportCrashOption = QStringLiteral("report-crash");

namespace {

// The options QGuiApplication and QApplication take out of the command line themselves.
const char* const QtOptionsWithValue[] = {
    "platform",     "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon",  "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",      "geometry",           "title",         "name",   "icon",
    "qmljsdebugger"};
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QCommandLineOption hidden(QCommandLineOption option)
{
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

} // namespace

GCommandLine* GCommandLine::instance()
{
    // Made on the first call and never deleted, so it can still be used while other static objects
    // are destroyed at exit.
    static auto* commandLine = new GCommandLine;
    return commandLine;
}

GCommandLine::GCommandLine()
{
    // Makes "-style" one option named style; by default the parser would read it as the short
    // options s, t, y, l and e.
    mParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    mParser.setApplicationDescription(
        QCoreApplication::translate("GCommandLine", "Makes the textures of 3D models fewer and smaller."));
    mParser.addPositionalArgument(QStringLiteral("files"),
                                  QCoreApplication::translate("GCommandLine", "Project or model files to open."),
                                  QStringLiteral("[files...]"));
    addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                 QCoreApplication::translate("GCommandLine", "Show this help and exit.")));
    addOption(QCommandLineOption(QStringLiteral("version"),
                                 QCoreApplication::translate("GCommandLine", "Show the version and exit.")));
    addOption(QCommandLineOption(LanguageOption,
                                 QCoreApplication::translate("GCommandLine", "Use the interface language CODE."),
                                 QStringLiteral("CODE")));
    addOption(QCommandLineOption(
        ReportCrashOption,
        QCoreApplication::translate(
            "GCommandLine", "Offer the crash log written since the last look, or say there is none, and exit.")));
    // Declared so that the parser does not reject them as unknown. Those with a value must say so:
    // in "-style fusion", "fusion" would otherwise be taken for a file to open.
    for (const char* name : QtOptionsWithValue)
        addOption(hidden(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"))));
    for (const char* name : QtFlags)
        addOption(hidden(QCommandLineOption(QString::fromLatin1(name))));
}

void GCommandLine::addOption(const QCommandLineOption& option)
{
    // The first option to claim a name keeps it. A later one that shares even a single name is
    // dropped whole, its other names included, so adding the same option twice is harmless.
    for (const QCommandLineOption& existing : std::as_const(mOptions)) {
        for (const QString& name : option.names()) {
            if (existing.names().contains(name))
                return;
        }
    }
    mOptions.append(option);
    mParser.addOption(option);
}

GCommandLine::Outcome GCommandLine::parse(const QStringList& arguments)
{
    // The parser wants the program's name first, even in a list of no switches.
    const bool ok = mParser.parse(arguments.isEmpty() ? QStringList{QString()} : arguments);
    mParsed = true;
    mProgram = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    // Both lists start afresh, so a second parse() keeps nothing of the first.
    mFiles.clear();
    mRefused.clear();
    const QStringList positional = mParser.positionalArguments();
    for (const QString& file : positional) {
        if (file.isEmpty())
            continue;
        // A refused path is recorded and the loop goes on, so one bad argument does not cost the
        // user the other files.
        try {
            mFiles.append(FileTools::absoluteFromCurrentFolder(file));
        } catch (const FileError& error) {
            mRefused.append(error);
        }
    }
    // The order sets the precedence: an error outranks help, and help outranks version. "--help
    // --version" gives ShowHelp, while "--help" beside an unknown option gives Error. The file
    // lists are filled in each case.
    if (!ok)
        return Outcome::Error;
    if (mParser.isSet(QStringLiteral("help")))
        return Outcome::ShowHelp;
    if (mParser.isSet(QStringLiteral("version")))
        return Outcome::ShowVersion;
    return Outcome::Run;
}

QStringList GCommandLine::helpLines() const
{
    // Split before the name goes in: a line feed in the name is the name's, not a line of the help.
    QStringList lines = mParser.helpText().split(QLatin1Char('\n'));
    // The help text ends with a line feed, which split() turns into an empty last entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Without an application object the parser cannot know the program's name.
    if (!mProgram.isEmpty())
        lines.replaceInStrings(QStringLiteral("<executable_name>"), mProgram);
    return lines;
}

QString GCommandLine::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

bool GCommandLine::isSet(const QString& name) const
{
    // Before parse() each option counts as not set, without the warning the parser gives when
    // asked too early.
    return mParsed && mParser.isSet(name);
}

QStringList GCommandLine::values(const QString& name) const
{
    return mParsed ? mParser.values(name) : QStringList();
}

QStringList GCommandLine::takeFiles(const std::function<bool(const QString&)>& matches)
{
    QStringList taken;
    QStringList kept;
    for (const QString& file : std::as_const(mFiles))
        (matches(file) ? taken : kept).append(file);
    // Files handed out leave the list, so the next call sees only the rest, in the same order.
    // Assigned after the loop: if matches throws, the list is unchanged.
    mFiles = kept;
    return taken;
}

} // namespace vx
