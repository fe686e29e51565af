#include "HangingLookup.h"
#include "LocalHttpServer.h"
#include "PeakMemory.h"
#include "StreamingHttpServer.h"

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/HttpAnswerHead.h"

#include <gtest/gtest.h>

#include <QAuthenticator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vx;

namespace {

QNetworkReply* get(BoundedNetworkAccess& network, const QByteArray& address)
{
    return network.get(QNetworkRequest(QUrl(QString::fromLatin1(address))));
}

// Header lines of as many distinct names.
QByteArray manyNames(int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += "X-" + QByteArray::number(i) + ": v\r\n";
    return lines;
}

// A server sends 4 GiB as fast as the socket takes it, with a length, in chunks, or as one chunk (which
// Qt's own layer reads whole). The reader reads what comes at each readyRead: it never holds more than
// the bound and a byte, the transfer ends there, and the rest never leaves the server.
TEST(BoundedNetworkAccess, AnAnswerIsHeldToItsBoundHoweverItIsFramed)
{
    const qint64 size = qint64(4) << 30;
    const qint64 bound = 1 << 20;
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
    } cases[] = {
        {"with a length",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n", {}, {}, size}},
        {"chunked", {chunked, {}, {}, size, true}},
        {"one chunk", {chunked, {}, {}, size, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer server(c.answer);
        BoundedNetworkAccess network;
        ASSERT_TRUE(PeakMemory::reset());
        const qint64 residentBefore = PeakMemory::residentBytes();
        QNetworkReply* reply = get(network, server.base() + "/answer");
        BoundedNetworkAccess::limitAnswer(reply, bound);
        // What the reader took and the most it found waiting; the reply goes before them.
        struct
        {
            qint64 read = 0;
            qint64 mostHeld = 0;
        } reading;
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply, state = &reading] {
            state->mostHeld = qMax(state->mostHeld, reply->bytesAvailable());
            state->read += reply->readAll().size();
        });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(reading.read, bound + 1);
        EXPECT_LE(reading.mostHeld, bound + 1);
        EXPECT_EQ(reply->error(), QNetworkReply::UnknownContentError);
        EXPECT_LT(server.bodyBytesSent(), size / 16);
        EXPECT_LT(PeakMemory::bytes() - residentBefore, qint64(16) << 20);
        delete reply;
    }
}

// Without a bound (a download to disk) a reader slower than the server holds the transfer back at its
// read-ahead, and gets every byte once, in order, whatever the framing.
TEST(BoundedNetworkAccess, ASlowReaderHoldsTheTransferBackAndLosesNothing)
{
    const qint64 size = qint64(2) << 20;
    const qint64 readAhead = 64 * 1024;
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
    } cases[] = {
        {"with a length",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n", "first", "last", size}},
        {"one chunk", {chunked, "first", "last", size, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer server(c.answer);
        BoundedNetworkAccess network;
        QNetworkReply* reply = get(network, server.base() + "/file");
        reply->setReadBufferSize(readAhead);
        QByteArray head;
        QByteArray tail;
        qint64 read = 0;
        qint64 mostHeld = 0;
        // The reader takes what is there now and then, not at each readyRead: the network is faster.
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
            mostHeld = qMax(mostHeld, reply->bytesAvailable());
            const QByteArray piece = reply->readAll();
            if (head.size() < 5)
                head += piece.left(5 - head.size());
            tail = (tail + piece).right(4);
            read += piece.size();
        });
        reader.start(5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished() && reply->bytesAvailable() == 0; }, 60000));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(read, size);
        EXPECT_EQ(head, "first");
        EXPECT_EQ(tail, "last");
        // libcurl hands over pieces of 16 KiB at most; one may come while the reader is just below its mark.
        EXPECT_LE(mostHeld, readAhead + 16 * 1024);
        delete reply;
    }
}

// A request's transfer timeout bounds the whole request: a server that takes the request and never
// answers, or answers without end, ends it.
TEST(BoundedNetworkAccess, ATransferTimeoutEndsTheWholeRequest)
{
    StreamingHttpServer endless(
        {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qint64(1) << 40) + "\r\n\r\n",
         {},
         {},
         qint64(1) << 40});
    LocalHttpServer silent;
    silent.setResponder([](const LocalHttpServer::Request&) { return QByteArray(); });
    BoundedNetworkAccess network;
    for (const QByteArray& base : {endless.base(), silent.base()}) {
        SCOPED_TRACE(base.toStdString());
        QNetworkRequest request(QUrl(QString::fromLatin1(base + "/p")));
        request.setTransferTimeout(300);
        QNetworkReply* reply = network.post(request, QByteArray("{}"));
        QObject reading;
        QObject::connect(reply, &QIODevice::readyRead, &reading, [reply] { reply->readAll(); });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(reply->error(), QNetworkReply::TimeoutError);
        delete reply;
    }
}

// A transfer without an overall limit ends when its body stops coming for its stall time, whether the
// server stops before its head or after a part of the body, and says so.
TEST(BoundedNetworkAccess, ATransferWhoseBodyStopsComingEndsAfterItsStallTime)
{
    LocalHttpServer server;
    BoundedNetworkAccess network;
    for (const QByteArray& answer :
         {QByteArray(), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst")}) {
        SCOPED_TRACE(answer.toStdString());
        server.setResponder([&answer](const LocalHttpServer::Request&) { return answer; });
        QNetworkReply* reply = get(network, server.base() + "/file");
        reply->setReadBufferSize(64 * 1024);
        BoundedNetworkAccess::limitStall(reply, 300);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(reply->error(), QNetworkReply::TimeoutError);
        EXPECT_EQ(reply->errorString(), QStringLiteral("The server sent nothing of its answer for 0.3 s."));
        EXPECT_EQ(reply->readAll(), answer.isEmpty() ? QByteArray() : QByteArray("first"));
        delete reply;
    }
}

// What the rest of the program reads of an answer: the status, its reason phrase (UTF-8 where it is
// valid, else Latin-1), the redirect target, and the error of a failed status or of a head too large.
TEST(BoundedNetworkAccess, AnAnswersStatusAndReasonPhraseAreRead)
{
    const struct
    {
        const char* name;
        QByteArray answer;
        int status;
        QString phrase;
        QNetworkReply::NetworkError error;
        QUrl redirect;
    } cases[] = {
        {"plain",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         200,
         QStringLiteral("OK"),
         QNetworkReply::NoError,
         {}},
        {"UTF-8 phrase",
         "HTTP/1.1 503 \xC3\x9C"
         "berlastet\r\nContent-Length: 0\r\n\r\n",
         503,
         QStringLiteral("\u00DCberlastet"),
         QNetworkReply::ServiceUnavailableError,
         {}},
        {"Latin-1 phrase",
         "HTTP/1.1 404 Nicht gefunden \xDC\r\nContent-Length: 0\r\n\r\n",
         404,
         QStringLiteral("Nicht gefunden \u00DC"),
         QNetworkReply::ContentNotFoundError,
         {}},
        {"redirect", "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n", 302, QStringLiteral("Found"),
         QNetworkReply::NoError, QUrl(QStringLiteral("/next"))},
        // A head without end fails its request before any of it is given.
        {"a head past its bound",
         "HTTP/1.1 200 OK\r\n" + ("X-Pad: " + QByteArray(1000, 'a') + "\r\n").repeated(300) + "\r\nok",
         0,
         QString(),
         QNetworkReply::ProtocolFailure,
         {}},
    };
    LocalHttpServer server;
    BoundedNetworkAccess network;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([&c](const LocalHttpServer::Request&) { return c.answer; });
        QNetworkReply* reply = get(network, server.base() + "/x");
        QSignalSpy finished(&network, &QNetworkAccessManager::finished);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), c.phrase);
        EXPECT_EQ(reply->error(), c.error);
        EXPECT_EQ(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(), c.redirect);
        EXPECT_EQ(reply->readAll(), c.status == 200 ? QByteArray("ok") : QByteArray());
        delete reply;
    }
}

// What a server sends beside its answer's content, or in a coding that was not asked for, is bounded
// whether or not the reply bounds the content, and the failure says why: the transfer ends long before the
// server has done. libcurl reads a chunk's extension, a compressed stream's empty blocks and a 401's page
// that waits for a login without handing a byte of content over.
TEST(BoundedNetworkAccess, WhatAServerSendsBesideTheContentIsBounded)
{
    const qint64 endless = qint64(1) << 40;
    const QByteArray length = "Content-Length: " + QByteArray::number(endless) + "\r\n\r\n";
    const QByteArray gzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    const QByteArray emptyStoredBlock("\x00\x00\x00\xff\xff", 5);
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
        QByteArray filler;
        QNetworkReply::NetworkError error;
        const char* says;
    } cases[] = {
        {"chunk extensions without end", StreamingHttpServer::chunkExtensionWithoutEnd(), "e",
         QNetworkReply::ProtocolFailure, "more than 1 MiB beside its answer's content"},
        {"empty compressed blocks without end",
         {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n" + length, gzipHeader, {}, endless},
         emptyStoredBlock,
         QNetworkReply::ProtocolFailure,
         "more than 1 MiB beside its answer's content"},
        {"a 401 whose page has no end",
         {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n" + length, {}, {}, endless},
         {},
         QNetworkReply::AuthenticationRequiredError,
         "server replied: Unauthorized"},
        {"transfer codings not asked for",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n", {}, {}, endless, true},
         {},
         QNetworkReply::ProtocolFailure,
         "transfer coding that was not asked for (gzip, gzip, chunked)"},
    };
    for (const bool bounded : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bounded ? ", content bounded" : ", read as it comes"));
            StreamingHttpServer server(c.answer, c.filler);
            BoundedNetworkAccess network;
            QNetworkReply* reply = get(network, server.base() + "/answer");
            if (bounded)
                BoundedNetworkAccess::limitAnswer(reply, 64 * 1024);
            else
                reply->setReadBufferSize(64 * 1024);
            QObject::connect(reply, &QIODevice::readyRead, reply, [reply] { reply->readAll(); });
            QSignalSpy finished(reply, &QNetworkReply::finished);
            ASSERT_TRUE(finished.wait(20000));
            EXPECT_EQ(reply->error(), c.error);
            EXPECT_TRUE(reply->errorString().contains(QLatin1String(c.says))) << reply->errorString().toStdString();
            // What left the server, the sockets' buffers included.
            EXPECT_LT(server.bodyBytesSent(), qint64(32) << 20);
            delete reply;
        }
    }
}

// A head of as many header names as are taken is read whole; one more fails the request at once.
TEST(BoundedNetworkAccess, AHeadsNamesAreBoundedInNumber)
{
    LocalHttpServer server;
    BoundedNetworkAccess network;
    for (const int names : {HttpAnswerHead::kMaxFields, HttpAnswerHead::kMaxFields + 1, 49400}) {
        SCOPED_TRACE(names);
        server.setResponder([names](const LocalHttpServer::Request&) {
            return "HTTP/1.1 200 OK\r\n" + manyNames(names - 1) + "Content-Length: 2\r\n\r\nok";
        });
        QNetworkReply* reply = get(network, server.base() + "/x");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        if (names <= HttpAnswerHead::kMaxFields) {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError);
            EXPECT_EQ(reply->rawHeaderList().size(), names);
            EXPECT_EQ(reply->rawHeader("X-" + QByteArray::number(names - 2)), "v");
            EXPECT_EQ(reply->readAll(), "ok");
        } else {
            EXPECT_EQ(reply->error(), QNetworkReply::ProtocolFailure);
            EXPECT_TRUE(reply->errorString().contains(QLatin1String("more than 256 header lines")))
                << reply->errorString().toStdString();
        }
        delete reply;
    }
}

// What libcurl finds wrong in an answer itself, with a code that may as well mean a network that failed, is
// said with its cause; only where no server answered is the request's error one of those that say so.
TEST(BoundedNetworkAccess, AHostileAnswerIsSaidWithItsCause)
{
    const QByteArray interim = "HTTP/1.1 102 Processing\r\nX-Pad: " + QByteArray(900, 'a') + "\r\n\r\n";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // What a server that speaks only HTTP/2 sends first: its settings.
    const QByteArray http2Settings("\x00\x00\x06\x04\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x64", 15);
    const struct
    {
        const char* name;
        QByteArray answer; // sent, and then the connection closed
        QNetworkReply::NetworkError error;
        QString says;
        bool unreachable;
    } cases[] = {
        {"interim heads without end", interim.repeated(400) + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer has a head larger than 256 KiB."), false},
        {"a header line over 100 KiB",
         "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(110 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\nok",
         QNetworkReply::ProtocolFailure,
         QStringLiteral("The server's answer has a head too large: a line of it is longer than 100 KiB."), false},
        {"a chunk-size line of 64 KiB", chunked + QByteArray(64 * 1024, '1') + "\r\nok\r\n0\r\n\r\n",
         QNetworkReply::ProtocolFailure, QStringLiteral("A chunk of the server's answer is damaged ("), false},
        {"garbage", QByteArray("\x00\x01garbage\r\n\r\n", 13).repeated(10), QNetworkReply::ProtocolFailure,
         QStringLiteral("The server's answer is not HTTP."), false},
        {"an HTTP/0.9 page", "<html><body>old</body></html>\n", QNetworkReply::ProtocolFailure,
         QStringLiteral("The server's answer is not HTTP."), false},
        {"HTTP/2 alone", http2Settings, QNetworkReply::ProtocolFailure,
         QStringLiteral("The server's answer is not HTTP."), false},
        {"a head cut off", "HTTP/1.1 200 OK\r\nContent-Le", QNetworkReply::ProtocolFailure,
         QStringLiteral("The server closed the connection before its answer's head ended."), false},
        {"a header line without a colon", "HTTP/1.1 200 OK\r\nno colon\r\nContent-Length: 2\r\n\r\nok",
         QNetworkReply::ProtocolFailure, QStringLiteral("The server's answer is not valid HTTP ("), false},
        {"closed at once",
         {},
         QNetworkReply::RemoteHostClosedError,
         QStringLiteral("The server closed the connection without answering."),
         true},
        {"a refused port", {}, QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"), true},
    };
    LocalHttpServer server;
    BoundedNetworkAccess network;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([&server, &c](const LocalHttpServer::Request&) {
            server.closeLastSoon();
            return c.answer;
        });
        const bool refused = c.error == QNetworkReply::ConnectionRefusedError;
        QNetworkReply* reply = get(
            network, refused ? "http://127.0.0.1:" + QByteArray::number(LocalHttpServer::closedPort()) + "/x"
                             : server.base() + "/x");
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(reply->error(), c.error);
        EXPECT_TRUE(reply->errorString().startsWith(c.says)) << reply->errorString().toStdString();
        EXPECT_EQ(GUrlProvider::isUnreachable(reply), c.unreachable);
        delete reply;
    }
}

// A Digest server whose nonce went stale answers the login with a 401 that says so, and libcurl logs in
// again within the same transfer: the answer that follows is the reply's, whatever its size. A server that
// says so without end draws a few logins, and the reply ends with its 401.
TEST(BoundedNetworkAccess, AStaleDigestLoginYieldsTheAnswerThatFollows)
{
    const auto challenge = [](const QByteArray& nonce, bool stale) {
        return LocalHttpServer::reply(401, "denied",
                                      "WWW-Authenticate: Digest realm=\"staging\", qop=\"auth\", nonce=\"" + nonce
                                          + "\"" + (stale ? ", stale=true" : "") + "\r\n");
    };
    const struct
    {
        const char* name;
        QByteArray content;
        bool staleWithoutEnd;
    } cases[] = {
        {"a feed", "<rss><channel/></rss>", false},
        {"past a 401's page", QByteArray(200 * 1024, 'f'), false},
        {"stale without end", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        int nonces = 0;
        server.setResponder([&](const LocalHttpServer::Request& request) {
            const QByteArray login = request.header("Authorization");
            if (!login.startsWith("Digest "))
                return challenge("n" + QByteArray::number(nonces), false);
            if (c.staleWithoutEnd || login.contains("nonce=\"n0\""))
                return challenge("n" + QByteArray::number(++nonces), true);
            return LocalHttpServer::reply(200, c.content);
        });
        BoundedNetworkAccess network;
        int asked = 0;
        QObject::connect(&network, &QNetworkAccessManager::authenticationRequired, &network,
                         [&asked](QNetworkReply*, QAuthenticator* authenticator) {
                             ++asked;
                             authenticator->setUser(QStringLiteral("tester"));
                             authenticator->setPassword(QStringLiteral("s3cret"));
                         });
        QNetworkReply* reply = get(network, server.base() + "/feed.xml");
        BoundedNetworkAccess::limitAnswer(reply, 1 << 20);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        ASSERT_TRUE(finished.wait(20000));
        if (c.staleWithoutEnd) {
            EXPECT_EQ(reply->error(), QNetworkReply::AuthenticationRequiredError);
            EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
            EXPECT_EQ(asked, 3);
            EXPECT_LT(server.requests().size(), 30);
        } else {
            EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
            EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            EXPECT_EQ(reply->readAll(), c.content);
            EXPECT_EQ(asked, 1);
        }
        delete reply;
    }
}

// A host whose lookup never ends holds neither the thread that asked nor its end: the request's time
// limit and an abort end the request, and the manager goes, while the lookup still waits; the thread's
// timers keep running meanwhile.
TEST(BoundedNetworkAccess, ALookupThatHangsHoldsNothing)
{
    // However the test ends, its lookups are let go and have ended before it is done: a repeat of it counts
    // its own only.
    const struct Release
    {
        ~Release()
        {
            HangingLookup::release();
            EXPECT_TRUE(QTest::qWaitFor([] { return HangingLookup::ended() == HangingLookup::begun(); }, 20000));
        }
    } release;
    const int endedBefore = HangingLookup::ended();
    const QUrl address(QStringLiteral("http://%1:8080/feed").arg(QLatin1String(HangingLookup::kHost)));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(1);
    {
        auto network = std::make_unique<BoundedNetworkAccess>();
        QNetworkRequest timed(address);
        timed.setTransferTimeout(200);
        QNetworkReply* timedOut = network->get(timed);
        QSignalSpy timedOutFinished(timedOut, &QNetworkReply::finished);
        ASSERT_TRUE(timedOutFinished.wait(20000));
        EXPECT_EQ(timedOut->error(), QNetworkReply::TimeoutError);

        QNetworkReply* aborted = network->get(QNetworkRequest(address));
        const int begun = HangingLookup::begun();
        ASSERT_TRUE(QTest::qWaitFor([&] { return HangingLookup::begun() > begun; }, 20000));
        const int ticksBefore = ticks;
        aborted->abort();
        EXPECT_EQ(aborted->error(), QNetworkReply::OperationCanceledError);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= ticksBefore + 5; }, 20000));
        network.reset();
    }
    EXPECT_EQ(HangingLookup::ended(), endedBefore);
}

} // namespace
