#pragma once

#include "qel_tools/updates/AutoUpdater.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <QAuthenticator>
class QNetworkAccessManager;
#include <QNetworkReply>

namespace vx {

// The update check: posts to the update service, reads the app cast it answers, and hands a newer
// version to the updater. Each request carries its own flags, so several checks may be in flight.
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

public slots:
    void replyFinished(QNetworkReply* reply);
    void authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    // networkError: the request's error text when it never reached the update service; the box then
    // says so first.
    void parseXML(const QByteArray& data, bool showSkippedUpdates, bool interactiveMode,
                  const QString& networkError = QString());

private:
    void startNetworkRequest(bool queryOnly, bool interactiveMode, bool showSkippedUpdates);

    QNetworkAccessManager* mNetwork = nullptr;
    QUrl mLastUrl;
};

} // namespace vx
