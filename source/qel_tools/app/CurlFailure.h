#pragma once

#include <QNetworkReply>
#include <QString>

#include <curl/curl.h>

namespace vx {

// How a transfer that libcurl ended is said in the words of a QNetworkReply: the kind of error, as Qt's own
// layer would give it, and a text that says what happened. Many of libcurl's codes are generic (a failed
// receive, an empty reply, a protocol it does not know), and the same code may mean a network that failed or
// a server that answered with something that is not HTTP; what the transfer saw tells them apart. The kinds
// that say no server was reached (a host not found, a connection refused, closed or timed out before any
// answer) are given only where none answered: the services tell the user to check the network on them.
struct CurlFailure
{
    // What the transfer saw before it ended.
    struct Seen
    {
        // A server took the connection and the request went to it.
        bool requestSent = false;
        // A status line came: the server began an answer in HTTP.
        bool headBegan = false;
        // The head of a final answer (a status of 200 or more) ended.
        bool answerBegan = false;
        QString host;
        QString scheme;
        // libcurl's own words for its error (CURLOPT_ERRORBUFFER), empty when it had none.
        QString detail;
    };

    // NoError for a transfer that ended whole.
    QNetworkReply::NetworkError kind = QNetworkReply::NoError;
    QString text;
    // A TLS failure: the reply says it with the certificate's fault, as Qt names it.
    bool tls = false;

    static CurlFailure of(CURLcode result, const Seen& seen);
};

} // namespace vx
