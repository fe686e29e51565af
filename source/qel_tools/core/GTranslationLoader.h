#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace vx {

class GCommandLine;

// Decides once, at start-up, the language of the user interface and installs its translations.
// The decided code (with "_" in place of "-", as in zh_CN) also goes into web addresses and picks
// language variants of resource files.
class GTranslationLoader
{
public:
    static GTranslationLoader* instance();

    // A loader for the given system locale; the process-wide one uses the default locale.
    explicit GTranslationLoader(const QLocale& locale = QLocale());
    ~GTranslationLoader();
    GTranslationLoader(const GTranslationLoader&) = delete;
    GTranslationLoader& operator=(const GTranslationLoader&) = delete;

    void setTranslations(QCoreApplication* app);
    void initLanguage(QCoreApplication* app);
    // The deciding steps on given arguments; a GUI application also consults the "uiLanguage" setting.
    void initLanguage(const QStringList& arguments, bool guiApplication);
    void initLanguage(const GCommandLine& commandLine, bool guiApplication);
    void loadLanguage(QCoreApplication* app, QTranslator* translator, const QString& pattern);

    QStringList getAvailableLanguages() const;
    QString getBestMatchingLanguage() const;
    // The first available candidate that one of the system's language tags starts with, else "en".
    static QString bestMatch(const QStringList& uiLanguages, const QStringList& available);

    QString languageCode() const { return mLanguageCode; }
    QString localizedFilename(const QString& path) const;

    // Language codes end up in resource and file names, so only letters, digits, "_" and "-" pass.
    static bool isAcceptableCode(const QString& code);

private:
    QLocale mLocale;
    QTranslator* mFrameworkTranslator;
    QTranslator* mProgramTranslator;
    QTranslator* mQtTranslator;
    QString mLanguageCode;
};

} // namespace vx
