/*
 * Checks how the interface language is chosen: a command line argument comes first, then the
 * stored setting in a GUI application, then the best match for the system's languages, with
 * English as the last resort. Most fixture tests go through decided(), which picks a code, runs
 * the loading step that rewrites it and returns the result. The setting lives in the store on
 * disk, so it is cleared before and after each of them. Expected results also rest on German being
 * the one translation in the resources.
 */
#include "qel_tools/core/GTranslationLoader.h"

#include "qel_tools/core/GSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

using namespace vx;

namespace {

class GTranslationLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }

    // Decides with the given arguments in a GUI application and runs the loading step's code rewrite.
    QString decided(const QStringList& arguments, const QLocale& locale = QLocale(QLocale::French))
    {
        // The default locale is French, for which there is no translation, so a result of "de"
        // must come from an argument or the setting unless a test passes another locale.
        GTranslationLoader loader(locale);
        loader.initLanguage(arguments, true);
        QTranslator translator;
        loader.loadLanguage(nullptr, &translator, QStringLiteral(":/translations/%1.qm"));
        return loader.languageCode();
    }
};

TEST_F(GTranslationLoaderTest, FirstLanguageArgumentWinsOverSetting)
{
    GSettings().setUiLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(decided({QStringLiteral("prog"), QStringLiteral("--language=de"), QStringLiteral("--language=en")}),
              QStringLiteral("de"));
    // Only a GUI application reads the setting; a core application speaks English.
    GTranslationLoader loader;
    // The setting still holds "zh-CN" here, so "en" shows that it was not read.
    loader.initLanguage(QStringList{QStringLiteral("prog")}, false);
    EXPECT_EQ(loader.languageCode(), QStringLiteral("en"));
}

TEST_F(GTranslationLoaderTest, EmptyLanguageArgumentLoadsNothing)
{
    GSettings().setUiLanguage(QStringLiteral("de"));
    // An argument with nothing after "=" still counts as given, so the German setting is not
    // consulted.
    EXPECT_EQ(decided({QStringLiteral("prog"), QStringLiteral("--language=")}), QString());
}

TEST_F(GTranslationLoaderTest, SettingIsUsedWithUnderscore)
{
    GSettings().setUiLanguage(QStringLiteral("zh-CN"));
    EXPECT_EQ(decided({QStringLiteral("prog")}), QStringLiteral("zh_CN"));
}

TEST_F(GTranslationLoaderTest, CodesThatCouldFormPathsAreRefused)
{
    GSettings().setUiLanguage(QStringLiteral("../../etc/passwd"));
    // Refused codes fall back to the best match (French system, German available: none fits).
    EXPECT_EQ(decided({QStringLiteral("prog")}), QStringLiteral("en"));
    // The "de" here comes from the German locale, not from the start of the refused argument; with
    // the French locale above, a refused code ended in "en".
    EXPECT_EQ(decided({QStringLiteral("prog"), QStringLiteral("--language=de/../x")},
                      QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("de"));
    // Letters, digits, hyphen and underscore pass, while a dot is enough to refuse a code.
    EXPECT_TRUE(GTranslationLoader::isAcceptableCode(QStringLiteral("pt_BR-x1")));
    EXPECT_FALSE(GTranslationLoader::isAcceptableCode(QStringLiteral("de.qm")));
}

TEST_F(GTranslationLoaderTest, AvailableLanguagesFollowTheResources)
{
    EXPECT_EQ(GTranslationLoader().getAvailableLanguages(), QStringList{QStringLiteral("de")});
    // Austrian German has no translation of its own and falls back to plain "de".
    EXPECT_EQ(decided({QStringLiteral("prog")}, QLocale(QLocale::German, QLocale::Austria)), QStringLiteral("de"));
}

TEST(GTranslationLoaderBestMatch, FollowsSystemPreferenceOrder)
{
    const QStringList all{QStringLiteral("en"), QStringLiteral("zh-CN"), QStringLiteral("de")};
    EXPECT_EQ(GTranslationLoader::bestMatch({QStringLiteral("fr-FR"), QStringLiteral("de-DE")}, {QStringLiteral("de")}),
              QStringLiteral("de"));
    EXPECT_EQ(GTranslationLoader::bestMatch({QStringLiteral("fr-FR"), QStringLiteral("de-DE")}, {}),
              QStringLiteral("en"));
    // The script part is skipped: "zh-Hans-CN" fits "zh-CN" by language and region.
    EXPECT_EQ(GTranslationLoader::bestMatch({QStringLiteral("zh-Hans-CN")}, all), QStringLiteral("zh-CN"));
    // Sharing only the language is not enough for "zh-CN" when the region is TW, so the next
    // preference decides.
    EXPECT_EQ(GTranslationLoader::bestMatch({QStringLiteral("zh-Hant-TW"), QStringLiteral("de")}, all),
              QStringLiteral("de"));
    // Codes are compared with case: "DE" does not fit "de", which leaves English.
    EXPECT_EQ(GTranslationLoader::bestMatch({QStringLiteral("DE-de")}, all), QStringLiteral("en"));
}

TEST(GTranslationLoaderFiles, LocalizedVariantOnlyWhenItExists)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("tracking.txt"));
    GTranslationLoader loader;
    loader.initLanguage(QStringList{QStringLiteral("p"), QStringLiteral("--language=de")}, false);
    // The variant does not exist yet, so the name comes back unchanged; the same loader finds it
    // below once it is made, so the answer is not remembered.
    EXPECT_EQ(loader.localizedFilename(plain), plain);
    QFile variant(dir.filePath(QStringLiteral("tracking.de.txt")));
    ASSERT_TRUE(variant.open(QIODevice::WriteOnly));
    variant.close();
    EXPECT_EQ(loader.localizedFilename(plain), dir.filePath(QStringLiteral("tracking.de.txt")));
    // The language code goes in before the suffix, and a name without a dot has no place for it.
    EXPECT_EQ(loader.localizedFilename(QStringLiteral("no-dot")), QStringLiteral("no-dot"));
}

} // namespace
