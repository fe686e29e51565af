#pragma once

#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/CheckEnd.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

namespace vx {

class FeedReader;
class GMessageBox;

// Our own updater, the one the update check hands a newer version to. It fetches the feed named by
// the setting "SUFeedURL" (over HTTPS, or from this machine for a local service; FeedReader reads it,
// bounded and off the window's thread), and offers the newest version: download it, skip it, or be
// reminded later. A chosen download is kept only when its signature verifies against the program's own
// key, and it is never run: the user installs it.
class FeedUpdater : public QObject
{
    Q_OBJECT

public:
    // The one updater of the process, created on first use and owned by the application object.
    static FeedUpdater* sharedUpdater();

    // A check with the updater's own dialogs, also when there is nothing new or the feed fails.
    void checkForUpdates();
    // A check that says nothing unless it finds a version newer than this one and not skipped.
    void checkForUpdatesInBackground();
    // Periodic background checks while the program runs (and automatic updates stay enabled).
    void setAutomaticallyChecksForUpdates(bool on);
    // A feed the update check has just read and parsed: offered as a check of the updater's own would
    // offer it, without fetching it again.
    void offerFeed(const AppCastFeed& feed, bool interactive);
    bool automaticallyChecksForUpdates() const;

    QUrl feedUrl() const;

    // The keys of the feed address and of the automatic checks (the user's choice of automatic
    // updates), from SettingsKeys.
    static const QString FeedUrlKey;
    static const QString AutomaticChecksKey;
    static constexpr int CheckIntervalMs = 24 * 60 * 60 * 1000;
    // The most characters of a feed's version the boxes show: a real one has a few, and the sentence
    // around it stays whole in its box.
    static constexpr int ShownVersionChars = 40;

signals:
    // The user chose to download this version.
    void downloadRequested(const QString& url, const QString& signature, const QString& version);
    // A check has ended, whatever its outcome: its boxes answered, a download chosen ended (for callers that
    // wait on it).
    void checkFinished();

private:
    explicit FeedUpdater(QObject* parent);

    void fetch(bool interactive);
    // The end of a check starting now: checkFinished.
    CheckEnd checkEnd();
    void feedRead(FeedReader* reader, const AppCastFeed& feed, const CheckEnd& end);
    // The newest version of a feed that was read, or that there is none.
    void showFeed(const AppCastFeed& feed, bool interactive, const CheckEnd& end);
    // details: why the request failed, after the failure's text; unreachable: it never reached the
    // update service, and the box says so first.
    GMessageBox* showFailure(const QString& details = QString(), bool unreachable = false);
    void offer(const AppCastFeed::Item& item, const CheckEnd& end);
    // over: the window the offer was shown over, which the download and its box are modal to.
    void downloadUpdate(const AppCastFeed::Item& item, QWidget* over, const CheckEnd& end);

    QNetworkAccessManager* mNetwork = nullptr;
    QTimer mPeriodicCheck;
    bool mOffering = false;
};

} // namespace vx
