#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>

class QNetworkAccessManager;
class QNetworkReply;

namespace vx {

// Reports usage events as small JSON records to the metrics service, only after the user opted in.
// One instance per process; any thread reports through the static submitEvent(). Records raised before
// initNetworkAccessManager() wait in a queue and go out, in order, once the network is started.
class Metrics : public QObject
{
    Q_OBJECT
public:
    static void createInstance(const QString& appId);
    static void deleteInstance();
    static Metrics* instance();

    static void submitEvent(const QString& event, const QHash<QString, QVariant>& properties = {});
    static void submitProperty(const QString& name, const QJsonValue& value);
    static void submitProperties(const QHash<QString, QVariant>& properties);

    void initNetworkAccessManager();
    bool trackingEnabled() const { return mTrackingEnabled; }
    void setTrackingEnabled(bool on);
    QString id() const;
    QString decorateLink(QString link) const;
    void forceSync();

    bool hasTrackingAgreement() const;
    QString trackingAgreementText(bool plainText) const;
    bool trackingAgreementPresented() const;
    void setTrackingAgreementPresented();

    // The endpoint: https://t<application id>.<service domain>/p, unless the setting "metrics/endpoint"
    // names a full address (a staging service, or a test's local server).
    QUrl endpoint() const;
    static const char* const ServiceDomain;
    // The service's answers are never read; past this many bytes one is dropped and its transfer ended.
    static constexpr qint64 MaxAnswerBytes = 64 * 1024;
    // How many redirects one record follows, each to an address under the same rule as the endpoint.
    static constexpr int MaxRedirects = 5;

    // Bodies of the requests waiting for the network, in sending order, and the number of requests on
    // the wire (for tests and diagnostics).
    QList<QByteArray> queuedBodies() const;
    int inFlightCount() const { return int(mInFlight.size()); }

signals:
    void threadSafeSubmit(const QString& event, const QJsonObject& properties);

public slots:
    void openDecoratedLink(const QString& link);
    void replyFinished(QNetworkReply* reply);
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void submit(const QString& event, const QJsonObject& properties);

private:
    explicit Metrics(const QString& appId);
    ~Metrics() override;

    void initUser();
    double timestamp();
    void sendToServer(const QJsonObject& record);
    void post(const QNetworkRequest& request, const QByteArray& body);
    // Keeps the reply in flight with the body it sent, its answer read and dropped to the bound.
    void watch(QNetworkReply* reply, const QByteArray& body);
    // Sends the request of an ended reply on to the address its redirect names, under the endpoint's rule.
    void followRedirect(QNetworkReply* reply);

    QString mAppId;
    QString mUserId;
    qint64 mLastEventSecond = -1;
    int mEventsInSecond = 0;
    bool mTrackingEnabled = false;
    QNetworkAccessManager* mNetwork = nullptr;
    QList<QPair<QNetworkRequest, QByteArray>> mQueue;
    // Each request on the wire with its body, which a redirect that keeps the method sends again.
    QHash<QNetworkReply*, QByteArray> mInFlight;

    static Metrics* mInstance;
};

} // namespace vx
