/*
 * Sends http and https GET and POST requests through libcurl while the caller sees an ordinary
 * QNetworkReply; other schemes and operations go to Qt's own manager. Each reply shares one
 * CurlTransfer with a CurlWorker: the worker fills it, and report() empties it on the reply's
 * thread under the transfer's mutex and emits the signals. A queued start() hands the transfer
 * over, so limits set right after the request was made are already in place. transferDone() turns
 * the outcome into a login retry or an error, and end() closes the reply.
 */
#include "qel_tools/app/BoundedNetworkAccess.h"

#include "qel_tools/app/CurlFailure.h"
#include "qel_tools/app/CurlWorker.h"
#include "qel_tools/app/HttpAnswerHead.h"

#include <QAuthenticator>
#include <QSslError>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vx {

namespace {

// Called for statuses of 400 and above. Codes without a case fall into two groups: 502 gives
// UnknownServerError, 429 gives UnknownContentError.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// A reply whose transfer runs on the worker's thread; what it gets comes to this reply's thread as a queued
// call, and is told there as Qt's own replies tell it.
class CurlReply : public QNetworkReply
{
public:
    CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
              std::shared_ptr<CurlWorker> worker, QObject* parent);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

    // A limit set before the event loop runs start() is in place before the worker is given the
    // transfer.
    void limitAnswer(qint64 maxBytes) { mTransfer->maxBytes = maxBytes; }
    void limitStall(qint64 milliseconds) { mTransfer->stallMs = milliseconds; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    // What the worker gave since the last look, as signals.
    void report();
    void start();
    void resumeIfRoom();
    // The answer's status and headers as the reply's attributes.
    void publishHeaders(const HttpAnswerHead& head);
    void transferDone(CURLcode result, CurlTransfer::Cause cause, const HttpAnswerHead& head);
    // Whether a login came for a 401, and the request goes again with it.
    bool retriedWithLogin(const HttpAnswerHead& head);
    void end(QNetworkReply::NetworkError error, const QString& text);
    void failTls(const QString& detail);

    std::shared_ptr<CurlWorker> mWorker;
    std::shared_ptr<CurlTransfer> mTransfer = std::make_shared<CurlTransfer>();
    // True while the worker has the transfer; abort() and the destructor call remove() only then.
    bool mRunning = false;
    // Set when the reply has ended. Slots may call abort() from any signal, so the code looks at
    // this again after emitting and stops if it is set.
    bool mDone = false;
    // The total given to downloadProgress(); -1 means the length is not known.
    qint64 mTotal = -1;
    // A 401's headers and body are held back until it is known whether a login sends the request again:
    // the answer to that is the reply's, as with Qt.
    bool mHeldBack = false;
    // The login sent last, empty until one was given; it is shown again to the receiver when the
    // server refuses it.
    QString mUser;
    QString mPassword;
    // Each resend uses up one, so a request goes out at most four times: once without a login from
    // here and three times with one.
    int mLoginsLeft = 3;
};

CurlReply::CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
                     std::shared_ptr<CurlWorker> worker, QObject* parent)
    : QNetworkReply(parent)
    , mWorker(std::move(worker))
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    // Unbuffered, so QIODevice keeps no second copy: the bytes wait in the transfer's buffer, and
    // its size decides whether a paused transfer may go on.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    CurlTransfer& transfer = *mTransfer;
    transfer.body = std::move(body);
    transfer.url = request.url().toEncoded();
    transfer.receiver = this;
    transfer.news = [this] { report(); };
    transfer.holdBack401 = true;
    CurlWorker::prepare(mTransfer);
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // As Qt's own layer: no proxy unless the program sets one, whatever the environment says.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // libcurl applies this to the whole transfer, not to a pause between bytes; silence is bounded
    // by limitStall(). Zero or less sets no limit here.
    if (request.transferTimeout() > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.transferTimeout()));
    if (operation == QNetworkAccessManager::PostOperation) {
        // libcurl does not copy POSTFIELDS, so the body must stay unchanged in the transfer, also
        // for a resend with a login. The explicit size lets it hold zero bytes.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.constData());
    }
    bool agent = false;
    bool encoding = false;
    for (const QByteArray& name : request.rawHeaderList()) {
        // Header names are compared without case, so a request's own "user-agent" also keeps the
        // default below from being added.
        agent = agent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        encoding = encoding || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
        transfer.headerList = curl_slist_append(transfer.headerList,
                                                (name + ": " + request.rawHeader(name)).constData());
    }
    if (!agent)
        transfer.headerList = curl_slist_append(transfer.headerList, "User-Agent: Mozilla/5.0");
    // The body goes at once, as Qt sends it, without waiting for the server's leave.
    transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    // libcurl keeps only the pointer to this list, which is why the transfer holds it for as long
    // as the handle may use it.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    // The encodings libcurl can undo, unless the request asks for its own.
    if (!encoding)
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // The bounds a caller sets right after get() or post() hold from the first byte.
    QMetaObject::invokeMethod(this, &CurlReply::start, Qt::QueuedConnection);
}

CurlReply::~CurlReply()
{
    {
        // The receiver is cleared before the transfer is removed, so that news is not aimed at a
        // reply being destroyed.
        std::lock_guard lock(mTransfer->mutex);
        mTransfer->receiver = nullptr;
    }
    if (mRunning)
        mWorker->remove(mTransfer);
}

// Runs from the constructor's queued call and again from retriedWithLogin(). If abort() came
// before the first run, mDone is set and the worker never gets the transfer.
void CurlReply::start()
{
    if (mDone)
        return;
    mRunning = true;
    mWorker->add(mTransfer);
}

void CurlReply::abort()
{
    if (mDone)
        return;
    // The transfer leaves the worker before its buffer is cleared. Clearing mRunning keeps the
    // destructor from removing it a second time.
    if (mRunning) {
        mRunning = false;
        mWorker->remove(mTransfer);
    }
    {
        std::lock_guard lock(mTransfer->mutex);
        mTransfer->buffer.clear();
    }
    end(OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 CurlReply::bytesAvailable() const
{
    std::lock_guard lock(mTransfer->mutex);
    return mTransfer->buffer.size() + QNetworkReply::bytesAvailable();
}

// Zero means no limit. A larger size can make room for a paused transfer, so it is checked at once
// instead of at the next read.
void CurlReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    mTransfer->readAhead = size;
    resumeIfRoom();
}

qint64 CurlReply::readData(char* data, qint64 maxSize)
{
    qint64 size = 0;
    {
        std::lock_guard lock(mTransfer->mutex);
        QByteArray& buffer = mTransfer->buffer;
        // An empty buffer means "nothing yet" while the transfer runs and the end of the data once
        // the reply is done. Bytes left over at finished() can still be read before -1 comes.
        if (buffer.isEmpty())
            return mDone ? -1 : 0;
        size = qMin<qint64>(maxSize, buffer.size());
        memcpy(data, buffer.constData(), size_t(size));
        buffer.remove(0, size);
    }
    // Called after the block above has released the mutex, because resumeIfRoom() locks it again.
    resumeIfRoom();
    return size;
}

void CurlReply::resumeIfRoom()
{
    {
        std::lock_guard lock(mTransfer->mutex);
        const qint64 readAhead = mTransfer->readAhead;
        // Asks only for a paused transfer, once until resumeAsked is cleared, and only with room:
        // with a read-ahead of 1000, a buffer of 1000 bytes stays paused and one of 999 resumes.
        if (!mTransfer->paused || mTransfer->resumeAsked || (readAhead > 0 && mTransfer->buffer.size() >= readAhead))
            return;
        mTransfer->resumeAsked = true;
    }
    mWorker->resume(mTransfer);
}

void CurlReply::publishHeaders(const HttpAnswerHead& head)
{
    mHeldBack = false;
    // At most HttpAnswerHead::kMaxFields names, each once: Qt looks each new one up in those set before.
    const QList<QPair<QByteArray, QByteArray>> headers = head.headers();
    for (const auto& [name, value] : headers)
        setRawHeader(name, value);
    const int status = head.status();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, head.reasonPhrase());
    const QByteArray location = head.header("Location");
    // Only a 3xx answer gives a redirect target; a Location on a 201 stays a plain header. A
    // relative Location is passed on unresolved.
    if (status / 100 == 3 && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
    bool known = false;
    const qint64 length = head.header("Content-Length").toLongLong(&known);
    // With a Content-Encoding the length counts encoded bytes, not the decoded ones a reader gets.
    // So "1200" alone gives 1200, while "1200" with gzip, or a missing or unreadable length, gives
    // -1.
    mTotal = known && head.header("Content-Encoding").isEmpty() ? length : -1;
}

// Takes all the news in one locked step, then emits with the mutex free, since slots may call
// read() or abort(), which lock it. The order is headers, bytes, end.
void CurlReply::report()
{
    bool newHeaders = false;
    bool newBytes = false;
    bool done = false;
    qint64 received = 0;
    CURLcode result = CURLE_OK;
    CurlTransfer::Cause cause = CurlTransfer::Cause::None;
    HttpAnswerHead head;
    {
        std::lock_guard lock(mTransfer->mutex);
        CurlTransfer& transfer = *mTransfer;
        transfer.told = false;
        // exchange() reads and clears each flag under the same lock, so one piece of news is told
        // once and later news sets the flag anew.
        newHeaders = std::exchange(transfer.newHeaders, false);
        newBytes = std::exchange(transfer.newBytes, false);
        done = std::exchange(transfer.done, false);
        received = transfer.received;
        result = transfer.result;
        cause = transfer.cause;
        mHeldBack = transfer.heldBack;
        if (newHeaders || done)
            head = transfer.head;
    }
    // A report queued before abort() may still arrive after it; nothing may be emitted once the
    // reply has finished.
    if (mDone)
        return;
    if (newHeaders) {
        publishHeaders(head);
        emit metaDataChanged();
        if (mDone)
            return;
    }
    if (newBytes) {
        emit readyRead();
        if (mDone)
            return;
        emit downloadProgress(received, mTotal);
        if (mDone)
            return;
    }
    if (done)
        transferDone(result, cause, head);
}

bool CurlReply::retriedWithLogin(const HttpAnswerHead& head)
{
    // Returns true only when the request is on its way again; the caller must then emit nothing.
    // False leaves the 401 as the reply's answer.
    if (!mHeldBack || mLoginsLeft <= 0 || !manager())
        return false;
    const QByteArray offered = head.header("WWW-Authenticate").toLower();
    long method = CURLAUTH_NONE;
    // The header is searched in lower case and Basic is looked for first, so an offer of both
    // Digest and Basic picks Basic.
    if (offered.contains("basic"))
        method = CURLAUTH_BASIC;
    else if (offered.contains("digest"))
        method = CURLAUTH_DIGEST;
    if (method == CURLAUTH_NONE)
        return false;
    QAuthenticator authenticator;
    // As Qt does: the login that was refused, so that the receiver can tell a refusal from a first ask.
    if (!mUser.isEmpty() || !mPassword.isEmpty()) {
        authenticator.setUser(mUser);
        authenticator.setPassword(mPassword);
    }
    // The authenticator lives on this stack frame, so a receiver has to fill it in before its slot
    // returns. Leaving both user and password empty declines the login.
    emit manager()->authenticationRequired(this, &authenticator);
    if (mDone || (authenticator.user().isEmpty() && authenticator.password().isEmpty()))
        return false;
    --mLoginsLeft;
    mUser = authenticator.user();
    mPassword = authenticator.password();
    // The worker let the handle go when the transfer ended; it is this thread's until it goes back.
    CURL* easy = mTransfer->easy;
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, method);
    // libcurl copies these strings, so the temporary byte arrays may go at the end of each line.
    curl_easy_setopt(easy, CURLOPT_USERNAME, mUser.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, mPassword.toUtf8().constData());
    {
        std::lock_guard lock(mTransfer->mutex);
        mTransfer->forgetAnswer();
    }
    mHeldBack = false;
    start();
    return true;
}

void CurlReply::transferDone(CURLcode result, CurlTransfer::Cause cause, const HttpAnswerHead& head)
{
    using Cause = CurlTransfer::Cause;
    mRunning = false;
    // A dropped page counts as a completed answer, so the login try and the status check below run
    // as for any other.
    if (cause == Cause::PageDropped)
        result = CURLE_OK;
    if (result == CURLE_OK && retriedWithLogin(head))
        return;
    // No login came, so the 401's headers are published now, before the error is told.
    if (mHeldBack) {
        {
            std::lock_guard lock(mTransfer->mutex);
            mTransfer->received = 0;
        }
        publishHeaders(head);
        emit metaDataChanged();
        if (mDone)
            return;
    }
    const QString detail = QString::fromUtf8(mTransfer->errorText);
    // A cause names the limit or rule that ended the transfer, so it is told ahead of libcurl's
    // result. None and PageDropped go on to the checks below.
    switch (cause) {
    case Cause::HeadTooLarge:
        end(ProtocolFailure,
            QStringLiteral("The server's answer has a head larger than %1 KiB.").arg(HttpAnswerHead::kMaxBytes / 1024));
        return;
    case Cause::TooManyFields:
        end(ProtocolFailure,
            QStringLiteral("The server's answer has more than %1 header lines.").arg(HttpAnswerHead::kMaxFields));
        return;
    case Cause::TransferCoding:
        end(ProtocolFailure, QStringLiteral("The server sent its answer in a transfer coding that was not asked for "
                                            "(%1).")
                                 .arg(QString::fromLatin1(mTransfer->codings)));
        return;
    case Cause::Framing:
        // Shifting by 20 turns bytes into whole MiB: 3145728 becomes 3.
        end(ProtocolFailure, QStringLiteral("The server sent more than %1 MiB beside its answer's content.")
                                 .arg(CurlTransfer::kFramingBytes >> 20));
        return;
    case Cause::Stalled:
        // Milliseconds are shown as seconds with up to three significant digits: 2500 reads "2.5
        // s".
        end(TimeoutError, QStringLiteral("The server sent nothing of its answer for %1 s.")
                              .arg(mTransfer->stallMs / 1000.0, 0, 'g', 3));
        return;
    case Cause::OverLimit:
        end(UnknownContentError, QStringLiteral("The answer is larger than %1 bytes.").arg(mTransfer->maxBytes));
        return;
    case Cause::None:
    case Cause::PageDropped:
        break;
    }
    CurlFailure::Seen seen;
    {
        std::lock_guard lock(mTransfer->mutex);
        seen.headBegan = mTransfer->headBegan;
        seen.answerBegan = mTransfer->answerBegan;
    }
    long requestBytes = 0;
    curl_easy_getinfo(mTransfer->easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    seen.requestSent = requestBytes > 0;
    seen.host = url().host();
    seen.scheme = url().scheme();
    seen.detail = detail;
    const CurlFailure failure = CurlFailure::of(result, seen);
    // Transfer failures go before the status, so a 404 whose transfer also failed is told as the
    // failure. Only a transfer without one is judged by its status.
    if (failure.tls) {
        failTls(detail);
    } else if (failure.kind != NoError) {
        end(failure.kind, failure.text);
    } else if (head.status() >= 400) {
        // The user info is removed so that a login in the URL does not get into the error text.
        end(errorOfStatus(head.status()), QStringLiteral("Error transferring %1 - server replied: %2")
                                              .arg(url().toString(QUrl::RemoveUserInfo), head.reasonPhrase()));
    } else {
        end(NoError, QString());
    }
}

void CurlReply::failTls(const QString& detail)
{
    // The certificate's fault as Qt names it, for those who log the manager's sslErrors(); the request
    // ends all the same, nothing here or there ignores it.
    long verifyResult = 0;
    curl_easy_getinfo(mTransfer->easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    QSslError::SslError kind = QSslError::NoError;
    // A result of 0 keeps NoError: no sslErrors() is emitted and libcurl's own text is used. A
    // result of 10 becomes CertificateExpired, and Qt's wording replaces that text.
    switch (verifyResult) {
    case 2:
        kind = QSslError::UnableToGetIssuerCertificate;
        break;
    case 9:
        kind = QSslError::CertificateNotYetValid;
        break;
    case 10:
        kind = QSslError::CertificateExpired;
        break;
    case 18:
        kind = QSslError::SelfSignedCertificate;
        break;
    case 19:
        kind = QSslError::SelfSignedCertificateInChain;
        break;
    case 20:
        kind = QSslError::UnableToGetLocalIssuerCertificate;
        break;
    case 21:
        kind = QSslError::UnableToVerifyFirstCertificate;
        break;
    case 62:
        kind = QSslError::HostNameMismatch;
        break;
    default:
        if (verifyResult != 0)
            kind = QSslError::UnspecifiedError;
        break;
    }
    QString text = detail;
    if (kind != QSslError::NoError) {
        const QSslError error(kind);
        text = error.errorString();
        // While sslErrors() is emitted the reply counts as done, so an abort() from a slot returns
        // at once and end() below stays the only one to finish it.
        mDone = true;
        emit sslErrors({error});
        mDone = false;
    }
    end(SslHandshakeFailedError, QStringLiteral("SSL handshake failed: %1").arg(text));
}

// mDone is set before any signal, so abort() from a slot does nothing and finished() is not
// emitted twice. An error is told before finished(), and setFinished() comes first so that
// isFinished() is already true in its slots.
void CurlReply::end(QNetworkReply::NetworkError error, const QString& text)
{
    mDone = true;
    if (error != NoError) {
        setError(error, text);
        emit errorOccurred(error);
    }
    setFinished(true);
    emit finished();
}

} // namespace

BoundedNetworkAccess::BoundedNetworkAccess(QObject* parent)
    : QNetworkAccessManager(parent)
{
}

BoundedNetworkAccess::~BoundedNetworkAccess() = default;

void BoundedNetworkAccess::limitAnswer(QNetworkReply* reply, qint64 maxBytes)
{
    // Replies made by Qt's own manager fail the cast, as does a null pointer, and are left without
    // this limit.
    if (auto* curlReply = dynamic_cast<CurlReply*>(reply))
        curlReply->limitAnswer(maxBytes);
}

void BoundedNetworkAccess::limitStall(QNetworkReply* reply, int milliseconds)
{
    if (auto* curlReply = dynamic_cast<CurlReply*>(reply))
        curlReply->limitStall(milliseconds);
}

QNetworkReply* BoundedNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // A PUT, or a GET of a file: URL, is answered by Qt itself.
    if (!web || (operation != GetOperation && operation != PostOperation))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // The services' bodies are a report or a record, made in memory.
    QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    // The shared worker is fetched at the first web request. Each reply holds its own reference,
    // so the worker lasts as long as a reply needs it.
    if (!mWorker)
        mWorker = CurlWorker::shared();
    return new CurlReply(operation, request, std::move(body), mWorker, this);
}

} // namespace vx
