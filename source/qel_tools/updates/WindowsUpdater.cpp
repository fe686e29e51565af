/*
 * Runs the update check from request to outcome. The entry points differ in the flags they give
 * startNetworkRequest, which puts them on the request as attributes; feedRead takes them back from
 * the finished reply, so overlapping checks do not mix. A check that is not a query ends through
 * endAfter, with the box from showFeed or from a timeout if there is one, while a query's answer
 * is dropped. The checks share the last address asked and the count behind the busy pointer.
 */
#include "qel_tools/updates/WindowsUpdater.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/CheckEnd.h"
#include "qel_tools/updates/FeedReader.h"
#include "qel_tools/updates/SparkleAutoUpdater.h"
#include "qel_tools/updates/UpdateUrls.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace vx {

WindowsUpdater::WindowsUpdater(QObject* parent)
    : QObject(parent)
    , mNetwork(new BoundedNetworkAccess(this))
{
    // TLS errors are left to fail their request: nothing here ignores them; a login is FeedReader's.
}

WindowsUpdater::~WindowsUpdater()
{
    // Checks by hand still in flight will not reach feedRead any more, so their count is brought
    // down to zero here; otherwise the busy pointer would outlive the updater.
    while (mBusyChecks > 0)
        setBusy(false);
    // Replies still in flight die with the manager and must not reach a half-destroyed updater.
    mNetwork->disconnect(this);
    delete mNetwork;
}

void WindowsUpdater::checkForUpdates()
{
    // The silent check: no box for a failure or for no news, and a skipped version stays skipped.
    startNetworkRequest(false, false, false);
}

void WindowsUpdater::checkForUpdatesMenuItem()
{
    // By hand, the outcome is shown and a version skipped earlier is offered again.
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
    // A query goes out only when the address differs from the last one used. The other checks set
    // that address too but are not held back by it, and a refused address counts as used.
    if (queryOnly && url == mLastUrl)
        return;
    mLastUrl = url;
    if (!GUrlProvider::isSecureOrLoopback(url)) {
        GDebug(WARN, "WindowsUpdater") << "update check refused, it is neither HTTPS nor local:"
                                       << GUrlProvider::shownAddress(url);
        // Nothing was sent, yet a check other than a query ends the usual way: showFeed gets a
        // feed marked NoXml, with the refusal as the reason to show.
        if (!queryOnly)
            endAfter(showFeed(AppCastFeed::failed(AppCastFeed::NoXml), showSkippedUpdates, interactiveMode,
                              UpdateUrls::refusalOf(url), false));
        return;
    }
    QNetworkRequest request = UpdateUrls::request(url);
    request.setAttribute(QueryOnlyAttribute, queryOnly);
    request.setAttribute(InteractiveModeAttribute, interactiveMode);
    request.setAttribute(ShowSkippedUpdatesAttribute, showSkippedUpdates);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    // A query's answer is read too, with the same bound, and dropped.
    auto* reader = new FeedReader(mNetwork->post(request, QByteArray()), this);
    // A check by hand may wait for its server for a while: the pointer shows that it is checking.
    if (interactiveMode)
        setBusy(true);
    connect(reader, &FeedReader::done, this, &WindowsUpdater::feedRead);
}

void WindowsUpdater::feedRead(FeedReader* reader, const AppCastFeed& feed)
{
    const QNetworkReply* reply = reader->reply();
    const QNetworkRequest request = reply->request();
    if (request.attribute(QueryOnlyAttribute).toBool())
        return;
    // Pairs with the setBusy(true) made under the same flag, and comes ahead of the timeout's
    // return so that the count stays balanced.
    if (request.attribute(InteractiveModeAttribute).toBool())
        setBusy(false);
    if (reader->timedOut()) {
        endAfter(request.attribute(InteractiveModeAttribute).toBool()
                     ? GMessageBox::showError(FeedReader::timedOutHeading(), Error(reader->timedOutText()))
                     : nullptr);
        return;
    }
    QString failure = reader->refusal();
    // The reader's own refusal comes first. The reply's error counts only when the feed's status
    // is NoXml; with another status the feed itself explains the outcome.
    if (failure.isEmpty() && feed.status() == AppCastFeed::NoXml && reply->error() != QNetworkReply::NoError)
        failure = ServerText::failureOf(reply);
    endAfter(showFeed(feed, request.attribute(ShowSkippedUpdatesAttribute).toBool(),
                      request.attribute(InteractiveModeAttribute).toBool(), failure,
                      GUrlProvider::isUnreachable(reply)));
}

void WindowsUpdater::endAfter(QObject* box)
{
    CheckEnd(this, [this] { emit checkFinished(); }).keepUntilGone(box);
}

void WindowsUpdater::setBusy(bool busy)
{
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // The count moves before gui is tested, so it stays right without a QGuiApplication. Two
    // overlapping checks take it through 0, 1, 2, 1, 0: the pointer is set on the first step and
    // restored on the last.
    if (busy && mBusyChecks++ == 0 && gui)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    else if (!busy && --mBusyChecks == 0 && gui)
        QGuiApplication::restoreOverrideCursor();
}

GMessageBox* WindowsUpdater::showFeed(const AppCastFeed& feed, bool showSkippedUpdates, bool interactiveMode,
                                      const QString& details, bool unreachable)
{
    if (feed.status() != AppCastFeed::Ok) {
        // A request refused, failed, or that reached no server brought no feed that could be read: why it
        // failed is the reason, not the feed's status.
        const bool failed = feed.status() == AppCastFeed::NoXml && !details.isEmpty();
        if (failed)
            GDebug(WARN, "WindowsUpdater") << "update check failed:" << details;
        if (!interactiveMode)
            return nullptr;
        QString reason;
        switch (feed.status()) {
        case AppCastFeed::NoXml:
            reason = tr("Can't read app cast feed. (No XML)");
            break;
        case AppCastFeed::NotRss:
            reason = tr("Can't read app cast feed. (Not RSS)");
            break;
        case AppCastFeed::TooLarge:
            reason = tr("Can't read app cast feed. (Larger than %1)").arg(AppCastFeed::maxBytesText());
            break;
        case AppCastFeed::TooDeep:
            reason = tr("Can't read app cast feed. (Nested deeper than %1 levels)").arg(AppCastFeed::kMaxDepth);
            break;
        case AppCastFeed::DocumentType:
            reason = tr("Can't read app cast feed. (Has a document type declaration)");
            break;
        case AppCastFeed::TooCostly:
            reason = tr("Can't read app cast feed. (An element with too many attributes or too long a name or text)");
            break;
        default:
            reason = tr("Can't read app cast feed. (No channel found)");
            break;
        }
        // A failed request was logged above, ahead of the silent return; a feed's own fault is
        // logged here.
        if (!failed)
            GDebug(WARN, "WindowsUpdater") << "update check failed:" << reason << details;
        // When failed is set, details is itself the reason and nothing is left to add; otherwise
        // the feed's status gives the reason and details, possibly empty, goes along with it.
        return GMessageBox::showError(unreachable
                                          ? tr("Could not reach the update server. Check your network connection.")
                                          : tr("Update check failed"),
                                      Error(failed ? details : reason), failed ? QString() : details);
    }

    if (const AppCastFeed::Item* newest = feed.newestAfter(QCoreApplication::applicationVersion())) {
        // A skipped version ends the check without a box; a check by hand passes
        // showSkippedUpdates as true and goes on to the offer.
        if (!showSkippedUpdates && GSettings().updaterSkippedVersions().contains(newest->version))
            return nullptr;
        // Constructing the updater is the whole hand-over; the updater says when its offer has ended.
        // NOLINTNEXTLINE(bugprone-unused-raii)
        SparkleAutoUpdater(getUpdateUrl().toString(QUrl::FullyEncoded), feed, interactiveMode);
        return nullptr;
    }
    if (!interactiveMode)
        return nullptr;
    return GMessageBox::information(
        tr("No new updates available"),
        tr("There are no new updates available for %1").arg(QGuiApplication::applicationDisplayName()));
}

} // namespace vx
