#include "qel_tools/app/BoundedNetworkAccess.h"

#include "qel_tools/app/HttpAnswerHead.h"

#include <QAuthenticator>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QSslError>
#include <QTimer>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vx {

namespace {

class CurlReply;

// libcurl's multi handle of one thread, driven by that thread's event loop: a notifier per socket libcurl
// watches and one timer for its time-outs. It lives as long as a reply of the thread uses it.
class CurlDriver
{
public:
    CurlDriver();
    ~CurlDriver();
    CurlDriver(const CurlDriver&) = delete;
    CurlDriver& operator=(const CurlDriver&) = delete;

    static std::shared_ptr<CurlDriver> forThisThread();

    void add(CURL* easy);
    void remove(CURL* easy);
    // A reply with new bytes or headers, told after libcurl has returned.
    void touched(CurlReply* reply);
    // Resumes a paused transfer from the event loop, outside the reader's read().
    void resumeSoon(CurlReply* reply);

private:
    struct Watch
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int timerCallback(CURLM* multi, long timeoutMs, void* self);
    void act(curl_socket_t socket, int events);
    // Tells the replies what libcurl did: their new bytes first, then their ends.
    void report();

    CURLM* mMulti = nullptr;
    QTimer mTimer;
    QList<QPointer<CurlReply>> mTouched;
    QSet<Watch*> mWatches;
};

thread_local std::weak_ptr<CurlDriver> tDriver;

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

class CurlReply : public QNetworkReply
{
public:
    CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
              QObject* parent);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override { return mBuffer.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

    void limitAnswer(qint64 maxBytes) { mMaxBytes = maxBytes; }
    // What libcurl gave since the last report, as signals.
    void report();
    void resume();
    void transferDone(CURLcode result);
    CURL* easy() const { return mEasy; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    size_t take(const char* data, size_t size);
    void touch();
    void headersDone();
    // The answer's status and headers as the reply's attributes, and metaDataChanged() to come.
    void publishHeaders();
    void start();
    // Whether a login came for a 401, and the request goes again with it.
    bool retriedWithLogin();
    void end(QNetworkReply::NetworkError error, const QString& text);
    void failTls(const QString& detail);

    std::shared_ptr<CurlDriver> mDriver = CurlDriver::forThisThread();
    CURL* mEasy = nullptr;
    curl_slist* mHeaderList = nullptr;
    QByteArray mBody;
    QByteArray mUrl;
    char mErrorText[CURL_ERROR_SIZE] = {};
    bool mRunning = false;
    bool mDone = false;
    bool mPaused = false;
    bool mResumeAsked = false;
    qint64 mMaxBytes = -1;
    bool mOverLimit = false;
    // The answer as it arrived and not yet read.
    QByteArray mBuffer;
    qint64 mReceived = 0;
    qint64 mTotal = -1;
    bool mNewBytes = false;
    bool mNewHeaders = false;
    // A 401's headers and body are held back until it is known whether a login sends the request again:
    // the answer to that is the reply's, as with Qt.
    bool mHeldBack = false;
    bool mTouched = false;
    HttpAnswerHead mHead;
    QString mUser;
    QString mPassword;
    int mLoginsLeft = 3;
};

CurlDriver::CurlDriver()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    mMulti = curl_multi_init();
    curl_multi_setopt(mMulti, CURLMOPT_SOCKETFUNCTION, &CurlDriver::socketCallback);
    curl_multi_setopt(mMulti, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(mMulti, CURLMOPT_TIMERFUNCTION, &CurlDriver::timerCallback);
    curl_multi_setopt(mMulti, CURLMOPT_TIMERDATA, this);
    mTimer.setSingleShot(true);
    QObject::connect(&mTimer, &QTimer::timeout, &mTimer, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlDriver::~CurlDriver()
{
    // Every reply, and so every easy handle, is gone by now; the multi handle closes the connections it
    // kept, and the watches of those it does not say it closed go too.
    curl_multi_cleanup(mMulti);
    qDeleteAll(mWatches);
}

std::shared_ptr<CurlDriver> CurlDriver::forThisThread()
{
    std::shared_ptr<CurlDriver> driver = tDriver.lock();
    if (!driver) {
        driver = std::make_shared<CurlDriver>();
        tDriver = driver;
    }
    return driver;
}

void CurlDriver::add(CURL* easy)
{
    curl_multi_add_handle(mMulti, easy);
}

void CurlDriver::remove(CURL* easy)
{
    curl_multi_remove_handle(mMulti, easy);
}

void CurlDriver::touched(CurlReply* reply)
{
    mTouched.append(reply);
}

void CurlDriver::resumeSoon(CurlReply* reply)
{
    QTimer::singleShot(0, reply, [this, reply] {
        reply->resume();
        report();
    });
}

int CurlDriver::socketCallback(CURL*, curl_socket_t socket, int what, void* self, void* watchData)
{
    auto* driver = static_cast<CurlDriver*>(self);
    auto* watch = static_cast<Watch*>(watchData);
    if (what == CURL_POLL_REMOVE) {
        // A notifier may be in the middle of telling its activation: it goes when the event loop is back.
        if (watch) {
            for (QSocketNotifier* notifier : {watch->read.release(), watch->write.release()}) {
                if (notifier) {
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                }
            }
            driver->mWatches.remove(watch);
            delete watch;
        }
        curl_multi_assign(driver->mMulti, socket, nullptr);
        return 0;
    }
    if (!watch) {
        watch = new Watch;
        const auto notifier = [driver, socket](QSocketNotifier::Type type, int events) {
            auto made = std::make_unique<QSocketNotifier>(qintptr(socket), type);
            QObject::connect(made.get(), &QSocketNotifier::activated, made.get(),
                             [driver, socket, events] { driver->act(socket, events); });
            return made;
        };
        watch->read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
        watch->write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
        curl_multi_assign(driver->mMulti, socket, watch);
        driver->mWatches.insert(watch);
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    return 0;
}

int CurlDriver::timerCallback(CURLM*, long timeoutMs, void* self)
{
    auto* driver = static_cast<CurlDriver*>(self);
    if (timeoutMs < 0)
        driver->mTimer.stop();
    else
        driver->mTimer.start(int(qMin<long>(timeoutMs, INT_MAX)));
    return 0;
}

void CurlDriver::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(mMulti, socket, events, &running);
    report();
}

void CurlDriver::report()
{
    const QList<QPointer<CurlReply>> touched = std::exchange(mTouched, {});
    for (const QPointer<CurlReply>& reply : touched) {
        if (reply)
            reply->report();
    }
    // Ended transfers are taken from the multi handle before any of them is told: a receiver may run an
    // event loop of its own, in which libcurl is driven on.
    QList<QPair<QPointer<CurlReply>, CURLcode>> ended;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(mMulti, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CurlReply* reply = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &reply);
        ended.append({reply, message->data.result});
    }
    for (const auto& [reply, result] : ended) {
        if (reply)
            remove(reply->easy());
    }
    for (const auto& [reply, result] : ended) {
        if (reply)
            reply->transferDone(result);
    }
}

CurlReply::CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
                     QObject* parent)
    : QNetworkReply(parent)
    , mEasy(curl_easy_init())
    , mBody(std::move(body))
    , mUrl(request.url().toEncoded())
{
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    curl_easy_setopt(mEasy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(mEasy, CURLOPT_URL, mUrl.constData());
    curl_easy_setopt(mEasy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(mEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(mEasy, CURLOPT_ERRORBUFFER, mErrorText);
    // As Qt's own layer: no proxy unless the program sets one, whatever the environment says.
    curl_easy_setopt(mEasy, CURLOPT_PROXY, "");
    curl_easy_setopt(mEasy, CURLOPT_WRITEFUNCTION, &CurlReply::writeCallback);
    curl_easy_setopt(mEasy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(mEasy, CURLOPT_HEADERFUNCTION, &CurlReply::headerCallback);
    curl_easy_setopt(mEasy, CURLOPT_HEADERDATA, this);
    if (request.transferTimeout() > 0)
        curl_easy_setopt(mEasy, CURLOPT_TIMEOUT_MS, long(request.transferTimeout()));
    if (operation == QNetworkAccessManager::PostOperation) {
        curl_easy_setopt(mEasy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(mBody.size()));
        curl_easy_setopt(mEasy, CURLOPT_POSTFIELDS, mBody.constData());
    }
    bool agent = false;
    bool encoding = false;
    for (const QByteArray& name : request.rawHeaderList()) {
        agent = agent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        encoding = encoding || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
        mHeaderList = curl_slist_append(mHeaderList, (name + ": " + request.rawHeader(name)).constData());
    }
    if (!agent)
        mHeaderList = curl_slist_append(mHeaderList, "User-Agent: Mozilla/5.0");
    // The body goes at once, as Qt sends it, without waiting for the server's leave.
    mHeaderList = curl_slist_append(mHeaderList, "Expect:");
    curl_easy_setopt(mEasy, CURLOPT_HTTPHEADER, mHeaderList);
    // The encodings libcurl can undo, unless the request asks for its own.
    if (!encoding)
        curl_easy_setopt(mEasy, CURLOPT_ACCEPT_ENCODING, "");
    start();
}

CurlReply::~CurlReply()
{
    if (mRunning)
        mDriver->remove(mEasy);
    curl_easy_cleanup(mEasy);
    curl_slist_free_all(mHeaderList);
}

void CurlReply::start()
{
    mRunning = true;
    mDriver->add(mEasy);
}

void CurlReply::abort()
{
    if (mDone)
        return;
    if (mRunning) {
        mRunning = false;
        mDriver->remove(mEasy);
    }
    mBuffer.clear();
    end(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void CurlReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (mPaused && (size <= 0 || mBuffer.size() < size) && !mResumeAsked) {
        mResumeAsked = true;
        mDriver->resumeSoon(this);
    }
}

qint64 CurlReply::readData(char* data, qint64 maxSize)
{
    if (mBuffer.isEmpty())
        return mDone ? -1 : 0;
    const qint64 size = qMin<qint64>(maxSize, mBuffer.size());
    memcpy(data, mBuffer.constData(), size_t(size));
    mBuffer.remove(0, size);
    if (mPaused && mBuffer.size() < readBufferSize() && !mResumeAsked) {
        mResumeAsked = true;
        mDriver->resumeSoon(this);
    }
    return size;
}

void CurlReply::resume()
{
    mResumeAsked = false;
    if (!mPaused || !mRunning)
        return;
    mPaused = false;
    // libcurl may hand over what it held back from inside this call.
    curl_easy_pause(mEasy, CURLPAUSE_CONT);
}

size_t CurlReply::writeCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlReply*>(self)->take(data, size * count);
}

size_t CurlReply::take(const char* data, size_t size)
{
    if (mHeldBack) {
        // Its page is dropped, and bounded all the same.
        mReceived += qint64(size);
        return mMaxBytes >= 0 && mReceived > mMaxBytes ? 0 : size;
    }
    if (mMaxBytes >= 0) {
        // One byte past the bound shows the reader that the answer is too large; nothing further is kept,
        // and the transfer ends here.
        const qint64 room = mMaxBytes + 1 - mReceived;
        const qint64 kept = qMin<qint64>(room, qint64(size));
        mBuffer.append(data, qsizetype(kept));
        mReceived += kept;
        mNewBytes = mNewBytes || kept > 0;
        touch();
        if (kept < qint64(size) || mReceived > mMaxBytes) {
            mOverLimit = true;
            return 0;
        }
        return size;
    }
    // Past the reader's read-ahead the transfer waits; libcurl keeps this piece until it goes on.
    if (readBufferSize() > 0 && mBuffer.size() >= readBufferSize()) {
        mPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    mBuffer.append(data, qsizetype(size));
    mReceived += qint64(size);
    mNewBytes = true;
    touch();
    return size;
}

void CurlReply::touch()
{
    if (!std::exchange(mTouched, true))
        mDriver->touched(this);
}

size_t CurlReply::headerCallback(char* data, size_t size, size_t count, void* self)
{
    auto* reply = static_cast<CurlReply*>(self);
    if (reply->mHead.addLine(QByteArray(data, qsizetype(size * count))))
        reply->headersDone();
    // A head without end ends its transfer.
    return reply->mHead.tooLarge() ? 0 : size * count;
}

void CurlReply::headersDone()
{
    if (mHead.status() == 401 && manager()) {
        mHeldBack = true;
        return;
    }
    publishHeaders();
}

void CurlReply::publishHeaders()
{
    mHeldBack = false;
    const QList<QPair<QByteArray, QByteArray>> headers = mHead.headers();
    for (const auto& [name, value] : headers)
        setRawHeader(name, value);
    const int status = mHead.status();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, mHead.reasonPhrase());
    const QByteArray location = mHead.header("Location");
    if (status / 100 == 3 && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
    bool known = false;
    const qint64 length = mHead.header("Content-Length").toLongLong(&known);
    mTotal = known && mHead.header("Content-Encoding").isEmpty() ? length : -1;
    mNewHeaders = true;
    touch();
}

void CurlReply::report()
{
    mTouched = false;
    if (mDone)
        return;
    if (std::exchange(mNewHeaders, false))
        emit metaDataChanged();
    if (mDone)
        return;
    if (std::exchange(mNewBytes, false)) {
        emit readyRead();
        if (!mDone)
            emit downloadProgress(mReceived, mTotal);
    }
}

bool CurlReply::retriedWithLogin()
{
    if (!mHeldBack || mLoginsLeft <= 0)
        return false;
    const QByteArray offered = mHead.header("WWW-Authenticate").toLower();
    long method = CURLAUTH_NONE;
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
    emit manager()->authenticationRequired(this, &authenticator);
    if (mDone || (authenticator.user().isEmpty() && authenticator.password().isEmpty()))
        return false;
    --mLoginsLeft;
    mUser = authenticator.user();
    mPassword = authenticator.password();
    curl_easy_setopt(mEasy, CURLOPT_HTTPAUTH, method);
    curl_easy_setopt(mEasy, CURLOPT_USERNAME, mUser.toUtf8().constData());
    curl_easy_setopt(mEasy, CURLOPT_PASSWORD, mPassword.toUtf8().constData());
    mHeldBack = false;
    mBuffer.clear();
    mReceived = 0;
    mHead = HttpAnswerHead();
    start();
    return true;
}

void CurlReply::transferDone(CURLcode result)
{
    mRunning = false;
    if (mDone)
        return;
    if (result == CURLE_OK && retriedWithLogin())
        return;
    if (mHeldBack) {
        mReceived = 0;
        publishHeaders();
        report();
        if (mDone)
            return;
    }
    const QString detail = QString::fromUtf8(mErrorText);
    const QString host = url().host();
    switch (result) {
    case CURLE_OK:
        if (mHead.status() >= 400) {
            end(errorOfStatus(mHead.status()), QStringLiteral("Error transferring %1 - server replied: %2")
                                                   .arg(url().toString(QUrl::RemoveUserInfo), mHead.reasonPhrase()));
            return;
        }
        end(NoError, QString());
        return;
    case CURLE_WRITE_ERROR:
        if (mHead.tooLarge()) {
            end(ProtocolFailure, QStringLiteral("The server's answer has a head larger than %1 KiB.")
                                     .arg(HttpAnswerHead::kMaxBytes / 1024));
            return;
        }
        if (mOverLimit) {
            end(UnknownContentError, QStringLiteral("The answer is larger than %1 bytes.").arg(mMaxBytes));
            return;
        }
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        end(HostNotFoundError, QStringLiteral("Host %1 not found").arg(host));
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        end(ProxyNotFoundError, QStringLiteral("Proxy not found: %1").arg(detail));
        return;
    case CURLE_COULDNT_CONNECT:
        end(ConnectionRefusedError, QStringLiteral("Connection refused"));
        return;
    case CURLE_OPERATION_TIMEDOUT:
        end(TimeoutError, QStringLiteral("Operation timed out"));
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        failTls(detail);
        return;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        end(RemoteHostClosedError, QStringLiteral("Connection closed"));
        return;
    case CURLE_OUT_OF_MEMORY:
        // What libcurl says of a header line past its 100 KiB, which no real service sends.
        end(ProtocolFailure, QStringLiteral("The server's answer could not be read: a header of it is larger than "
                                            "100 KiB, or memory ran out."));
        return;
    case CURLE_UNSUPPORTED_PROTOCOL:
        end(ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(url().scheme()));
        return;
    case CURLE_URL_MALFORMAT:
        end(ProtocolInvalidOperationError, QStringLiteral("Invalid URL: %1").arg(detail));
        return;
    default:
        break;
    }
    end(ProtocolFailure, detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : detail);
}

void CurlReply::failTls(const QString& detail)
{
    // The certificate's fault as Qt names it, for those who log the manager's sslErrors(); the request
    // ends all the same, nothing here or there ignores it.
    long verifyResult = 0;
    curl_easy_getinfo(mEasy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    QSslError::SslError kind = QSslError::NoError;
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
        mDone = true;
        emit sslErrors({error});
        mDone = false;
    }
    end(SslHandshakeFailedError, QStringLiteral("SSL handshake failed: %1").arg(text));
}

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
    if (auto* curlReply = dynamic_cast<CurlReply*>(reply))
        curlReply->limitAnswer(maxBytes);
}

QNetworkReply* BoundedNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    const QString scheme = request.url().scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web || (operation != GetOperation && operation != PostOperation))
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // The services' bodies are a report or a record, made in memory.
    QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    return new CurlReply(operation, request, std::move(body), this);
}

} // namespace vx
