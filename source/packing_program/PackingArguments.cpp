/*
 * Turns the command line into checked values and builds the texts the program answers with. parse
 * reads the options, then the inputs, and only then judges the files --save-project and --log
 * name, since that needs the inputs and the output folder. The first problem found is thrown, so a
 * caller gets a complete result or an exception. The same descriptions of the output settings feed
 * the checks and the help text, which keeps the two in step. checkEncoding looks at the raw
 * arguments and belongs before parse.
 */
#include "packing_program/PackingArguments.h"

#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/project/WrittenFile.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/GFileName.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/property/PropertyDescription.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace vx {

namespace {

const QString kProgram = QStringLiteral("vellumix3d-pack");

// Options given a value name, such as DIR or N, take a value; the others are switches. The
// descriptions stay empty because helpText writes its own text instead of using the parser's.
struct Options
{
    // The long name stands last here and in output, because optionName shows the last one.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    QCommandLineOption version{QStringLiteral("version"), QString()};
    QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("DIR")};
    QCommandLineOption format{QStringLiteral("format"), QString(), QStringLiteral("FORMAT")};
    QCommandLineOption quality{QStringLiteral("quality"), QString(), QStringLiteral("N")};
    QCommandLineOption maxSize{QStringLiteral("max-size"), QString(), QStringLiteral("N")};
    QCommandLineOption distance{QStringLiteral("mesh-distance"), QString(), QStringLiteral("N")};
    QCommandLineOption embed{QStringLiteral("embed"), QString()};
    QCommandLineOption threads{QStringLiteral("threads"), QString(), QStringLiteral("N")};
    QCommandLineOption save{QStringLiteral("save-project"), QString(), QStringLiteral("FILE")};
    QCommandLineOption log{QStringLiteral("log"), QString(), QStringLiteral("FILE")};

    // An option added above must be listed here too: the parser knows only these and refuses
    // others as unknown.
    QList<QCommandLineOption> all() const
    {
        return {help, version, output, format, quality, maxSize, distance, embed, threads, save, log};
    }
};

QString optionName(const QCommandLineOption& option)
{
    return QStringLiteral("--") + option.names().constLast();
}

// Read from the setting's own description, so a format added there is accepted by parse and shown
// in the help alike.
QStringList formatNames()
{
    QStringList names;
    for (const PropertyEnumElement& element : OutputSettings::imageFormatDesc()->elements())
        names.append(element.elementName());
    return names;
}

// "a, b, c or d"
QString alternatives(const QStringList& names)
{
    // One name is returned as it is, and an empty list gives an empty string; constLast below
    // needs an element.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.constLast();
}

QString range(const PropertyDescriptionInt* description)
{
    return QStringLiteral("%1%2 to %3")
        .arg(description->potOnly() ? QStringLiteral("a power of two from ") : QString(),
             QString::number(description->minimum()), QString::number(description->maximum()));
}

// Gives nothing for an option left out and throws for a value that is no int or is out of range.
// With limits, their bounds hold and minimum is ignored; without them, minimum alone counts. For
// --threads 0 the message reads "--threads must be 1 or more, not 0".
std::optional<int> wholeNumber(const QCommandLineParser& parser, const QCommandLineOption& option,
                               const PropertyDescriptionInt* limits, int minimum = 1)
{
    if (!parser.isSet(option))
        return std::nullopt;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    const QString allowed = limits ? range(limits) : QStringLiteral("%1 or more").arg(minimum);
    // toInt also fails on empty text and on numbers too large for an int, so these get this
    // message rather than the one about the range.
    if (!ok)
        throw Error(QStringLiteral("%1 needs a whole number (%2), not \"%3\"")
                        .arg(optionName(option), allowed, parser.value(option)));
    // A power of two has a single bit set, and value & (value - 1) clears the lowest one: 2048 &
    // 2047 is 0, while 3000 & 2999 leaves 2992.
    const bool inRange = limits ? value >= limits->minimum() && value <= limits->maximum()
                                      && (!limits->potOnly() || (value & (value - 1)) == 0)
                                : value >= minimum;
    if (!inRange)
        throw Error(QStringLiteral("%1 must be %2, not %3").arg(optionName(option), allowed, QString::number(value)));
    return value;
}

// The order of the tests decides which message the user sees: a folder called x.fbx is reported as
// a folder, although its suffix would pass.
void checkInput(const QString& path, bool project)
{
    const QFileInfo info(path);
    if (project) {
        const QString reason = Project::whyNotProjectFile(path);
        if (!reason.isEmpty())
            throw FileError(reason, path, -1);
    }
    if (!info.exists())
        throw FileError(FileTools::whyNotFound(path), path, -1);
    if (info.isDir())
        throw FileError(QStringLiteral("a folder, not a model file (give the .fbx files in it)"), path, -1);
    if (!info.isReadable())
        throw FileError(QStringLiteral("cannot be read (no permission)"), path, -1);
    if (!project && info.suffix().compare(QLatin1String("fbx"), Qt::CaseInsensitive) != 0)
        throw FileError(QStringLiteral("not a model file: only .fbx models and one .vx3d project are read"), path, -1);
}

// The file an option writes (--save-project, --log), refused before anything is loaded or written when it
// would take the place of what the user keeps (WrittenFile::check): a folder, the output folder the run
// makes, one of the run's own inputs, or a file that is there and is not of the option's kind.
void checkWrittenFile(const QString& option, const QString& path, const QStringList& inputs, WrittenFile::Use use,
                      const std::optional<QString>& output)
{
    // The output folder the run makes, where it is not there yet.
    if (output && KernelPath::physical(path) == KernelPath::physical(*output))
        throw FileError(QStringLiteral("%1 names the output folder, not a file").arg(option), path, -1);
    WrittenFile::check(option, path, use, inputs);
}

} // namespace

PackingArguments PackingArguments::parse(const QStringList& arguments)
{
    const Options options;
    QCommandLineParser parser;
    parser.addOptions(options.all());
    // parse only reports a failure, which becomes an Error here; process would print the message
    // and end the program by itself.
    if (!parser.parse(arguments))
        throw Error(parser.errorText() + QStringLiteral(" (see --help)"));

    PackingArguments result;
    // Help returns at once, with the other values unchecked: --help --quality abc shows the help.
    // An option the parser does not know has already thrown above. Help wins when --version is
    // given too.
    if (parser.isSet(options.help)) {
        result.mHelp = true;
        return result;
    }
    if (parser.isSet(options.version)) {
        result.mVersion = true;
        return result;
    }

    if (parser.isSet(options.format)) {
        // Lower case makes JPG and jpg alike, and the two short spellings become the long ones.
        // The error still quotes what was typed.
        const QString format = parser.value(options.format).toLower();
        if (format == QLatin1String("jpg"))
            result.mFormat = QStringLiteral("jpeg");
        else if (format == QLatin1String("tif"))
            result.mFormat = QStringLiteral("tiff");
        else if (formatNames().contains(format))
            result.mFormat = format;
        else
            throw Error(QStringLiteral("--format \"%1\" is not offered; allowed: %2")
                            .arg(parser.value(options.format), formatNames().join(QStringLiteral(", "))));
    }
    result.mQuality = wholeNumber(parser, options.quality, OutputSettings::imageQualityDesc());
    result.mMaxSize = wholeNumber(parser, options.maxSize, OutputSettings::maxTextureSizeDesc());
    result.mMeshDistance = wholeNumber(parser, options.distance, OutputSettings::meshDistanceDesc());
    // The thread count has no description with limits, so only the lower bound of 1 is checked.
    result.mThreads = wholeNumber(parser, options.threads, nullptr, 1);
    result.mEmbed = parser.isSet(options.embed);
    if (parser.isSet(options.output)) {
        // White space only names nothing; any other name is the folder's own, a space at its end too.
        const QString output = parser.value(options.output);
        if (output.isEmpty())
            throw Error(QStringLiteral("--output needs a folder"));
        if (namesNothing(output))
            throw Error(
                QStringLiteral("--output names a folder of white space only: %1").arg(TerminalText::shownName(output)));
        result.mOutputDirectory = FileTools::absoluteFromCurrentFolder(parser.value(options.output));
        // A folder that does not exist yet passes; only an existing file of that name is refused
        // here.
        if (QFileInfo(*result.mOutputDirectory).isFile())
            throw FileError(QStringLiteral("--output names a file, not a folder"), *result.mOutputDirectory, -1);
    }
    // Only made absolute for now: whether it may be written is judged below, once the inputs and
    // the output folder are known.
    if (parser.isSet(options.save))
        result.mSaveProject = FileTools::absoluteFromCurrentFolder(parser.value(options.save));
    if (parser.isSet(options.log)) {
        const QString log = parser.value(options.log);
        if (log.isEmpty())
            throw Error(QStringLiteral("--log needs a file, or - for standard error"));
        // A lone dash is kept as it is. Made absolute, it would name a file called - in the
        // current folder, and the later tests for standard error would miss it.
        result.mLogFile = log == QLatin1String("-") ? log : FileTools::absoluteFromCurrentFolder(log);
    }

    const QStringList inputs = parser.positionalArguments();
    if (inputs.isEmpty())
        throw Error(QStringLiteral("no model files given: %1 -o OUTPUT_DIR MODEL.fbx... (see --help)").arg(kProgram));
    Project::checkModelCount(inputs.size());
    // The name alone decides: a single input ending in .vx3d, in upper or lower case, is a
    // project. With a.fbx and b.vx3d the flag stays false, and the loop below refuses b.vx3d.
    result.mProject = inputs.size() == 1 && inputs.first().endsWith(QLatin1String(".vx3d"), Qt::CaseInsensitive);
    for (const QString& input : inputs) {
        // Made absolute, an empty path would name the current folder.
        if (input.isEmpty())
            throw Error(QStringLiteral("a model file is named by an empty path"));
        const QString path = FileTools::absoluteFromCurrentFolder(input);
        if (!result.mProject && path.endsWith(QLatin1String(".vx3d"), Qt::CaseInsensitive))
            throw FileError(QStringLiteral("a project file is run alone, without model files"), path, -1);
        checkInput(path, result.mProject);
        result.mInputs.append(path);
    }
    // A project may name its output folder itself, which is not known until it is read, so only a
    // run of model files must give one here.
    if (!result.mProject && !result.mOutputDirectory)
        throw Error(QStringLiteral("an output folder is required: --output DIR (or -o DIR)"));
    if (result.mSaveProject)
        checkWrittenFile(optionName(options.save), *result.mSaveProject, result.mInputs, WrittenFile::Use::Project,
                         result.mOutputDirectory);
    if (result.mLogFile && *result.mLogFile != QLatin1String("-")) {
        checkWrittenFile(optionName(options.log), *result.mLogFile, result.mInputs, WrittenFile::Use::Log,
                         result.mOutputDirectory);
        // Neither check above is told of the other option's file. Physical paths are compared so
        // that two spellings of one place count as the same; otherwise the log and the project
        // would go to one file.
        if (result.mSaveProject && KernelPath::physical(*result.mLogFile) == KernelPath::physical(*result.mSaveProject))
            throw FileError(QStringLiteral("--log names the file --save-project writes"), *result.mLogFile, -1);
    }
    return result;
}

// Starts at 1 to skip the program's own name. Options and their values are tested as well as the
// inputs, and the first bad argument is the one thrown.
void PackingArguments::checkEncoding(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (!FileTools::isUtf8(argument))
            throw FileError(QStringLiteral("file name is not valid UTF-8"), FileTools::escapedFileName(argument), -1);
    }
}

// A fresh Project supplies the default values. settings is taken from it, so defaults has to live
// until the last use below.
QString PackingArguments::helpText()
{
    const Project defaults;
    const OutputSettings* settings = defaults.outputSettings();
    QString text;
    text += QStringLiteral("Usage: %1 -o OUTPUT_DIR [options] MODEL.fbx...\n").arg(kProgram);
    text += QStringLiteral("       %1 [-o OUTPUT_DIR] [options] PROJECT.vx3d\n\n").arg(kProgram);
    text += QStringLiteral(
        "Packs the textures of FBX models into a few atlases and saves copies of the models that use them.\n"
        "An output folder is required (-o), unless a project file names its own; a project's settings hold\n"
        "where no option is given. Relative paths are taken from the current folder.\n\n");
    text += QStringLiteral("Options:\n");
    // Pads the names to 22 characters so that the descriptions line up. leftJustified does not
    // cut: --save-project FILE, the longest, has 19, and names over 22 would push their
    // description to the right.
    const auto line = [&text](const QString& names, const QString& what) {
        text += QStringLiteral("  %1%2\n").arg(names.leftJustified(22), what);
    };
    line(QStringLiteral("-o, --output DIR"), QStringLiteral("Folder for the atlases and models (required)."));
    line(QStringLiteral("--format FORMAT"), QStringLiteral("Atlas image format: %1 (default %2).")
                                                .arg(alternatives(formatNames()), settings->imageFormat()));
    line(QStringLiteral("--quality N"),
         QStringLiteral("JPEG quality, %1 (default %2).")
             .arg(range(OutputSettings::imageQualityDesc()), QString::number(settings->imageQuality())));
    line(QStringLiteral("--max-size N"),
         QStringLiteral("Largest atlas side in pixels, %1 (default %2).")
             .arg(range(OutputSettings::maxTextureSizeDesc()), QString::number(settings->maxTextureSize())));
    line(QStringLiteral("--mesh-distance N"),
         QStringLiteral("Pixels kept free between packed shapes, %1 (default %2).")
             .arg(range(OutputSettings::meshDistanceDesc()), QString::number(settings->meshDistance())));
    line(QStringLiteral("--embed"), QStringLiteral("Embed the atlases in the saved model files (default off)."));
    line(QStringLiteral("--threads N"),
         QStringLiteral("Worker threads (default one per core, here %1).").arg(QThread::idealThreadCount()));
    line(QStringLiteral("--save-project FILE"),
         QStringLiteral("Also save the project with these settings, to run it again."));
    line(QStringLiteral("--log FILE"),
         QStringLiteral("Write the diagnostic log to FILE (- for standard error); not written by default."));
    line(QStringLiteral("-h, --help"), QStringLiteral("Show this text."));
    line(QStringLiteral("--version"), QStringLiteral("Show the version."));
    return text;
}

QString PackingArguments::programName()
{
    return kProgram;
}

// VX_VERSION has to be defined by the build as a string literal, since QStringLiteral takes no
// runtime string.
QString PackingArguments::version()
{
    // The build's project version, the one the desktop program and the package carry.
    return QStringLiteral(VX_VERSION);
}

QString PackingArguments::versionText()
{
    return kProgram + QLatin1Char(' ') + version();
}

} // namespace vx
