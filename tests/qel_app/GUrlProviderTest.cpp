#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/GTranslationLoader.h"
#include "qel_tools/core/SystemInquiry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <ostream>

using namespace vx;

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

class FixedInquiry : public SystemInquiry
{
public:
    QString osName() const override { return QStringLiteral("Linux"); }
    QString osType() const override { return QStringLiteral("linux"); }
    QString osVersion() const override { return QStringLiteral("12.6"); }
    QString osMainVersion() const override { return QStringLiteral("12"); }
    int systemMemoryMB() const override { return 1024; }
};

using Items = QList<QPair<QString, QString>>;

Items items(const QUrl& url)
{
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

class GUrlProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        GTranslationLoader::instance()->initLanguage(QStringList{QStringLiteral("p"), QStringLiteral("--language=de")},
                                                     false);
        SystemInquiry::overrideInstance(new FixedInquiry);
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
    }
    void TearDown() override
    {
        SystemInquiry::overrideInstance(nullptr);
        GApplicationAddons::setCurrentDataFormatHook({});
        QSettings().clear();
    }

    GUrlProvider provider{QStringLiteral("Vellumix 3D")};
    const QString secure = QString::fromLatin1(GUrlProvider::DefaultSecureUrl);
};

TEST_F(GUrlProviderTest, RedirectLinksCarryApplicationAndLanguage)
{
    const QUrl share = provider.shareUrl(QStringLiteral("twitter"));
    EXPECT_EQ(share.toString(QUrl::RemoveQuery), secure + QStringLiteral("/api/redirect"));
    EXPECT_EQ(items(share), (Items{{QStringLiteral("s"), QStringLiteral("share")},
                                   {QStringLiteral("p"), QStringLiteral("Vellumix3D")},
                                   {QStringLiteral("utm_source"), QStringLiteral("Vellumix3D")},
                                   {QStringLiteral("lang"), QStringLiteral("de")},
                                   {QStringLiteral("service"), QStringLiteral("twitter")}}));
    EXPECT_EQ(items(provider.downloadUrl()), (Items{{QStringLiteral("s"), QStringLiteral("download")},
                                                    {QStringLiteral("p"), QStringLiteral("Vellumix3D")},
                                                    {QStringLiteral("utm_source"), QStringLiteral("Vellumix3D")},
                                                    {QStringLiteral("lang"), QStringLiteral("de")}}));
    EXPECT_EQ(items(provider.url(QStringLiteral("x"), {{QStringLiteral("zeta"), QStringLiteral("1")},
                                                       {QStringLiteral("alpha"), QStringLiteral("a b&c")}})),
              (Items{{QStringLiteral("s"), QStringLiteral("x")},
                     {QStringLiteral("p"), QStringLiteral("Vellumix3D")},
                     {QStringLiteral("utm_source"), QStringLiteral("Vellumix3D")},
                     {QStringLiteral("lang"), QStringLiteral("de")},
                     {QStringLiteral("alpha"), QStringLiteral("a b&c")},
                     {QStringLiteral("zeta"), QStringLiteral("1")}}));
    const QUrl feedback = provider.feedBackUrl();
    EXPECT_EQ(feedback.toString(QUrl::RemoveQuery), secure + QStringLiteral("/api/feedback"));
    EXPECT_EQ(items(feedback), (Items{{QStringLiteral("p"), QStringLiteral("Vellumix3D")},
                                      {QStringLiteral("utm_source"), QStringLiteral("Vellumix3D")},
                                      {QStringLiteral("lang"), QStringLiteral("de")}}));
}

TEST_F(GUrlProviderTest, ExporterFromArgumentOrCurrentWindow)
{
    const QUrl tutorials = provider.tutorialsUrl(true, QStringLiteral("unity"));
    EXPECT_EQ(items(tutorials).constFirst(),
              (QPair<QString, QString>(QStringLiteral("s"), QStringLiteral("getting-started"))));
    EXPECT_EQ(QUrlQuery(tutorials).queryItemValue(QStringLiteral("exporter")), QStringLiteral("unity"));
    EXPECT_EQ(items(provider.tutorialsUrl(false, QString())).constFirst().second, QStringLiteral("tutorials"));
    EXPECT_FALSE(QUrlQuery(provider.documentationUrl()).hasQueryItem(QStringLiteral("exporter")));

    GApplicationAddons::setCurrentDataFormatHook([] { return QStringLiteral("fbx"); });
    EXPECT_EQ(items(provider.shareUrl(QStringLiteral("facebook"))),
              (Items{{QStringLiteral("s"), QStringLiteral("share")},
                     {QStringLiteral("p"), QStringLiteral("Vellumix3D")},
                     {QStringLiteral("utm_source"), QStringLiteral("Vellumix3D")},
                     {QStringLiteral("lang"), QStringLiteral("de")},
                     {QStringLiteral("exporter"), QStringLiteral("fbx")},
                     {QStringLiteral("service"), QStringLiteral("facebook")}}));
    EXPECT_EQ(QUrlQuery(provider.documentationUrl()).queryItemValue(QStringLiteral("exporter")), QStringLiteral("fbx"));
    EXPECT_EQ(QUrlQuery(provider.tutorialsUrl(false, QStringLiteral("own"))).queryItemValue(QStringLiteral("exporter")),
              QStringLiteral("own"));
}

TEST_F(GUrlProviderTest, UpdateCheckAddress)
{
    const QUrl off = provider.updateCheckUrl(false);
    EXPECT_EQ(off.toString(QUrl::RemoveQuery), QString::fromLatin1(GUrlProvider::DefaultBaseUrl)
                                                   + QStringLiteral("/releases/vellumix3d/updatecheck.php"));
    EXPECT_EQ(items(off), (Items{{QStringLiteral("v"), QStringLiteral("1.1.0")},
                                 {QStringLiteral("b"), QStringLiteral("no")},
                                 {QStringLiteral("o"), QStringLiteral("linux")},
                                 {QStringLiteral("ov"), QStringLiteral("12.6")},
                                 {QStringLiteral("lang"), QStringLiteral("de")}}));
    EXPECT_EQ(QUrlQuery(provider.updateCheckUrl(true)).queryItemValue(QStringLiteral("b")), QStringLiteral("yes"));
}

TEST_F(GUrlProviderTest, BaseAddressesAreSettings)
{
    GSettings().setValue(QStringLiteral("services/secureUrl"), QStringLiteral("http://127.0.0.1:8080/"));
    GSettings().setValue(QStringLiteral("services/baseUrl"), QStringLiteral("http://127.0.0.1:8081"));
    EXPECT_EQ(provider.feedBackUrl().toString(QUrl::RemoveQuery), QStringLiteral("http://127.0.0.1:8080/api/feedback"));
    EXPECT_EQ(provider.updateCheckUrl(false).toString(QUrl::RemoveQuery),
              QStringLiteral("http://127.0.0.1:8081/releases/vellumix3d/updatecheck.php"));
}

TEST_F(GUrlProviderTest, LocalDocumentsInResourcesFolder)
{
    QTemporaryDir dir;
    GApplicationAddons::setResourcesDirectory(dir.path());
    const QString license = dir.filePath(QStringLiteral("documents/LicenseAgreement.html"));
    EXPECT_EQ(provider.licenseAgreementUrl(), QUrl::fromLocalFile(license));
    EXPECT_EQ(provider.acknowledgementsUrl(),
              QUrl::fromLocalFile(dir.filePath(QStringLiteral("documents/Acknowledgements.html"))));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("documents")));
    QFile german(dir.filePath(QStringLiteral("documents/LicenseAgreement.de.html")));
    ASSERT_TRUE(german.open(QIODevice::WriteOnly));
    german.close();
    EXPECT_EQ(provider.licenseAgreementUrl(), QUrl::fromLocalFile(german.fileName()));
    GApplicationAddons::mResourcesDir.clear();
}

TEST(GUrlProviderShownAddress, IsShownWithoutLoginOrQueryOnOneShortLine)
{
    const QString ellipsis(QChar(0x2026));
    const QString longPath = QStringLiteral("/") + QString(1 << 20, QLatin1Char('a'));
    const struct
    {
        const char* name;
        QUrl url;
        QString shown;
    } cases[] = {
        {"login and query left out", QUrl(QStringLiteral("https://user:secret@example.org/feed.xml?key=1")),
         QStringLiteral("https://example.org/feed.xml")},
        {"a megabyte of path", QUrl(QStringLiteral("http://127.0.0.1:8080") + longPath),
         (QStringLiteral("http://127.0.0.1:8080") + longPath).left(GUrlProvider::MaxShownAddressChars) + ellipsis},
        {"an escape sequence in the path", QUrl(QStringLiteral("https://example.org/a%1B%5B2Jb")),
         QStringLiteral("https://example.org/a%1B%5B2Jb")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUrlProvider::shownAddress(c.url), c.shown) << c.name;
}

} // namespace
