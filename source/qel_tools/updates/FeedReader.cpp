#include "qel_tools/updates/FeedReader.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/ReadAheadLimit.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

namespace vx {

namespace {

constexpr qint64 kReadAheadBytes = 64 * 1024;

int gDeadlineMs = FeedReader::kDeadlineMs;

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
    mDeadline.start(gDeadlineMs);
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
        .arg(GUrlProvider::shownAddress(mReply ? mReply->url() : QUrl()))
        .arg(qMax(1, mDeadline.interval() / 1000));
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
    // The network layer takes no more than this ahead of what was read here, however the answer is
    // framed, so a stop past the limit also stops the transfer.
    ReadAheadLimit::apply(reply, kReadAheadBytes);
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

void FeedReader::deadlinePassed()
{
    // Once the last reply has ended, all that is left is the parse on this machine.
    if (mEnded || !mReply)
        return;
    mTimedOut = true;
    GDebug(WARN, "FeedReader") << "update feed request ended, no whole answer within" << mDeadline.interval()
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
