#pragma once

#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/AutoUpdater.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

namespace vx {

class FeedReader;
class GMessageBox;

// The update check: posts to the update service, reads the app cast it answers (FeedReader: bounded,
// parsed off the window's thread), and hands a newer version to the updater. Each request carries its
// own flags, so several checks may be in flight.
class WindowsUpdater : public QObject, public AutoUpdater
{
    Q_OBJECT

public:
    // Request attributes that travel with each request to its reply.
    static constexpr QNetworkRequest::Attribute QueryOnlyAttribute = QNetworkRequest::User;
    static constexpr QNetworkRequest::Attribute InteractiveModeAttribute = QNetworkRequest::Attribute(
        QNetworkRequest::User + 1);
    static constexpr QNetworkRequest::Attribute ShowSkippedUpdatesAttribute = QNetworkRequest::Attribute(
        QNetworkRequest::User + 2);

    explicit WindowsUpdater(QObject* parent = nullptr);
    ~WindowsUpdater() override;

    void checkForUpdates() override;
    void checkForUpdatesMenuItem() override;
    void queryOnly() override;

signals:
    // A check other than a query has ended, whatever its outcome, its box answered (for callers that wait
    // on it). A check that handed a newer version to the updater has ended: the updater's offer follows.
    void checkFinished();

private:
    void startNetworkRequest(bool queryOnly, bool interactiveMode, bool showSkippedUpdates);
    void feedRead(FeedReader* reader, const AppCastFeed& feed);
    // details: why the request was refused or failed (empty when neither), the box's reason; when it
    // never reached the update service (unreachable), the box says so first and gives details after
    // the feed's reason.
    // The box shown, if any.
    GMessageBox* showFeed(const AppCastFeed& feed, bool showSkippedUpdates, bool interactiveMode,
                          const QString& details, bool unreachable);
    // checkFinished once `box` is gone, or at once without one.
    void endAfter(QObject* box);

    // The busy pointer, shown while one or more checks by hand run.
    void setBusy(bool busy);

    QNetworkAccessManager* mNetwork = nullptr;
    QUrl mLastUrl;
    int mBusyChecks = 0;
};

} // namespace vx
