#pragma once

#include <QMap>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

class QUrlQuery;

namespace vx {

// Builds the web addresses of the maker's services by role. Every operation is virtual so that a
// program can register a subclass with other addresses under GApplicationAddons::di_UrlProvider.
class GUrlProvider
{
public:
    explicit GUrlProvider(const QString& applicationName);
    virtual ~GUrlProvider();

    // A redirect link into the web site: section "s", the application and language items, then the
    // parameters in ascending key order.
    virtual QUrl url(const QString& section, const QMap<QString, QString>& parameters) const;
    virtual QUrl downloadUrl() const;
    virtual QUrl feedBackUrl() const;
    virtual QUrl updateCheckUrl(bool betaUpdates) const;
    virtual QUrl documentationUrl() const;
    virtual QUrl tutorialsUrl(bool gettingStarted, const QString& exporter) const;
    virtual QUrl shareUrl(const QString& service) const;
    virtual QUrl licenseAgreementUrl() const;
    virtual QUrl acknowledgementsUrl() const;
    // The two base addresses, without a trailing slash. They are settings ("services/baseUrl" and
    // "services/secureUrl") with the public addresses as defaults, so a staging set-up or a test can
    // point them elsewhere.
    virtual QString baseUrlString() const;
    virtual QString secureUrlString() const;

    void addApplicationName(QUrlQuery& query) const;
    // HTTPS anywhere, or plain HTTP to this machine (a local staging or test service): the addresses a
    // report, a login, a usage record or an update may be sent to or followed to. No other scheme: a file,
    // data or FTP address is refused wherever it points.
    static bool isSecureOrLoopback(const QUrl& url);
    // The most characters of an address that a message shows: a real service's addresses fit.
    static constexpr int MaxShownAddressChars = 160;
    // The address as messages and the log show it: without a user name, password or query, on one line with
    // its control characters escaped, cut with an ellipsis past MaxShownAddressChars characters.
    static QString shownAddress(const QUrl& url);
    // Whether a request failed before any service answered: no network, the host unknown or not
    // answering, the connection refused or cut, a proxy in the way. Certificate and server errors are not.
    static bool isUnreachable(QNetworkReply::NetworkError error);
    // The same of an ended reply, and only while no answer of the service's had begun: a connection cut
    // after the service answered reached it, and the transfer broke off.
    static bool isUnreachable(const QNetworkReply* reply);
    void addExporter(QMap<QString, QString>& parameters, const QString& exporter) const;

    static const char* const DefaultBaseUrl;
    static const char* const DefaultSecureUrl;

private:
    QString mApplicationName;
};

} // namespace vx
