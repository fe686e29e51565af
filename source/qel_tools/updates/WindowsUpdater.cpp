#include "qel_tools/updates/WindowsUpdater.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/SparkleAutoUpdater.h"
#include "qel_tools/updates/StagingLogin.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace vx {

WindowsUpdater::WindowsUpdater(QObject* parent)
    : QObject(parent)
    , mNetwork(new QNetworkAccessManager(this))
{
    // TLS errors are left to fail their request: nothing here ignores them.
    connect(mNetwork, &QNetworkAccessManager::finished, this, &WindowsUpdater::replyFinished);
    connect(mNetwork, &QNetworkAccessManager::authenticationRequired, this, &WindowsUpdater::authenticationRequired);
}

WindowsUpdater::~WindowsUpdater()
{
    // Replies still in flight die with the manager and must not reach a half-destroyed updater.
    mNetwork->disconnect(this);
    delete mNetwork;
}

void WindowsUpdater::checkForUpdates()
{
    startNetworkRequest(false, false, false);
}

void WindowsUpdater::checkForUpdatesMenuItem()
{
    startNetworkRequest(false, true, true);
}

void WindowsUpdater::queryOnly()
{
    if (autoUpdatesEnabled())
        startNetworkRequest(true, false, false);
}

void WindowsUpdater::startNetworkRequest(bool queryOnly, bool interactiveMode, bool showSkippedUpdates)
{
    const QUrl url = getUpdateUrl();
    if (queryOnly && url == mLastUrl)
        return;
    mLastUrl = url;
    QNetworkRequest request(url);
    request.setAttribute(QueryOnlyAttribute, queryOnly);
    request.setAttribute(InteractiveModeAttribute, interactiveMode);
    request.setAttribute(ShowSkippedUpdatesAttribute, showSkippedUpdates);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    mNetwork->post(request, QByteArray());
}

void WindowsUpdater::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QNetworkRequest request = reply->request();
    if (request.attribute(QueryOnlyAttribute).toBool())
        return;
    // A failed request (a TLS error, a refused login, a server error) counts as no feed at all, whatever
    // page came with it.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    parseXML(body, request.attribute(ShowSkippedUpdatesAttribute).toBool(),
             request.attribute(InteractiveModeAttribute).toBool(),
             GUrlProvider::isUnreachable(reply->error()) ? reply->errorString() : QString());
}

void WindowsUpdater::authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    StagingLogin::answer(reply, authenticator);
}

void WindowsUpdater::parseXML(const QByteArray& data, bool showSkippedUpdates, bool interactiveMode,
                              const QString& networkError)
{
    const AppCastFeed feed = AppCastFeed::parse(data);
    if (feed.status() != AppCastFeed::Ok) {
        if (!interactiveMode)
            return;
        QString reason;
        switch (feed.status()) {
        case AppCastFeed::NoXml:
            reason = tr("Can't read app cast feed. (No XML)");
            GDebug(WARN, "WindowsUpdater") << QString::fromUtf8(data);
            break;
        case AppCastFeed::NotRss:
            reason = tr("Can't read app cast feed. (Not RSS)");
            break;
        default:
            reason = tr("Can't read app cast feed. (No channel found)");
            break;
        }
        if (networkError.isEmpty())
            GMessageBox::showError(tr("Update check failed"), Error(reason));
        else
            GMessageBox::showError(tr("Could not reach the update server. Check your network connection."),
                                   Error(reason), networkError);
        return;
    }

    if (const AppCastFeed::Item* newest = feed.newestAfter(QCoreApplication::applicationVersion())) {
        if (!showSkippedUpdates && GSettings().updaterSkippedVersions().contains(newest->version))
            return;
        // NOLINTNEXTLINE(bugprone-unused-raii): constructing the updater is the whole hand-over.
        SparkleAutoUpdater(getUpdateUrl().toString(QUrl::FullyEncoded), interactiveMode);
        return;
    }
    if (interactiveMode)
        GMessageBox::information(
            tr("No new updates available"),
            tr("There are no new updates available for %1").arg(QGuiApplication::applicationDisplayName()));
}

} // namespace vx
