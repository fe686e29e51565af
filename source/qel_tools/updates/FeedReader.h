#pragma once

#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/UpdateUrls.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

class QAuthenticator;
class QNetworkReply;

namespace vx {

// Reads an update feed from its reply as the bytes arrive and parses it on a pool thread, so that neither
// a large answer nor its parse holds up the window. Past AppCastFeed::kMaxBytes (the redirects' bodies
// counted too) the reply is ended and the feed is TooLarge, so a hostile service costs at most that much
// memory. Redirects are followed here, each only to an address the update rule admits
// (UpdateUrls::nextAddress), at most UpdateUrls::kMaxRedirects. A failed request (a TLS error, a refused
// login, a server error, a refused redirect) counts as no feed at all, whatever page came with it.
//
// The whole read, redirects included, ends after kDeadlineMs: a server that drips its answer, sends
// nothing, or whose answer the network layer never finishes (a compressed bomb) then counts as no feed,
// and timedOut() says so. The time the user takes to answer the staging login is not counted.
//
// A request for the staging login that the user is to answer (StagingLogin) ends the request with its
// authentication error; the reader then waits for the user's answer and sends the request again with the
// login, or, when none is given, ends with that error.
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
    // Whether the read ended at its deadline.
    bool timedOut() const { return mTimedOut; }
    // The heading of a box that says so, and its text, naming the last address asked.
    static QString timedOutHeading();
    QString timedOutText() const;

    // The time a read may take.
    static constexpr int kDeadlineMs = 20000;
    // For tests: a shorter time for the reads started after it.
    static void setDeadlineMs(int ms);

signals:
    void done(vx::FeedReader* reader, const vx::AppCastFeed& feed);

private:
    enum class Login
    {
        None,    // not asked for
        Asked,   // the user is answering
        Given,   // the user gave it
        Refused, // the user gave none
    };

    void watch(QNetworkReply* reply);
    void loginRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void loginAnswered(bool given);
    // The request sent again with the login once the user gave it, or the read ended without.
    void goOnAfterLogin();
    void read();
    void replyFinished();
    void deliver(const AppCastFeed& feed);
    void deadlinePassed();

    QPointer<QNetworkReply> mReply;
    QByteArray mBody;
    qint64 mReceived = 0;
    int mRedirectsLeft = UpdateUrls::kMaxRedirects;
    QString mRefusal;
    bool mTooLarge = false;
    bool mEnded = false;
    Login mLogin = Login::None;
    // The reply ended for want of the login, and waits for the user's answer.
    bool mAwaitingLogin = false;
    // Shared with the parse, which may outlive the reader.
    std::shared_ptr<std::atomic<bool>> mStop = std::make_shared<std::atomic<bool>>(false);
    bool mTimedOut = false;
    QTimer mDeadline;
    int mDeadlineMs = 0;
    // The staging login's asking time already added to the deadline.
    qint64 mAskedMs = 0;
};

} // namespace vx
