/*
 * Sends usage records as JSON to a metrics service, events only while tracking is enabled.
 * submitEvent passes an event by signal to the thread of the Metrics object, where submit adds the
 * ids and the time. sendToServer checks the address and then posts the record, or queues it until
 * initNetworkAccessManager has run. Each open reply is kept in mInFlight with its body until
 * replyFinished, which may first start a further request for a redirect.
 */
#include "qel_tools/metrics/Metrics.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/GTranslationLoader.h"
#include "qel_tools/core/UsageEvents.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUuid>

#include <memory>

namespace vx {

namespace {

// The most a record's request may take, its redirect each again: a service that drips its answer or
// never ends it holds nothing for longer.
constexpr int kRequestTimeoutMs = 30000;

// How many more redirects a request may follow.
const QNetworkRequest::Attribute RedirectsLeftAttribute = QNetworkRequest::User;

} // namespace

Metrics* Metrics::mInstance = nullptr;
const char* const Metrics::ServiceDomain = "metrics.vellumix3d.com";

void Metrics::createInstance(const QString& appId)
{
    mInstance = new Metrics(appId);
    // Set after mInstance, so that a reported event already finds the instance.
    UsageEvents::setReporter(&Metrics::submitEvent);
}

void Metrics::deleteInstance()
{
    // Withdrawn only if it is still this class's reporter; another one set since then stays. It
    // goes before the instance does.
    if (UsageEvents::reporter() == &Metrics::submitEvent)
        UsageEvents::setReporter(nullptr);
    delete mInstance;
    mInstance = nullptr;
}

Metrics* Metrics::instance()
{
    return mInstance;
}

Metrics::Metrics(const QString& appId)
    : mAppId(appId)
{
    // Runs submit directly for a signal from this object's own thread and queues it for any other,
    // so the time counters and the record queue need no lock on this path.
    connect(this, &Metrics::threadSafeSubmit, this, &Metrics::submit, Qt::AutoConnection);
    initUser();
}

Metrics::~Metrics() = default;

void Metrics::initUser()
{
    GSettings settings;
    mUserId = settings.statisticsUUID();
    // A stored id means an earlier run has been here, and its choice about tracking applies.
    if (!mUserId.isEmpty()) {
        mTrackingEnabled = settings.sendStatisticsEnabled();
        return;
    }
    // First start: a random id is made, 32 hex digits without braces or dashes, and tracking stays
    // off until setTrackingEnabled turns it on. Both are saved, so the next start takes the branch
    // above.
    mUserId = QUuid::createUuid().toString(QUuid::Id128);
    mTrackingEnabled = false;
    settings.setStatisticsUUID(mUserId);
    settings.setSendStatisticsEnabled(false);
}

void Metrics::submitEvent(const QString& event, const QHash<QString, QVariant>& properties)
{
    Metrics* metrics = mInstance;
    if (!metrics)
        return;
    QJsonObject object;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    emit metrics->threadSafeSubmit(event, object);
}

void Metrics::submitProperty(const QString& name, const QJsonValue& value)
{
    // The empty event name marks a record that carries properties only; submit then leaves out
    // "e".
    submitEvent(QString(), {{name, value.toVariant()}});
}

void Metrics::submitProperties(const QHash<QString, QVariant>& properties)
{
    submitEvent(QString(), properties);
}

void Metrics::submit(const QString& event, const QJsonObject& properties)
{
    // Tested on delivery, not on emission: an event still queued when the user opts out is
    // dropped.
    if (!mTrackingEnabled)
        return;
    QJsonObject record;
    record.insert(QStringLiteral("c"), mAppId);
    record.insert(QStringLiteral("u"), mUserId);
    // Taken after the test above, so dropped events use up no thousandth.
    record.insert(QStringLiteral("ts"), timestamp());
    if (!event.isEmpty())
        record.insert(QStringLiteral("e"), event);
    if (!properties.isEmpty())
        record.insert(QStringLiteral("p"), properties);
    sendToServer(record);
}

double Metrics::timestamp()
{
    // Events within one second are told apart by thousandths in submission order: s, s.001, s.002 ...
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    // Tests for a different second, not a later one, so a clock set back also starts a new count.
    if (second != mLastEventSecond) {
        mLastEventSecond = second;
        mEventsInSecond = 0;
        return double(second);
    }
    ++mEventsInSecond;
    // Divided once, so that the value is the double nearest to the decimal s.nnn.
    return double(second * 1000 + mEventsInSecond) / 1000.0;
}

void Metrics::setTrackingEnabled(bool on)
{
    // The choice takes effect before the record goes out. That record bypasses submit, which would
    // drop an opt-out because tracking is already off. Each call sends one, even if the value did
    // not change.
    mTrackingEnabled = on;
    GSettings().setSendStatisticsEnabled(on);
    QJsonObject record;
    record.insert(QStringLiteral("c"), mAppId);
    record.insert(QStringLiteral("u"), mUserId);
    record.insert(QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch() / 1000);
    record.insert(QStringLiteral("opt"), on ? QStringLiteral("in") : QStringLiteral("out"));
    sendToServer(record);
}

QString Metrics::id() const
{
    return mTrackingEnabled ? mUserId : QString();
}

QString Metrics::decorateLink(QString link) const
{
    if (!mTrackingEnabled)
        return link;
    // A link that already has a query, such as page?x=1, gets "&", a plain one gets "?".
    link += link.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return link + QStringLiteral("_qz=") + mUserId;
}

void Metrics::openDecoratedLink(const QString& link)
{
    QDesktopServices::openUrl(QUrl(decorateLink(link)));
}

QUrl Metrics::endpoint() const
{
    const QString configured = GSettings().value(SettingsKeys::MetricsEndpoint);
    // An address in the settings replaces the default one, whose host name contains the app id.
    if (!configured.isEmpty())
        return QUrl(configured);
    return QUrl(QStringLiteral("https://t%1.%2/p").arg(mAppId, QString::fromLatin1(ServiceDomain)));
}

void Metrics::sendToServer(const QJsonObject& record)
{
    // Without an app id nothing is sent or queued, the opt-in and opt-out records included.
    if (mAppId.isEmpty())
        return;
    const QUrl address = endpoint();
    // The records carry the user's id: they go nowhere without encryption, whatever the setting says.
    if (!GUrlProvider::isSecureOrLoopback(address)) {
        GDebug(WARN, "Metrics") << "record dropped, the endpoint is neither HTTPS nor on this machine:"
                                << GUrlProvider::shownAddress(address);
        return;
    }
    QNetworkRequest request(address);
    // Redirects are followed here, each with a new reply that gets the answer's bound from the start;
    // Qt's own following would read the answer after a redirect without it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The count travels with the request itself, so each reply can tell how many hops its own
    // chain has left.
    request.setAttribute(RedirectsLeftAttribute, MaxRedirects);
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("qz-qt"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // Until the network access exists, records wait in memory with their address fixed and their
    // time already written, so the delay does not shift them.
    if (mNetwork)
        post(request, body);
    else
        mQueue.append({request, body});
}

// Only the records still waiting, oldest first; those in flight are not among them.
QList<QByteArray> Metrics::queuedBodies() const
{
    QList<QByteArray> bodies;
    for (const auto& entry : mQueue)
        bodies.append(entry.second);
    return bodies;
}

void Metrics::post(const QNetworkRequest& request, const QByteArray& body)
{
    watch(mNetwork->post(request, body), body);
}

void Metrics::watch(QNetworkReply* reply, const QByteArray& body)
{
    // The body is kept because a 307 or 308 answer requires sending it again.
    mInFlight.insert(reply, body);
    // Read as it arrives and thrown away; the network layer keeps no more than the bound and a byte of it.
    BoundedNetworkAccess::limitAnswer(reply, MaxAnswerBytes);
    // Shared, because the count must outlive this call and belongs to one reply.
    auto received = std::make_shared<qint64>(0);
    connect(reply, &QIODevice::readyRead, this, [reply, received] {
        *received += reply->skip(reply->bytesAvailable());
        // An answer of exactly MaxAnswerBytes still passes.
        if (*received > MaxAnswerBytes) {
            GDebug(WARN, "Metrics") << "answer dropped, it is larger than" << MaxAnswerBytes << "bytes";
            // Aborting also emits finished, so the reply is cleaned up in replyFinished; its error
            // keeps followRedirect from acting on it.
            reply->abort();
        }
    });
}

void Metrics::followRedirect(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // Leaves failed replies and ordinary answers alone; 302 / 100 is 3, 200 / 100 is 2.
    if (reply->error() != QNetworkReply::NoError || status / 100 != 3 || location.isEmpty())
        return;
    // The location may be relative, so it is resolved against the address that answered.
    const QUrl target = reply->url().resolved(location);
    // Every hop is tested anew, since an encrypted address can redirect to an unencrypted one.
    if (!GUrlProvider::isSecureOrLoopback(target)) {
        GDebug(WARN, "Metrics") << "redirect refused, it is neither HTTPS nor on this machine:"
                                << GUrlProvider::shownAddress(target);
        return;
    }
    // Copying the request keeps its headers, its timeout and the manual redirect policy for the
    // next hop.
    QNetworkRequest request = reply->request();
    const int redirectsLeft = request.attribute(RedirectsLeftAttribute).toInt();
    // The first request starts with MaxRedirects and each hop takes one off, so 0 means the
    // allowance is used up.
    if (redirectsLeft <= 0) {
        GDebug(WARN, "Metrics") << "redirect refused, there were more than" << MaxRedirects
                                << "of them:" << GUrlProvider::shownAddress(target);
        return;
    }
    request.setUrl(target);
    request.setAttribute(RedirectsLeftAttribute, redirectsLeft - 1);
    // As browsers and Qt do: 307 and 308 send the record again, the others ask for the new address.
    if (status == 307 || status == 308) {
        // Relies on the old reply still being in mInFlight, as its entry holds the body.
        post(request, mInFlight.value(reply));
        return;
    }
    // An invalid value removes the header; a GET has no body to describe.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    watch(mNetwork->get(request), {});
}

void Metrics::initNetworkAccessManager()
{
    // A second call would replace the access and connect the signals again, so it does nothing.
    if (mNetwork)
        return;
    mNetwork = new BoundedNetworkAccess(this);
    // Connected before the queue is emptied, so that no reply can finish unnoticed.
    connect(mNetwork, &QNetworkAccessManager::finished, this, &Metrics::replyFinished);
    connect(mNetwork, &QNetworkAccessManager::sslErrors, this, &Metrics::sslErrors);
    while (!mQueue.isEmpty()) {
        // Oldest first, so the records are posted in the order they were queued.
        const auto [request, body] = mQueue.takeFirst();
        post(request, body);
    }
}

void Metrics::replyFinished(QNetworkReply* reply)
{
    // Comes before the removal, because it reads the body from mInFlight. A follow-up request is
    // thereby entered before the old one leaves, and forceSync does not see an empty table between
    // two hops.
    followRedirect(reply);
    mInFlight.remove(reply);
    // Deleted later, as this runs inside a signal about the reply.
    reply->deleteLater();
}

void Metrics::sslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // Certificate errors are not ignored: the request fails rather than talk to an unchecked peer.
    for (const QSslError& error : errors)
        GDebug(WARN, "Metrics") << "TLS error, request dropped:" << reply->url().host() << error.errorString();
}

void Metrics::forceSync()
{
    // Waits for open replies in up to 20 rounds of 100 ms sleep, about 2 s, plus whatever
    // processEvents waits for events. Processing events is what lets replyFinished empty the
    // table. Records still in mQueue are not waited for.
    for (int i = 0; i < 20 && !mInFlight.isEmpty(); ++i) {
        QThread::msleep(100);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool Metrics::hasTrackingAgreement() const
{
    const GApplicationAddons* addons = GApplicationAddons::instance();
    // Without an addons instance the agreement counts as present.
    return addons ? addons->hasTrackingAgreement() : true;
}

QString Metrics::trackingAgreementText(bool plainText) const
{
    // No agreement gives an empty text, whereas a text that cannot be opened throws.
    if (!hasTrackingAgreement())
        return QString();
    const QString path = GTranslationLoader::instance()->localizedFilename(
        plainText ? QStringLiteral(":/tracking.txt") : QStringLiteral(":/tracking.html"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Failed to load %1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

bool Metrics::trackingAgreementPresented() const
{
    // Asks with the HTML text, the same variant that setTrackingAgreementPresented stores; the two
    // must stay alike.
    return GSettings().trackingAgreementPresented(trackingAgreementText(false));
}

void Metrics::setTrackingAgreementPresented()
{
    GSettings().setTrackingAgreementPresented(trackingAgreementText(false));
}

} // namespace vx
