#pragma once

#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/UpdateUrls.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class QNetworkReply;

namespace vx {

// Reads an update feed from its reply as the bytes arrive and parses it on a pool thread, so that neither
// a large answer nor its parse holds up the window. Past AppCastFeed::kMaxBytes (the redirects' bodies
// counted too) the reply is ended and the feed is TooLarge, so a hostile service costs at most that much
// memory. Redirects are followed here, each only to an address the update rule admits
// (UpdateUrls::nextAddress), at most UpdateUrls::kMaxRedirects. A failed request (a TLS error, a refused
// login, a server error, a refused redirect) counts as no feed at all, whatever page came with it.
//
// done() comes once; the reader and its reply delete themselves after it, and with the reader's parent.
// The parse stops when the reader goes or the program's event loop ends.
class FeedReader : public QObject
{
    Q_OBJECT

public:
    // The reply of a request made by UpdateUrls::request.
    FeedReader(QNetworkReply* reply, QObject* parent);
    ~FeedReader() override;

    // The last reply, ended (its request, error and attributes), for the receiver of done().
    QNetworkReply* reply() const { return mReply; }
    // Why a redirect was not followed; empty when none was refused.
    QString refusal() const { return mRefusal; }

signals:
    void done(vx::FeedReader* reader, const vx::AppCastFeed& feed);

private:
    void watch(QNetworkReply* reply);
    void read();
    void replyFinished();
    void deliver(const AppCastFeed& feed);

    QPointer<QNetworkReply> mReply;
    QByteArray mBody;
    qint64 mReceived = 0;
    int mRedirectsLeft = UpdateUrls::kMaxRedirects;
    QString mRefusal;
    bool mTooLarge = false;
    bool mEnded = false;
    // Shared with the parse, which may outlive the reader.
    std::shared_ptr<std::atomic<bool>> mStop = std::make_shared<std::atomic<bool>>(false);
};

} // namespace vx
