/*
 * Runs the metrics singleton against HTTP servers on this machine and checks which records it
 * queues, sends, drops or refuses. The fixture puts the server's address in the settings, then a
 * test creates the instance, switches tracking on or off and submits events. Until the network is
 * started, records stay in a queue whose raw bytes the tests can read; after that they are checked
 * at the server. Settings, instance and reporter hook are shared by the whole process, so a test
 * that needs a second instance deletes the first. The later tests loop over tables of bad
 * certificates, oversized answers and redirects, judging by server counters and captured log
 * lines.
 */
#include "LocalHttpServer.h"
#include "LogCapture.h"
#include "PeakMemory.h"
#include "StreamingHttpServer.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/UsageEvents.h"
#include "qel_tools/metrics/Metrics.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSslServer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vx;

namespace {

// The same digits are spelled out again in the expected record text and in the expected default
// host name, so a change here has to be made there too.
const QString kAppId = QStringLiteral("30261568");

// A body that is not a JSON object gives an empty object, so a malformed record shows up as a
// failed comparison of keys or values, not as a crash.
QJsonObject parse(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

class MetricsTest : public ::testing::Test
{
protected:
    // The user id, the tracking choice and the endpoint are all kept in the settings, so they are
    // emptied before each test. The endpoint is written before any instance exists, and its port
    // is the one the server member got.
    void SetUp() override
    {
        QSettings().clear();
        GSettings().setValue(QStringLiteral("metrics/endpoint"),
                             QStringLiteral("http://127.0.0.1:%1/p").arg(server.port()));
    }
    // Runs before the server member is destroyed, so the instance is gone while the address it
    // sends to still answers.
    void TearDown() override
    {
        Metrics::deleteInstance();
        QSettings().clear();
    }

    // A test that calls this twice deletes the first instance in between.
    Metrics* create(const QString& appId = kAppId)
    {
        Metrics::createInstance(appId);
        return Metrics::instance();
    }

    // Starts the network and waits until the server has seen count requests.
    bool deliver(Metrics* metrics, int count)
    {
        metrics->initNetworkAccessManager();
        // Both conditions are needed: the server can have counted a request whose answer the
        // client has not finished yet. The count is a lower bound, so a test that wants no extra
        // request checks the exact number itself.
        return QTest::qWaitFor([&] { return server.requests().size() >= count && metrics->inFlightCount() == 0; },
                               5000);
    }

    LocalHttpServer server;
};

// The user id is made and stored on the first start, but the instance reports an empty id while
// tracking is off. A second instance, started with the setting on, has to report that same stored
// id.
TEST_F(MetricsTest, FirstStartCreatesUserWithTrackingOff)
{
    Metrics* metrics = create();
    EXPECT_FALSE(metrics->trackingEnabled());
    const QString id = GSettings().statisticsUUID();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex32.match(id).hasMatch()) << id.toStdString();
    EXPECT_TRUE(GSettings().contains(QStringLiteral("sendStatisticsEnabled")));
    EXPECT_TRUE(metrics->id().isEmpty());
    Metrics::deleteInstance();

    GSettings().setSendStatisticsEnabled(true);
    metrics = create();
    EXPECT_TRUE(metrics->trackingEnabled());
    EXPECT_EQ(metrics->id(), id);
}

TEST_F(MetricsTest, EventsWhileTrackingIsOffAreDropped)
{
    Metrics* metrics = create();
    Metrics::submitEvent(QStringLiteral("dropped"), {{QStringLiteral("k"), 1}});
    EXPECT_TRUE(metrics->queuedBodies().isEmpty());
    metrics->setTrackingEnabled(true);
    ASSERT_TRUE(deliver(metrics, 1));
    // Leaves time for a surplus request to arrive; without it the exact count below could pass
    // before the dropped event had a chance to show up.
    QTest::qWait(50);
    ASSERT_EQ(server.requests().size(), 1);
    // The one request is the record of switching tracking on, which proves that the earlier event
    // was not kept for later.
    EXPECT_EQ(parse(server.requests()[0].body).value(QStringLiteral("opt")).toString(), QStringLiteral("in"));
}

TEST_F(MetricsTest, RecordsQueuedBeforeNetworkGoOutInOrder)
{
    Metrics* metrics = create();
    metrics->setTrackingEnabled(true);
    Metrics::submitEvent(QStringLiteral("vx3d start"), {{QStringLiteral("days since first start"), 3}});
    Metrics::submitEvent(QStringLiteral("packer start"));
    const QList<QByteArray> queued = metrics->queuedBodies();
    // Three records: switching tracking on queues the first, the two events follow.
    ASSERT_EQ(queued.size(), 3);
    const QString user = GSettings().statisticsUUID();
    const QJsonObject opt = parse(queued[0]);
    // QJsonObject returns its keys sorted, so the expected lists are alphabetical. Comparing the
    // whole list also catches an added or missing field.
    EXPECT_EQ(opt.keys(),
              (QStringList{QStringLiteral("c"), QStringLiteral("opt"), QStringLiteral("ts"), QStringLiteral("u")}));
    EXPECT_EQ(opt.value(QStringLiteral("opt")).toString(), QStringLiteral("in"));
    EXPECT_LE(std::abs(opt.value(QStringLiteral("ts")).toDouble() - QDateTime::currentSecsSinceEpoch()), 2);
    // Compared as raw bytes, because parsing would hide the order and spacing of the fields. The
    // time varies, so the text is matched up to it and again after it.
    EXPECT_TRUE(
        queued[1].startsWith("{\"c\":\"30261568\",\"e\":\"vx3d start\",\"p\":{\"days since first start\":3},\"ts\":"))
        << queued[1].toStdString();
    EXPECT_TRUE(queued[1].endsWith(",\"u\":\"" + user.toLatin1() + "\"}"));
    EXPECT_EQ(parse(queued[2]).keys(),
              (QStringList{QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("ts"), QStringLiteral("u")}));

    ASSERT_TRUE(deliver(metrics, 3));
    QList<QByteArray> received;
    for (const auto& request : server.requests()) {
        received.append(request.body);
        EXPECT_TRUE(request.head.startsWith("POST /p HTTP/1.1\r\n")) << request.head.toStdString();
        EXPECT_TRUE(request.head.contains("\r\nUser-Agent: qz-qt")) << request.head.toStdString();
        EXPECT_TRUE(request.head.contains("\r\nContent-Type: application/x-www-form-urlencoded"));
    }
    // Requests may overtake one another on the way, so both sides are sorted and only the contents
    // are compared. The order itself is checked on the queue above.
    std::sort(received.begin(), received.end());
    QList<QByteArray> expected = queued;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);

    // Once the network runs, records go out at once.
    Metrics::submitProperty(QStringLiteral("cores"), 8);
    // Checked without running the event loop in between: the record must skip the queue within the
    // call itself.
    EXPECT_TRUE(metrics->queuedBodies().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 4; }, 5000));
    EXPECT_EQ(parse(server.requests()[3].body).keys(),
              (QStringList{QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("ts"), QStringLiteral("u")}));
}

TEST_F(MetricsTest, EventsWithinOneSecondCountThousandths)
{
    Metrics* metrics = create();
    metrics->setTrackingEnabled(true);
    // Start early in a second so that the three events share it.
    ASSERT_TRUE(QTest::qWaitFor([] { return QDateTime::currentMSecsSinceEpoch() % 1000 < 300; }, 1500));
    // Taken right after the wait, with at least some 700 ms of the second left for the three
    // submissions.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 3; ++i)
        Metrics::submitEvent(QStringLiteral("e"));
    // Moves into the following second, to show that the numbering starts again there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > second; }, 1500));
    Metrics::submitEvent(QStringLiteral("next second"));
    const QList<QByteArray> queued = metrics->queuedBodies();
    ASSERT_EQ(queued.size(), 5);
    // Index 0 is the record of switching tracking on, which must not use up a number. With s =
    // 1000 the events carry 1000, 1000.001, 1000.002 and then 1001, so no two share a time.
    const qint64 s = qint64(parse(queued[1]).value(QStringLiteral("ts")).toDouble());
    EXPECT_TRUE(queued[1].contains(",\"ts\":" + QByteArray::number(s) + ",")) << queued[1].toStdString();
    EXPECT_TRUE(queued[2].contains(",\"ts\":" + QByteArray::number(s) + ".001,")) << queued[2].toStdString();
    EXPECT_TRUE(queued[3].contains(",\"ts\":" + QByteArray::number(s) + ".002,")) << queued[3].toStdString();
    EXPECT_TRUE(queued[4].contains(",\"ts\":" + QByteArray::number(s + 1) + ",")) << queued[4].toStdString();
}

// Tracking is off on a fresh start, so this call changes no state, yet it still has to queue a
// record of the refusal.
TEST_F(MetricsTest, OptOutIsSentEvenWhenAlreadyOff)
{
    Metrics* metrics = create();
    metrics->setTrackingEnabled(false);
    ASSERT_EQ(metrics->queuedBodies().size(), 1);
    EXPECT_EQ(parse(metrics->queuedBodies().at(0)).value(QStringLiteral("opt")).toString(), QStringLiteral("out"));
    EXPECT_FALSE(GSettings().sendStatisticsEnabled());
}

// An empty application id wins over tracking being on: nothing is queued, and starting the network
// sends nothing either.
TEST_F(MetricsTest, WithoutApplicationIdNothingIsSent)
{
    Metrics* metrics = create(QString());
    metrics->setTrackingEnabled(true);
    Metrics::submitEvent(QStringLiteral("x"));
    EXPECT_TRUE(metrics->queuedBodies().isEmpty());
    metrics->initNetworkAccessManager();
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(MetricsTest, SubmitWithoutInstanceDoesNothing)
{
    Metrics::submitEvent(QStringLiteral("before"));
    create();
    Metrics::deleteInstance();
    Metrics::submitEvent(QStringLiteral("after"));
    EXPECT_EQ(Metrics::instance(), nullptr);
    // Deleting the instance must also empty the core's hook, or a library raising an event later
    // would call into a destroyed object.
    EXPECT_EQ(UsageEvents::reporter(), nullptr);
}

// The libraries raise their events through the core's hook, which the instance fills.
TEST_F(MetricsTest, EventsFromWorkerThreadArriveOnInstanceThread)
{
    Metrics* metrics = create();
    metrics->setTrackingEnabled(true);
    std::unique_ptr<QThread> worker(QThread::create([] { UsageEvents::submit(QStringLiteral("packer succeeded")); }));
    worker->start();
    // Blocks this thread without running its event loop, so the worker's event has been posted but
    // cannot have been handled. That makes the count of 1 below certain: it is the record of
    // switching tracking on.
    worker->wait();
    EXPECT_EQ(metrics->queuedBodies().size(), 1); // delivered through the event loop, not yet
    // Waiting here runs the event loop, which delivers the posted event and brings the queue to 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->queuedBodies().size() == 2; }, 5000));
    EXPECT_EQ(parse(metrics->queuedBodies().at(1)).value(QStringLiteral("e")).toString(),
              QStringLiteral("packer succeeded"));
}

TEST_F(MetricsTest, DecoratedLinksCarryUserOnlyWhenTracking)
{
    Metrics* metrics = create();
    const QString link = QStringLiteral("https://example.com/a");
    EXPECT_EQ(metrics->decorateLink(link), link);
    metrics->setTrackingEnabled(true);
    const QString user = GSettings().statisticsUUID();
    // The separator depends on the link: "a" becomes "a?_qz=id", while "a?x=1" already has a query
    // and becomes "a?x=1&_qz=id".
    EXPECT_EQ(metrics->decorateLink(link), link + QStringLiteral("?_qz=") + user);
    EXPECT_EQ(metrics->decorateLink(link + QStringLiteral("?x=1")), link + QStringLiteral("?x=1&_qz=") + user);
}

TEST_F(MetricsTest, DefaultEndpointNamesTheApplication)
{
    // Removes the address the fixture stored, which would otherwise take the place of the default.
    QSettings().remove(QStringLiteral("metrics/endpoint"));
    EXPECT_EQ(create()->endpoint(),
              QUrl(QStringLiteral("https://t30261568.%1/p").arg(QLatin1String(Metrics::ServiceDomain))));
}

TEST_F(MetricsTest, AgreementTextAndItsDigest)
{
    Metrics* metrics = create();
    const QString plain = metrics->trackingAgreementText(true);
    const QString html = metrics->trackingAgreementText(false);
    EXPECT_TRUE(plain.contains(QStringLiteral("No personal data is transferred")));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<h3>")));
    EXPECT_FALSE(metrics->trackingAgreementPresented());
    metrics->setTrackingAgreementPresented();
    EXPECT_TRUE(metrics->trackingAgreementPresented());
    // The settings are asked with the HTML text, so the mark set through the instance must match
    // that form and not the plain one.
    EXPECT_TRUE(GSettings().trackingAgreementPresented(html));

    GApplicationAddons addons(QStringLiteral("Vellumix3D"), QStringLiteral("vx3d"));
    // With the agreement switched off for the application, the text is empty even though it was
    // marked as presented just before.
    addons.setHasTrackingAgreement(false);
    EXPECT_FALSE(metrics->hasTrackingAgreement());
    EXPECT_TRUE(metrics->trackingAgreementText(true).isEmpty());
}

} // namespace

namespace {

// A TLS server on 127.0.0.1 with a self-signed certificate that no client trusts.
TEST_F(MetricsTest, CertificateErrorsFailTheRequest)
{
    QSslServer tlsServer;
    // Counts what the server could read after the handshake; it has to stay 0, since the record
    // must not leave before the certificate is accepted.
    int requestsRead = 0;
    ASSERT_TRUE(listenWithUntrustedCertificate(tlsServer, requestsRead));
    GSettings().setValue(QStringLiteral("metrics/endpoint"),
                         QStringLiteral("https://127.0.0.1:%1/p").arg(tlsServer.serverPort()));

    // Created before the instance, so that the first captured line is the TLS warning checked
    // below.
    LogCapture log;
    Metrics* metrics = create();
    metrics->setTrackingEnabled(true);
    metrics->initNetworkAccessManager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->inFlightCount() == 0; }, 5000));
    EXPECT_EQ(requestsRead, 0);
    const QStringList lines = log.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("WARN | "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Metrics | TLS error, request dropped: \"127.0.0.1\"")))
        << lines[0].toStdString();
}

// The answers are never read: a service that answers 128 MiB, made as it is taken, with a length or
// without one (chunked, which the network layer once took whole, also after a redirect it followed), has
// its answer dropped at the limit, the transfer stopped, and the program's memory grows by little.
TEST_F(MetricsTest, AHugeAnswerIsDroppedAtTheLimitWithOrWithoutALength)
{
    // 128 * 1,048,576 = 134,217,728 bytes, four times the memory growth allowed below, so holding
    // the whole answer fails the test.
    const qint64 size = qint64(128) << 20;
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
        bool redirected; // the endpoint sends the record on to the huge answer
    } cases[] = {
        {"with a length",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) + "\r\nConnection: close\r\n\r\n",
          {},
          {},
          size},
         false},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", {}, {}, size, true}, false},
        {"one chunk", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", {}, {}, size, true, true}, false},
        {"chunked, after a redirect",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", {}, {}, size, true},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer huge(c.answer);
        GSettings().setValue(QStringLiteral("metrics/endpoint"), QString::fromLatin1(huge.base() + "/p"));
        if (c.redirected) {
            // The fixture's own server becomes the first stop. Status 307 has the client repeat
            // the same method and body at the new address.
            server.setResponder([&huge](const LocalHttpServer::Request&) {
                return LocalHttpServer::reply(307, {}, "Location: " + huge.base() + "/p\r\n");
            });
            GSettings().setValue(QStringLiteral("metrics/endpoint"), QString::fromLatin1(server.base() + "/p"));
        }

        // The peak is reset before the baseline is read, so that memory used by an earlier case
        // does not count against this one.
        ASSERT_TRUE(PeakMemory::reset());
        const qint64 residentBefore = PeakMemory::residentBytes();
        LogCapture log;
        Metrics* metrics = create();
        metrics->setTrackingEnabled(true);
        metrics->initNetworkAccessManager();
        ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->inFlightCount() == 0; }, 10000));
        // One connection shows that the redirected case did reach the huge answer, and that a
        // dropped answer is not asked for again.
        EXPECT_EQ(huge.connections(), 1);
        // The transfer was stopped: the kernel's buffers of one loopback connection may take tens of MiB,
        // which the program never holds, but the rest of the answer never left the server.
        EXPECT_LT(huge.bodyBytesSent(), size);
        EXPECT_LT(PeakMemory::bytes() - residentBefore, qint64(32) << 20);
        EXPECT_TRUE(log.lines()
                        .join(QLatin1Char('\n'))
                        .contains(QStringLiteral("Metrics | answer dropped, it is larger than 65536 bytes")));
        // The next case needs a new instance for its own endpoint, and this one must go before its
        // server leaves the scope.
        Metrics::deleteInstance();
    }
}

// A usage record answered with chunk extensions without end, or with a 401 whose page has no end, once
// kept the window reading until the record's time limit; its transfer now ends at once, and the rest of
// the answer never leaves the server.
TEST_F(MetricsTest, AnAnswerOfFramingAloneOrAnEndless401EndsTheRecord)
{
    // 2 to the power of 40 bytes, 1 TiB: far more than could be sent within the wait, so the
    // record can end only if the client stops the transfer.
    const qint64 endless = qint64(1) << 40;
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
        QByteArray filler;
    } cases[] = {
        {"chunk extensions", StreamingHttpServer::chunkExtensionWithoutEnd(), "e"},
        {"a 401 whose page has no end",
         {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nConnection: close\r\n\r\n",
          {},
          {},
          endless},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer hostile(c.answer, c.filler);
        GSettings().setValue(QStringLiteral("metrics/endpoint"), QString::fromLatin1(hostile.base() + "/p"));
        Metrics* metrics = create();
        metrics->setTrackingEnabled(true);
        metrics->initNetworkAccessManager();
        // The connection is required as well, so that a moment with nothing in flight before the
        // server was reached does not count as the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hostile.connections() > 0 && metrics->inFlightCount() == 0; }, 20000));
        // Bytes already taken by the kernel's buffers count as sent, hence a generous bound in
        // place of the client's own limit.
        EXPECT_LT(hostile.bodyBytesSent(), qint64(32) << 20);
        Metrics::deleteInstance();
    }
}

// The endpoint setting and the service's redirects are held to the rule of the other services: HTTPS, or
// plain HTTP to this machine. 0.0.0.0 is no loopback address to the rule, yet a connection to it stays
// on this machine, so a refusal is seen without any outside server.
TEST_F(MetricsTest, OnlyHttpsOrHttpToThisMachineIsSentToOrFollowed)
{
    // Every address in the table uses the fixture server's port, so a request that should have
    // been refused would arrive there and appear in the list of requests.
    const QByteArray port = QByteArray::number(server.port());
    const struct
    {
        const char* name;
        QByteArray endpoint;
        QByteArray location; // empty: the service answers 200
        QList<QByteArray> requests;
        // The %1 is filled with the server's port when the log is checked.
        QString logged; // empty: nothing refused
    } cases[] = {
        {"redirect on this machine", "http://127.0.0.1:" + port + "/p", "/q", {"POST /p", "POST /q"}, {}},
        {"endpoint off the loopback",
         "http://0.0.0.0:" + port + "/p",
         {},
         {},
         QStringLiteral("record dropped, the endpoint is neither HTTPS nor on this machine: \"http://0.0.0.0:%1/p\"")},
        {"FTP endpoint",
         "ftp://127.0.0.1:" + port + "/p",
         {},
         {},
         QStringLiteral("record dropped, the endpoint is neither HTTPS nor on this machine: \"ftp://127.0.0.1:%1/p\"")},
        {"redirect off the loopback",
         "http://127.0.0.1:" + port + "/p",
         "http://0.0.0.0:" + port + "/q",
         {"POST /p"},
         QStringLiteral("redirect refused, it is neither HTTPS nor on this machine: \"http://0.0.0.0:%1/q\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the requests of all cases, so only those from this index on belong to
        // the current one.
        const qsizetype before = server.requests().size();
        // Only /p is redirected; /q gets a plain 200, which ends the chain after one hop.
        server.setResponder([&](const LocalHttpServer::Request& request) {
            if (c.location.isEmpty() || !request.requestLine.startsWith("POST /p "))
                return LocalHttpServer::reply(200, {});
            return LocalHttpServer::reply(307, {}, "Location: " + c.location + "\r\n");
        });
        GSettings().setValue(QStringLiteral("metrics/endpoint"), QString::fromLatin1(c.endpoint));
        LogCapture log;
        Metrics* metrics = create();
        metrics->setTrackingEnabled(true);
        metrics->initNetworkAccessManager();
        ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->inFlightCount() == 0; }, 5000));
        // Gives a request that should not have been sent time to arrive before the list is
        // compared.
        QTest::qWait(100);
        QList<QByteArray> lines;
        // Keeps method and path only: "POST /q HTTP/1.1" becomes "POST /q". That the second hop is
        // still a POST follows from status 307.
        for (qsizetype i = before; i < server.requests().size(); ++i)
            lines.append(server.requests()[i].requestLine.split(' ').mid(0, 2).join(' '));
        EXPECT_EQ(lines, c.requests);
        const QString text = log.lines().join(QLatin1Char('\n'));
        if (c.logged.isEmpty())
            EXPECT_FALSE(text.contains(QStringLiteral("refused")) || text.contains(QStringLiteral("dropped")))
                << text.toStdString();
        else
            EXPECT_TRUE(text.contains(QStringLiteral("Metrics | ") + c.logged.arg(server.port())))
                << text.toStdString();
        Metrics::deleteInstance();
    }
}

} // namespace
