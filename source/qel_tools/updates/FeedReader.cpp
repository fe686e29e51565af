#include "qel_tools/updates/FeedReader.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>

namespace vx {

namespace {

constexpr qint64 kReadAheadBytes = 64 * 1024;

} // namespace

FeedReader::FeedReader(QNetworkReply* reply, QObject* parent)
    : QObject(parent)
{
    // Once the event loop has ended the program waits for the pool, and so for a parse still running.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [stop = mStop] { *stop = true; });
    watch(reply);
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
    // The network thread takes no more from the socket than this ahead of what was read here, so a
    // stop past the limit also stops the transfer.
    reply->setReadBufferSize(kReadAheadBytes);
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
