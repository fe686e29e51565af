#include "qel_tools/updates/FeedReader.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/updates/StagingLogin.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

#include <climits>

namespace vx {

namespace {

int gDeadlineMs = FeedReader::kDeadlineMs;

// How often a deadline that passed while the user answers the staging login looks again.
constexpr int kAskPollMs = 200;

} // namespace

FeedReader::FeedReader(QNetworkReply* reply, QObject* parent)
    : QObject(parent)
{
    // Once the event loop has ended the program waits for the pool, and so for a parse still running.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [stop = mStop] { *stop = true; });
    // One deadline for the whole read: a timeout between bytes would let a server that drips its
    // answer, or sends it on from one redirect to the next, hold the check for ever.
    mDeadline.setSingleShot(true);
    connect(&mDeadline, &QTimer::timeout, this, &FeedReader::deadlinePassed);
    mDeadlineMs = gDeadlineMs;
    mAskedMs = StagingLogin::askedMs();
    mDeadline.start(mDeadlineMs);
    // Redirects and the request sent again with the login go through the same manager.
    connect(reply->manager(), &QNetworkAccessManager::authenticationRequired, this, &FeedReader::loginRequired);
    watch(reply);
}

void FeedReader::setDeadlineMs(int ms)
{
    gDeadlineMs = ms;
}

QString FeedReader::timedOutHeading()
{
    return tr("The update server did not answer in time.");
}

QString FeedReader::timedOutText() const
{
    return tr("%1 did not send its answer within %2 seconds.")
        .arg(GUrlProvider::shownAddress(mReply ? mReply->url() : QUrl()), QString::number(qMax(1, mDeadlineMs / 1000)));
}

FeedReader::~FeedReader()
{
    *mStop = true;
    if (mReply) {
        mReply->disconnect(this);
        mReply->abort();
        mReply->deleteLater();
    }
}

void FeedReader::watch(QNetworkReply* reply)
{
    mReply = reply;
    // The network layer keeps no more of the answers than the limit and a byte, however they are framed
    // and however fast they come, and ends the transfer there.
    BoundedNetworkAccess::limitAnswer(reply, AppCastFeed::kMaxBytes - mReceived);
    connect(reply, &QIODevice::readyRead, this, &FeedReader::read);
    connect(reply, &QNetworkReply::finished, this, &FeedReader::replyFinished);
}

void FeedReader::read()
{
    if (mTooLarge || !mReply)
        return;
    // One byte past the limit shows that the answers are too large; what comes after it is never taken.
    const QByteArray piece = mReply->read(AppCastFeed::kMaxBytes + 1 - mReceived);
    mReceived += piece.size();
    if (!UpdateUrls::isRedirect(mReply))
        mBody += piece;
    if (mReceived > AppCastFeed::kMaxBytes) {
        mTooLarge = true;
        mBody = QByteArray();
        GDebug(WARN, "FeedReader") << "update feed refused, it is larger than" << AppCastFeed::kMaxBytes
                                   << "bytes:" << GUrlProvider::shownAddress(mReply->url());
        // Ends the reply at once; its finished() comes from inside abort().
        mReply->abort();
    }
}

void FeedReader::replyFinished()
{
    // A read past the limit here ends the reply from inside, and that second finished() is this one.
    if (mEnded)
        return;
    mEnded = true;
    if (mReply->error() == QNetworkReply::NoError)
        read();
    if (mLogin != Login::None && mReply->error() == QNetworkReply::AuthenticationRequiredError) {
        if (mLogin != Login::Asked) {
            goOnAfterLogin();
            return;
        }
        // Still the user's turn; the deadline goes on being looked at.
        mAwaitingLogin = true;
        mEnded = false;
        return;
    }
    // Answered by the network layer after all, or ended otherwise: an answer still to come changes nothing.
    mLogin = Login::None;
    if (mTooLarge) {
        deliver(AppCastFeed::failed(AppCastFeed::TooLarge));
        return;
    }
    const QUrl next = UpdateUrls::nextAddress(mReply, mRedirectsLeft, &mRefusal);
    if (!next.isEmpty()) {
        QNetworkReply* redirected = mReply;
        redirected->disconnect(this);
        redirected->deleteLater();
        mEnded = false;
        watch(UpdateUrls::follow(redirected, next));
        return;
    }
    if (mReply->error() != QNetworkReply::NoError || UpdateUrls::isRedirect(mReply)) {
        deliver(AppCastFeed::failed(AppCastFeed::NoXml));
        return;
    }
    auto* watcher = new QFutureWatcher<AppCastFeed>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { deliver(watcher->result()); });
    watcher->setFuture(QtConcurrent::run([body = std::move(mBody), stop = mStop] {
        const FlagAbortCheck check(stop.get());
        return AppCastFeed::parse(body, &check);
    }));
}

void FeedReader::loginRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    if (reply != mReply || StagingLogin::answer(reply, authenticator) != StagingLogin::Answer::Ask)
        return;
    // Asked once a request: the user's answer, or the one still to come, is this request's.
    if (mLogin != Login::None)
        return;
    mLogin = Login::Asked;
    StagingLogin::ask(this, [this](bool given) { loginAnswered(given); });
}

void FeedReader::loginAnswered(bool given)
{
    if (mLogin != Login::Asked)
        return;
    mLogin = given ? Login::Given : Login::Refused;
    // Otherwise the reply has yet to end with its authentication error, and goes on from there.
    if (mAwaitingLogin)
        goOnAfterLogin();
}

void FeedReader::goOnAfterLogin()
{
    const bool given = mLogin == Login::Given;
    mLogin = Login::None;
    mAwaitingLogin = false;
    if (!given) {
        mEnded = true;
        deliver(AppCastFeed::failed(AppCastFeed::NoXml));
        return;
    }
    QNetworkReply* refused = mReply;
    refused->disconnect(this);
    refused->deleteLater();
    // The page that came with the refusal is no part of the feed.
    mBody.clear();
    mEnded = false;
    watch(UpdateUrls::resend(refused, StagingLogin::authorization()));
}

void FeedReader::deadlinePassed()
{
    // Once the last reply has ended, all that is left is the parse on this machine.
    if (mEnded || !mReply)
        return;
    // The server answered with a request for the login, and the user is answering it: the time that takes
    // is the user's, not the server's, and a box saying that the server did not answer would come over
    // the prompt.
    if (StagingLogin::isAsking()) {
        mDeadline.start(kAskPollMs);
        return;
    }
    const qint64 owed = StagingLogin::askedMs() - mAskedMs;
    if (owed > 0) {
        mAskedMs += owed;
        mDeadline.start(int(qMin<qint64>(owed, INT_MAX)));
        return;
    }
    mTimedOut = true;
    // A reply that waits for the login has ended; the answer, should it still come, changes nothing.
    mLogin = Login::None;
    mAwaitingLogin = false;
    GDebug(WARN, "FeedReader") << "update feed request ended, no whole answer within" << mDeadlineMs
                               << "ms:" << GUrlProvider::shownAddress(mReply->url());
    // Its finished() comes from inside abort(), and ends the read as a failed request.
    mReply->abort();
    if (!mEnded) {
        mEnded = true;
        deliver(AppCastFeed::failed(AppCastFeed::NoXml));
    }
}

void FeedReader::deliver(const AppCastFeed& feed)
{
    // Never from inside the reply's own signals: a receiver may open a box and its event loop there.
    QMetaObject::invokeMethod(
        this,
        [this, feed] {
            emit done(this, feed);
            deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace vx
