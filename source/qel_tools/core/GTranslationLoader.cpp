/*
 * Picks one language code and installs the Qt translators that match it from the embedded
 * resources. setTranslations runs the whole path: initLanguage stores the code in mLanguageCode,
 * then loadLanguage uses it once per translator. The code is stored as it was chosen, and the
 * first loadLanguage rewrites it to the "_" form, so localizedFilename and languageCode give that
 * form only afterwards.
 */
#include "qel_tools/core/GTranslationLoader.h"

#include "qel_tools/core/GCommandLine.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <utility>

namespace vx {

namespace {

// Written with "-" like the locale's tags, which bestMatch compares them with; file names need "_"
// instead.
const char* const kCandidates[] = {"en", "zh-CN", "de"};

// The first "--language" given: (true, code), else (false, empty).
std::pair<bool, QString> languageSwitch(const GCommandLine& commandLine)
{
    const QStringList codes = commandLine.values(GCommandLine::LanguageOption);
    if (codes.isEmpty())
        return {false, QString()};
    return {true, codes.first()};
}

} // namespace

// The default locale is copied on the first call, so a QLocale::setDefault made later does not
// change the match.
GTranslationLoader* GTranslationLoader::instance()
{
    // Never destroyed: installed translators must outlive the application object.
    static GTranslationLoader* loader = new GTranslationLoader;
    return loader;
}

GTranslationLoader::GTranslationLoader(const QLocale& locale)
    : mLocale(locale)
    , mFrameworkTranslator(new QTranslator)
    , mProgramTranslator(new QTranslator)
    , mQtTranslator(new QTranslator)
{
}

GTranslationLoader::~GTranslationLoader()
{
    delete mFrameworkTranslator;
    delete mProgramTranslator;
    delete mQtTranslator;
}

void GTranslationLoader::setTranslations(QCoreApplication* app)
{
    initLanguage(app);
    // Qt asks the translator installed last first, so the order matters: the program's texts win
    // over the framework's, and those over Qt's own.
    loadLanguage(app, mQtTranslator, QStringLiteral(":/qel_translations/qt_%1.qm"));
    loadLanguage(app, mFrameworkTranslator, QStringLiteral(":/qel_translations/%1.qm"));
    loadLanguage(app, mProgramTranslator, QStringLiteral(":/translations/%1.qm"));
}

void GTranslationLoader::initLanguage(QCoreApplication* app)
{
    GCommandLine* commandLine = GCommandLine::instance();
    if (!commandLine->isParsed())
        commandLine->parse(QCoreApplication::arguments());
    // A null app counts as a non-GUI one, so the setting is not read.
    initLanguage(*commandLine, app && app->inherits("QGuiApplication"));
}

void GTranslationLoader::initLanguage(const QStringList& arguments, bool guiApplication)
{
    GCommandLine commandLine;
    commandLine.parse(arguments);
    initLanguage(commandLine, guiApplication);
}

void GTranslationLoader::initLanguage(const GCommandLine& commandLine, bool guiApplication)
{
    auto [fromArgument, code] = languageSwitch(commandLine);
    if (!fromArgument)
        code = guiApplication ? GSettings().uiLanguage() : QStringLiteral("en");
    // An empty code passes this check. Clearing fromArgument as well sends a refused
    // "--language=../x" on to the best match instead of leaving it as an explicit empty code.
    if (!isAcceptableCode(code)) {
        GDebug(WARN, "GTranslationLoader") << "ignoring language code" << code;
        code.clear();
        fromArgument = false;
    }
    // An explicit empty "--language=" keeps the code empty: no translation is loaded.
    if (code.isEmpty() && !fromArgument)
        code = getBestMatchingLanguage();
    mLanguageCode = code;
}

void GTranslationLoader::loadLanguage(QCoreApplication* app, QTranslator* translator, const QString& pattern)
{
    mLanguageCode.replace(QLatin1Char('-'), QLatin1Char('_'));
    // An empty code names no file: a pattern filled with it would point at an unrelated resource.
    if (mLanguageCode.isEmpty())
        return;
    // Checked first because QTranslator would otherwise also try shortened names of the file.
    const QString file = pattern.arg(mLanguageCode);
    // With a null app the file is still loaded but not installed.
    if (QFile::exists(file) && translator->load(file) && app)
        app->installTranslator(translator);
}

QStringList GTranslationLoader::getAvailableLanguages() const
{
    QStringList available;
    for (const char* candidate : kCandidates) {
        QString fileCode = QString::fromLatin1(candidate);
        fileCode.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (QFile::exists(QStringLiteral(":/translations/%1.qm").arg(fileCode)))
            available.append(QString::fromLatin1(candidate));
    }
    return available;
}

QString GTranslationLoader::getBestMatchingLanguage() const
{
    return bestMatch(mLocale.uiLanguages(), getAvailableLanguages());
}

QString GTranslationLoader::bestMatch(const QStringList& uiLanguages, const QStringList& available)
{
    // The order of the system's tags decides before the order of candidates: "de-AT", "en-US"
    // against "en", "zh-CN", "de" gives "de".
    for (QString tag : uiLanguages) {
        // "zh-Hans-CN" does not start with "zh-CN", so without this step simplified Chinese would
        // match no candidate.
        if (tag.startsWith(QLatin1String("zh-Hans")))
            tag = QStringLiteral("zh-CN");
        for (const QString& candidate : available) {
            if (tag.startsWith(candidate))
                return candidate;
        }
    }
    return QStringLiteral("en");
}

QString GTranslationLoader::localizedFilename(const QString& path) const
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path;
    // With the code "de", "help.html" becomes "help.de.html"; where no such file exists, the plain
    // path is returned.
    const QString localized = path.left(dot) + QLatin1Char('.') + mLanguageCode + path.mid(dot);
    return QFile::exists(localized) ? localized : path;
}

bool GTranslationLoader::isAcceptableCode(const QString& code)
{
    // The ranges are ASCII only, so an accented letter is refused, as are "/" and ".".
    for (const QChar c : code) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_')
                        || c == QLatin1Char('-');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vx
