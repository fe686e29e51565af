/*
 * Fetches an update feed, looks in it for a version newer than the running one and takes the user
 * through the offer, the download and the box that names the saved file. A check goes through
 * fetch, feedRead, showFeed, offer and downloadUpdate, with signals and box answers calling back
 * between them; offerFeed joins at showFeed with a feed already parsed. One CheckEnd is made per
 * check and copied along that path, and the boxes and dialogs shown are tied to it. Interactive
 * checks report failures and the lack of news, which background checks keep off the screen.
 */
#include "qel_tools/updates/FeedUpdater.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/DownloadDialog.h"
#include "qel_tools/updates/Ed25519Signature.h"
#include "qel_tools/updates/FeedReader.h"
#include "qel_tools/updates/UpdateUrls.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace vx {

const QString FeedUpdater::FeedUrlKey = SettingsKeys::UpdaterFeedUrl.name();
const QString FeedUpdater::AutomaticChecksKey = SettingsKeys::AutoUpdatesEnabled.name();

namespace {

// Carries the interactive flag on the request itself, so that feedRead can take it from the reply
// and two checks under way at once keep their own flags.
const QNetworkRequest::Attribute InteractiveAttribute = QNetworkRequest::User;

// A version in a sentence: a line break in it would start a line that reads as the program's own.
QString shownVersion(const QString& version)
{
    return ServerText::shown(version, FeedUpdater::ShownVersionChars, ServerText::LineBreaks::Escaped);
}

} // namespace

FeedUpdater* FeedUpdater::sharedUpdater()
{
    // The application object owns the updater and may delete it; QPointer then turns null instead
    // of dangling.
    static QPointer<FeedUpdater> instance;
    if (!instance)
        instance = new FeedUpdater(QCoreApplication::instance());
    return instance;
}

FeedUpdater::FeedUpdater(QObject* parent)
    : QObject(parent)
    , mNetwork(new BoundedNetworkAccess(this))
{
    // The interval is 86,400,000 ms, which fits an int. A QTimer first fires after a whole
    // interval, so creating the updater starts no check by itself.
    mPeriodicCheck.setInterval(CheckIntervalMs);
    // The setting is read again at each tick because it can also be changed in the settings
    // directly, without setAutomaticallyChecksForUpdates stopping the timer.
    connect(&mPeriodicCheck, &QTimer::timeout, this, [this] {
        if (GSettings().autoUpdatesEnabled())
            checkForUpdatesInBackground();
    });
    if (automaticallyChecksForUpdates())
        mPeriodicCheck.start();
}

void FeedUpdater::checkForUpdates()
{
    fetch(true);
}

void FeedUpdater::checkForUpdatesInBackground()
{
    fetch(false);
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    GSettings().setAutoUpdatesEnabled(on);
    // Starting a running QTimer begins its interval anew. Without the isActive test, repeated
    // calls with true, as each background hand-over by SparkleAutoUpdater makes, would keep
    // pushing the next check back.
    if (on && !mPeriodicCheck.isActive())
        mPeriodicCheck.start();
    else if (!on)
        mPeriodicCheck.stop();
}

bool FeedUpdater::automaticallyChecksForUpdates() const
{
    return GSettings().autoUpdatesEnabled();
}

QUrl FeedUpdater::feedUrl() const
{
    // StrictMode makes a malformed address an invalid QUrl rather than a repaired one, and fetch
    // refuses it.
    return QUrl(GSettings().value(SettingsKeys::UpdaterFeedUrl), QUrl::StrictMode);
}

void FeedUpdater::fetch(bool interactive)
{
    // Made before the first return, so that a refused address ends a check like any other outcome.
    const CheckEnd end = checkEnd();
    const QUrl url = feedUrl();
    if (!url.isValid() || !GUrlProvider::isSecureOrLoopback(url)) {
        GDebug(WARN, "FeedUpdater") << "update feed refused, it is neither HTTPS nor local:"
                                    << GUrlProvider::shownAddress(url);
        if (interactive)
            end.keepUntilGone(showFailure(UpdateUrls::refusalOf(url)));
        return;
    }
    QNetworkRequest request = UpdateUrls::request(url);
    // UpdateUrls::follow and UpdateUrls::resend copy the earlier request with its attributes, so a
    // reply they start still carries this flag.
    request.setAttribute(InteractiveAttribute, interactive);
    auto* reader = new FeedReader(mNetwork->get(request), this);
    connect(reader, &FeedReader::done, this,
            [this, end](FeedReader* done, const AppCastFeed& feed) { feedRead(done, feed, end); });
}

// Sorts a finished read into three outcomes: timed out, failed, or a usable feed for showFeed. The
// timeout is tested first, so its own heading and text win whatever status the feed has.
void FeedUpdater::feedRead(FeedReader* reader, const AppCastFeed& feed, const CheckEnd& end)
{
    const QNetworkReply* reply = reader->reply();
    const bool interactive = reply->request().attribute(InteractiveAttribute).toBool();
    if (reader->timedOut()) {
        if (interactive)
            end.keepUntilGone(GMessageBox::showError(FeedReader::timedOutHeading(), Error(reader->timedOutText())));
    } else if (feed.status() != AppCastFeed::Ok) {
        const bool unreachable = GUrlProvider::isUnreachable(reply);
        // The reader's refusal comes before the reply's error text, and the feed statuses below
        // replace both: a feed over the size limit is reported as too large even when the reply
        // has an error too. For a status not named below, with neither text present, the details
        // stay empty.
        QString details = reader->refusal();
        if (details.isEmpty() && reply->error() != QNetworkReply::NoError)
            details = ServerText::failureOf(reply);
        if (feed.status() == AppCastFeed::TooLarge)
            details = tr("The update feed is larger than %1.").arg(AppCastFeed::maxBytesText());
        else if (feed.status() == AppCastFeed::TooDeep)
            details = tr("The update feed nests its elements deeper than %1 levels.").arg(AppCastFeed::kMaxDepth);
        else if (feed.status() == AppCastFeed::DocumentType)
            details = tr("The update feed has a document type declaration, which no update feed needs.");
        else if (feed.status() == AppCastFeed::TooCostly)
            details = tr("The update feed has an element with more attributes, or a name or text longer, than "
                         "any update feed needs.");
        // A background check that fails here leaves its only trace in this log line.
        GDebug(WARN, "FeedUpdater") << "update feed failed:" << details;
        if (interactive)
            end.keepUntilGone(showFailure(details, unreachable));
    } else {
        showFeed(feed, interactive, end);
    }
}

void FeedUpdater::offerFeed(const AppCastFeed& feed, bool interactive)
{
    // No fetch came before this feed, so the check gets its end here.
    showFeed(feed, interactive, checkEnd());
}

CheckEnd FeedUpdater::checkEnd()
{
    return CheckEnd(this, [this] { emit checkFinished(); });
}

void FeedUpdater::showFeed(const AppCastFeed& feed, bool interactive, const CheckEnd& end)
{
    if (const AppCastFeed::Item* newest = feed.newestAfter(QCoreApplication::applicationVersion())) {
        // Skipped versions count only in background checks. With 1.2 skipped, a background check
        // that finds 1.2 stays silent, while checkForUpdates offers it again.
        if (interactive || !GSettings().updaterSkippedVersions().contains(newest->version))
            offer(*newest, end);
    } else if (interactive) {
        end.keepUntilGone(
            GMessageBox::information(tr("You're up to date!"), tr("%1 %2 is currently the newest version available.")
                                                                   .arg(QGuiApplication::applicationDisplayName(),
                                                                        QCoreApplication::applicationVersion())));
    }
}

// The general sentence stays the same for both headings, and the cause goes into the details. The
// box is returned so that the caller can tie the end of its check to it.
GMessageBox* FeedUpdater::showFailure(const QString& details, bool unreachable)
{
    const Error error(tr("An error occurred in retrieving update information. Please try again later."));
    return GMessageBox::showError(unreachable ? tr("Could not reach the update server. Check your network connection.")
                                              : tr("Update Error!"),
                                  error, details);
}

void FeedUpdater::offer(const AppCastFeed::Item& item, const CheckEnd& end)
{
    // One offer at a time: a second check that ends while the user decides adds nothing.
    if (mOffering)
        return;
    // Cleared only by the destroyed handler below, so a path added between here and that
    // connection must not return early, or no offer would be shown again.
    mOffering = true;
    const QString name = QGuiApplication::applicationDisplayName();
    auto* box = new GMessageBox(GMessageBox::Information);
    if (GApplicationAddons* addons = GApplicationAddons::instance())
        box->setIconPixmap(addons->updaterPixmap().scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    box->setWindowTitle(tr("Software Update"));
    // QString::arg given several strings fills all the places in one pass, so a "%3" inside the
    // feed's version would not be replaced by the running version.
    box->setMessage(tr("A new version of %1 is available!").arg(name),
                    tr("%1 %2 is now available - you have %3. Would you like to download it now?")
                        .arg(name, shownVersion(item.version), QCoreApplication::applicationVersion()));
    box->setPlainTexts();
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton* download = box->addButton(tr("Download"), QMessageBox::AcceptRole);
    QPushButton* skip = box->addButton(tr("Skip This Version"), QMessageBox::DestructiveRole);
    box->addButton(tr("Remind Me Later"), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    // However the box goes (answered, or with its window).
    connect(box, &QObject::destroyed, this, [this] { mOffering = false; });
    // The answer handler holds a copy of `end` as well, which lets a chosen download carry on the
    // same check after this box has gone.
    end.keepUntilGone(box);
    // The window the box was asked over: the box itself, answered, may still be the active window.
    const QPointer<QWidget> over = box->parentWidget();
    // The answer comes after this method has returned, so the handler keeps its own copy of the
    // item instead of a reference into the feed.
    box->openAnswered(
        [this, box, download, skip, item, over, end](int) {
            // "Remind Me Later" and closing the box match neither button: nothing is stored, and a
            // later check offers the version again.
            if (box->clickedButton() == download)
                downloadUpdate(item, over, end);
            else if (box->clickedButton() == skip)
                GSettings().addSkippedVersion(item.version);
        },
        this);
}

void FeedUpdater::downloadUpdate(const AppCastFeed::Item& item, QWidget* over, const CheckEnd& end)
{
    // Receivers get the version as the feed gives it, not the shortened form the boxes show, and
    // they get it before the dialog exists.
    emit downloadRequested(item.downloadUrl, item.signature, item.version);
    // The feed names the file and its signature; the key that must have made the signature is ours.
    auto* dialog = new DownloadDialog(item.downloadUrl, Ed25519Signature::updatePublicKey(), item.signature,
                                      item.length, over);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    end.keepUntilGone(dialog);
    // Copied because `item` is a reference that may be gone when the download finishes.
    const QString version = item.version;
    // WA_DeleteOnClose deletes the dialog through the event loop, after `finished` has been
    // emitted, so savedPath() can still be read in this handler.
    connect(dialog, &QDialog::finished, this, [dialog, version, over, end](int result) {
        if (result != QDialog::Accepted)
            return;
        auto* saved = new GMessageBox(GMessageBox::Information, over);
        saved->setMessage(tr("Update downloaded"),
                          tr("%1 %2 was saved to %3. Quit %1 and install it from there.")
                              .arg(QGuiApplication::applicationDisplayName(), shownVersion(version),
                                   ServerText::shownPath(dialog->savedPath())));
        saved->setPlainTexts();
        // Tied while the download dialog still exists, so the check passes from the dialog to this
        // box.
        end.keepUntilGone(saved);
        saved->openAnswered();
    });
    // Returns at once, so the result arrives through `finished` alone.
    dialog->open();
}

} // namespace vx
