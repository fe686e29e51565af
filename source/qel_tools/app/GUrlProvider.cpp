/*
 * Assembles service addresses from a base setting, a fixed path and query items, and judges
 * addresses and network failures for code that sends requests. The redirect links share url(),
 * while feedback and the update check build their own queries; the licence and the
 * acknowledgements are local files under the resources folder. The bases are fetched through
 * virtual calls, so a subclass that overrides secureUrlString() moves both the redirect links and
 * the feedback address. An exporter that is not given is taken from the current document window
 * through GApplicationAddons.
 */
#include "qel_tools/app/GUrlProvider.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/GTranslationLoader.h"
#include "qel_tools/core/SystemInquiry.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUrlQuery>

namespace vx {

const char* const GUrlProvider::DefaultBaseUrl = SettingsKeys::ServicesBaseUrl.defaultValue;
const char* const GUrlProvider::DefaultSecureUrl = SettingsKeys::ServicesSecureUrl.defaultValue;

namespace {

// Removes every trailing slash, because the callers append paths that begin with one: "host//"
// becomes "host", and "/api/redirect" then joins it with a single slash.
QString baseSetting(const SettingKey<QString>& setting)
{
    QString value = GSettings().value(setting);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

} // namespace

GUrlProvider::GUrlProvider(const QString& applicationName)
    : mApplicationName(applicationName)
{
    // The name goes into a path as well as into queries, so "My App" is kept as "MyApp", and
    // updateCheckUrl() lowers it to "myapp".
    mApplicationName.remove(QLatin1Char(' '));
}

GUrlProvider::~GUrlProvider() = default;

QUrl GUrlProvider::url(const QString& section, const QMap<QString, QString>& parameters) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("s"), section);
    addApplicationName(query);
    // Items are appended, not replaced: a parameter named "lang" would stand beside the one
    // addApplicationName() put in. The map's own ordering gives the ascending keys.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        query.addQueryItem(it.key(), it.value());
    QUrl result(secureUrlString() + QStringLiteral("/api/redirect"), QUrl::TolerantMode);
    // Setting the query after parsing replaces whatever query the configured base may have brought
    // along.
    result.setQuery(query);
    return result;
}

QUrl GUrlProvider::downloadUrl() const
{
    return url(QStringLiteral("download"), {});
}

QUrl GUrlProvider::feedBackUrl() const
{
    QUrlQuery query;
    addApplicationName(query);
    QUrl result(secureUrlString() + QStringLiteral("/api/feedback"), QUrl::TolerantMode);
    result.setQuery(query);
    return result;
}

QUrl GUrlProvider::updateCheckUrl(bool betaUpdates) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QCoreApplication::applicationVersion());
    query.addQueryItem(QStringLiteral("b"), betaUpdates ? QStringLiteral("yes") : QStringLiteral("no"));
    // The update service is told the platform this build runs on.
    query.addQueryItem(QStringLiteral("o"), theSystemInquiry()->osType());
    query.addQueryItem(QStringLiteral("ov"), theSystemInquiry()->osVersion());
    query.addQueryItem(QStringLiteral("lang"), GTranslationLoader::instance()->languageCode());
    // Both places are filled by one arg() call, so a "%2" inside the base address is not taken for
    // the second place. The application name is part of the path here, which is why
    // addApplicationName() is not used.
    QUrl result(QStringLiteral("%1/releases/%2/updatecheck.php").arg(baseUrlString(), mApplicationName.toLower()),
                QUrl::TolerantMode);
    result.setQuery(query);
    return result;
}

QUrl GUrlProvider::documentationUrl() const
{
    QMap<QString, QString> parameters;
    addExporter(parameters, QString());
    return url(QStringLiteral("documentation"), parameters);
}

QUrl GUrlProvider::tutorialsUrl(bool gettingStarted, const QString& exporter) const
{
    QMap<QString, QString> parameters;
    addExporter(parameters, exporter);
    return url(gettingStarted ? QStringLiteral("getting-started") : QStringLiteral("tutorials"), parameters);
}

QUrl GUrlProvider::shareUrl(const QString& service) const
{
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("service"), service);
    addExporter(parameters, QString());
    return url(QStringLiteral("share"), parameters);
}

QUrl GUrlProvider::licenseAgreementUrl() const
{
    const QString path = GApplicationAddons::resourcesDirectory().absoluteFilePath(
        QStringLiteral("documents/LicenseAgreement.html"));
    return QUrl::fromLocalFile(GTranslationLoader::instance()->localizedFilename(path));
}

QUrl GUrlProvider::acknowledgementsUrl() const
{
    return QUrl::fromLocalFile(
        GApplicationAddons::resourcesDirectory().absoluteFilePath(QStringLiteral("documents/Acknowledgements.html")));
}

QString GUrlProvider::baseUrlString() const
{
    return baseSetting(SettingsKeys::ServicesBaseUrl);
}

QString GUrlProvider::secureUrlString() const
{
    return baseSetting(SettingsKeys::ServicesSecureUrl);
}

void GUrlProvider::addApplicationName(QUrlQuery& query) const
{
    query.addQueryItem(QStringLiteral("p"), mApplicationName);
    query.addQueryItem(QStringLiteral("utm_source"), mApplicationName);
    query.addQueryItem(QStringLiteral("lang"), GTranslationLoader::instance()->languageCode());
}

// An exporter that was named wins over the current window's format. With neither, the item is left
// out altogether instead of being sent empty.
void GUrlProvider::addExporter(QMap<QString, QString>& parameters, const QString& exporter) const
{
    if (!exporter.isEmpty()) {
        parameters.insert(QStringLiteral("exporter"), exporter);
        return;
    }
    const QString format = GApplicationAddons::currentDataFormat();
    if (!format.isEmpty())
        parameters.insert(QStringLiteral("exporter"), format);
}

// Goes by the error code alone. What is not listed counts as reached, including a cancelled
// request, a failed TLS handshake and a proxy that asks for a login. RemoteHostClosedError can
// also come in the middle of an answer, which only the overload for a reply can tell apart.
bool GUrlProvider::isUnreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

bool GUrlProvider::isUnreachable(const QNetworkReply* reply)
{
    // A status code is present once an answer's head has arrived: a connection cut after a 200
    // gives false here, while the same error before any status gives true. The reply must not be
    // null.
    return isUnreachable(reply->error()) && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QString GUrlProvider::shownAddress(const QUrl& url)
{
    // An address may come from a server (a redirect, a feed) and run to megabytes: it is shown as a server's
    // text is, on one short line.
    return ServerText::shown(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), MaxShownAddressChars);
}

// Decides from the address's text alone and looks up no name, so a host name that merely resolves
// to this machine is refused over plain HTTP.
bool GUrlProvider::isSecureOrLoopback(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal IP address parses; other names, and an empty host, give a null address and
    // are refused. The whole 127 block and IPv6's ::1 count as loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace vx
