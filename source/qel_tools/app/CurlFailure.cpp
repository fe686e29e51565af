#include "qel_tools/app/CurlFailure.h"

namespace vx {

namespace {

using Error = QNetworkReply::NetworkError;

// A sentence with libcurl's words for the case after it, where it has any.
QString withDetail(const QString& sentence, const QString& detail)
{
    return detail.isEmpty() ? sentence + QLatin1Char('.') : QStringLiteral("%1 (%2).").arg(sentence, detail);
}

// A connection that ended, or broke off, before the answer was whole: no server answered when no status line
// came; the reply's status says that one did once the answer began.
CurlFailure brokeOff(const CurlFailure::Seen& seen, const QString& beforeAnswer, const QString& detail)
{
    if (seen.headBegan && !seen.answerBegan)
        return {Error::ProtocolFailure,
                withDetail(QStringLiteral("The connection to the server broke off in its answer's head"), detail)};
    if (seen.answerBegan)
        return {Error::RemoteHostClosedError,
                withDetail(QStringLiteral("The connection to the server broke off in its answer"), detail)};
    return {Error::RemoteHostClosedError, withDetail(beforeAnswer, detail)};
}

} // namespace

CurlFailure CurlFailure::of(CURLcode result, const Seen& seen)
{
    const QString& detail = seen.detail;
    switch (result) {
    case CURLE_OK:
        // libcurl takes a connection that closes inside a head for an answer without a body.
        if (seen.headBegan && !seen.answerBegan)
            return {Error::ProtocolFailure,
                    QStringLiteral("The server closed the connection before its answer's head ended.")};
        return {};

    // No server answered.
    case CURLE_COULDNT_RESOLVE_HOST:
        return {Error::HostNotFoundError, QStringLiteral("Host %1 not found").arg(seen.host)};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {Error::ProxyNotFoundError, QStringLiteral("Proxy not found: %1").arg(detail)};
    case CURLE_COULDNT_CONNECT:
        return {Error::ConnectionRefusedError, QStringLiteral("Connection refused")};
    case CURLE_INTERFACE_FAILED:
    case CURLE_NO_CONNECTION_AVAILABLE:
    case CURLE_UNRECOVERABLE_POLL:
    case CURLE_AGAIN:
        return {Error::UnknownNetworkError, withDetail(QStringLiteral("The network failed"), detail)};
    case CURLE_OPERATION_TIMEDOUT:
        return {Error::TimeoutError, QStringLiteral("Operation timed out")};
    case CURLE_SEND_ERROR:
        return brokeOff(seen, QStringLiteral("The connection to the server broke off while the request was sent"),
                        detail);
    case CURLE_GOT_NOTHING:
        return brokeOff(seen, QStringLiteral("The server closed the connection without answering"), {});

    // A server answered, with something that is not HTTP or not whole.
    case CURLE_UNSUPPORTED_PROTOCOL:
        // libcurl's words ("HTTP/0.9", a version it does not know) say nothing to a user: an answer without an
        // HTTP/1.x status line is garbage, another protocol (HTTP/2 alone), or a page of the old kind.
        if (seen.requestSent)
            return {Error::ProtocolFailure, QStringLiteral("The server's answer is not HTTP.")};
        return {Error::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(seen.scheme)};
    case CURLE_WEIRD_SERVER_REPLY:
        return {Error::ProtocolFailure, withDetail(QStringLiteral("The server's answer is not valid HTTP"), detail)};
    case CURLE_OUT_OF_MEMORY:
        // What libcurl says of a head line past its 100 KiB, the one thing of an answer that it holds whole.
        if (seen.requestSent && !seen.answerBegan)
            return {Error::ProtocolFailure,
                    QStringLiteral("The server's answer has a head too large: a line of it is longer than 100 KiB.")};
        return {Error::UnknownContentError, QStringLiteral("Memory ran out while the answer was read.")};
    case CURLE_RECV_ERROR:
        // libcurl ends a damaged chunk and a head past its total with this code too; its words tell them apart.
        if (detail.contains(QLatin1String("chunk"), Qt::CaseInsensitive))
            return {Error::ProtocolFailure,
                    withDetail(QStringLiteral("A chunk of the server's answer is damaged"), detail)};
        if (detail.contains(QLatin1String("header"), Qt::CaseInsensitive))
            return {Error::ProtocolFailure,
                    withDetail(QStringLiteral("The server's answer has a head too large"), detail)};
        return brokeOff(seen, QStringLiteral("The connection to the server broke off before it answered"), detail);
    case CURLE_PARTIAL_FILE:
        return brokeOff(seen, QStringLiteral("The connection to the server broke off before it answered"), detail);
    case CURLE_BAD_CONTENT_ENCODING:
        return {
            Error::ProtocolFailure,
            withDetail(QStringLiteral("The server's answer is damaged: its content coding cannot be undone"), detail)};
    case CURLE_FILESIZE_EXCEEDED:
        return {Error::UnknownContentError, withDetail(QStringLiteral("The answer is too large"), detail)};
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_TOO_MANY_REDIRECTS:
        return {Error::ProtocolFailure, withDetail(QStringLiteral("The server broke the protocol"), detail)};
    case CURLE_AUTH_ERROR:
    case CURLE_LOGIN_DENIED:
        return {Error::AuthenticationRequiredError, withDetail(QStringLiteral("The login failed"), detail)};

    // The connection's encryption.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return {Error::SslHandshakeFailedError, detail, true};

    // The request as this program made it.
    case CURLE_URL_MALFORMAT:
        return {Error::ProtocolInvalidOperationError, QStringLiteral("Invalid URL: %1").arg(detail)};
    case CURLE_NOT_BUILT_IN:
        return {Error::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(seen.scheme)};
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_READ_ERROR:
    case CURLE_UPLOAD_FAILED:
        return {Error::ProtocolFailure, withDetail(QStringLiteral("The request could not be sent"), detail)};

    // The worker's own ends (a write or a progress callback that stops) carry a cause of their own; the codes
    // of the protocols these transfers never speak (FTP, TFTP, LDAP, SSH, RTSP, TELNET) and of a set-up that
    // failed come with libcurl's words.
    default:
        break;
    }
    const QString words = QString::fromUtf8(curl_easy_strerror(result));
    return {Error::ProtocolFailure,
            withDetail(QStringLiteral("The transfer failed: %1").arg(words), detail == words ? QString() : detail)};
}

} // namespace vx
