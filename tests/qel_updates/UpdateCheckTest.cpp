#include "LocalHttpServer.h"
#include "LogCapture.h"
#include "ModalAnswerer.h"
#include "StreamingHttpServer.h"

#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/GSecretStore.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/core/GTranslationLoader.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/SystemInquiry.h"
#include "qel_tools/updates/AppCastFeed.h"
#include "qel_tools/updates/AutoUpdater.h"
#include "qel_tools/updates/FeedReader.h"
#include "qel_tools/updates/FeedUpdater.h"
#include "qel_tools/updates/StagingLogin.h"
#include "qel_tools/updates/UpdateUrls.h"
#include "qel_tools/updates/WindowsUpdater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

#include <zlib.h>

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSslServer>
#include <QStringEncoder>
#include <QTimer>

using namespace vx;

// Readable failure messages for byte arrays (found by argument lookup, so global; LogCapture.h has the
// strings').
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace {

QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
           "<channel>\n<title>Vellumix3D</title>\n"
           + items + "</channel>\n</rss>\n";
}

QByteArray item(const QByteArray& version)
{
    return "<item>\n<title>Version " + version + "</title>\n<enclosure url=\"https://downloads.example/vellumix3d-"
           + version + ".tar.gz\" sparkle:version=\"" + version
           + "\" sparkle:edSignature=\"c2lnbmF0dXJl\"/>\n</item>\n";
}

// A feed offering 1.1.1, padded with a comment after its items to exactly `size` bytes.
QByteArray feedOfSize(qsizetype size)
{
    const QByteArray bare = feed(item("1.1.1") + "<!---->");
    return feed(item("1.1.1") + "<!--" + QByteArray(size - bare.size(), 'x') + "-->");
}

// The feed that crashed the program: 140,000 elements in an item, none closed (420 KB). A tree of it took
// minutes to build and overflowed the stack as it was destroyed.
QByteArray deepFeed()
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><item>"
           + QByteArray("<a>").repeated(140000);
}

// An item with elements nested in it down to `depth` levels from the document's root.
QByteArray itemNestedTo(int depth)
{
    const int inner = depth - 3; // rss, channel, item
    return "<item><enclosure sparkle:version=\"1.1.1\"/>" + QByteArray("<d>").repeated(inner)
           + QByteArray("</d>").repeated(inner) + "</item>";
}

// A feed whose title refers 2,000 times to an entity of 4,096 characters: 8 MB of title, and more for
// every further byte of feed.
QByteArray entityFeed()
{
    return "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e \"" + QByteArray(4096, 'x')
           + "\">]><rss><channel><item><title>" + QByteArray("&e;").repeated(2000)
           + "</title><enclosure sparkle:version=\"1.1.1\"/></item></channel></rss>";
}

// A feed whose enclosure has 1,000 attributes, which Qt's reader compares with each other in one step.
QByteArray attributeFeed()
{
    QByteArray attributes;
    for (int i = 0; i < 1000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    return feed("<item><enclosure sparkle:version=\"1.1.1\"" + attributes + "/></item>");
}

// A gzip stream of `prefix` and then `zeros` zero bytes: about a KiB for each MiB it unpacks to.
QByteArray gzipBomb(const QByteArray& prefix, qint64 zeros)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const auto pump = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = uInt(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    pump(prefix, Z_NO_FLUSH);
    const QByteArray block(1 << 20, '\0');
    for (qint64 left = zeros; left > 0; left -= block.size())
        pump(block, Z_NO_FLUSH);
    pump({}, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Meets the modal windows as the user does: a login prompt is noted in `seen` and goes to `prompt`; a box is
// noted and closed with its first button.
std::unique_ptr<vxtest::ModalWindowWatch> watchLogin(QStringList& seen, std::function<void(QInputDialog*)> prompt)
{
    return std::make_unique<vxtest::ModalWindowWatch>([&seen, prompt = std::move(prompt)](QWidget* modal) {
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen.append(input->labelText());
            prompt(input);
            return true;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        seen.append(box->text());
        QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
        return true;
    });
}

const QString kOfferText = QStringLiteral("A new version of Vellumix3D is available!");
const QString kTooLargeText = QStringLiteral("Can't read app cast feed. (Larger than 1 MiB)");

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The staging password stays in this process, whatever desktop the tests run on.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QCoreApplication::setApplicationName(QStringLiteral("Vellumix3D"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0"));
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellumix3D"));
        QSettings().clear();
        GTranslationLoader::instance()->initLanguage(QStringList{}, false);
        GSettings().setValue(QStringLiteral("services/baseUrl"), QString::fromLatin1(server.base()));
        updater = AutoUpdater::create();
    }
    void TearDown() override
    {
        FeedReader::setDeadlineMs(FeedReader::kDeadlineMs);
        updater.reset();
        GSecretStore::remove(QStringLiteral("stagingPassword"));
        QSettings().clear();
    }

    QNetworkAccessManager* network() const
    {
        return dynamic_cast<QObject*>(updater.data())->findChild<QNetworkAccessManager*>();
    }

    WindowsUpdater* check() const { return dynamic_cast<WindowsUpdater*>(updater.data()); }

    // Runs one check and waits until it, and the updater's own check after a hand-over, are done.
    void runCheck(bool interactive)
    {
        QSignalSpy finished(check(), &WindowsUpdater::checkFinished);
        QSignalSpy updaterFinished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
        interactive ? updater->checkForUpdatesMenuItem() : updater->checkForUpdates();
        ASSERT_TRUE(finished.wait(10000));
        if (handedOver() && updaterFinished.isEmpty()) {
            ASSERT_TRUE(updaterFinished.wait(5000));
        }
    }

    static bool handedOver() { return GSettings().contains(FeedUpdater::FeedUrlKey); }

    // Runs the updater's own check of the feed its setting names and waits until it is done.
    static void runUpdatersCheck()
    {
        QSignalSpy finished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
        FeedUpdater::sharedUpdater()->checkForUpdates();
        ASSERT_TRUE(finished.wait(10000));
    }

    QByteArray expectedTarget(const QByteArray& beta) const
    {
        return "/releases/vellumix3d/updatecheck.php?v=1.1.0&b=" + beta
               + "&o=linux&ov=" + QUrl::toPercentEncoding(theSystemInquiry()->osVersion())
               + "&lang=" + QUrl::toPercentEncoding(GTranslationLoader::instance()->languageCode());
    }

    LocalHttpServer server;
    QSharedPointer<AutoUpdater> updater;
};

// The update server answered, and the connection broke off in its feed: the server was reached.
TEST_F(UpdateCheckTest, AFeedCutOffIsNotCalledAnUnreachableServer)
{
    server.setResponder([this](const LocalHttpServer::Request&) {
        server.closeLastSoon();
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<rss");
    });
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    runCheck(true);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Update check failed"));
}

TEST_F(UpdateCheckTest, LaunchCheckPostsTheFeedRequestAfter100Ms)
{
    server.setBody(feed(item("1.0.9")));
    ASSERT_EQ(theAutoUpdater(), updater.data());
    ModalAnswerer answerer;
    QSignalSpy finished(network(), &QNetworkAccessManager::finished);
    const qint64 start = server.elapsedMs();
    AutoUpdater::scheduleLaunchCheck();
    ASSERT_TRUE(finished.wait(5000));

    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request& request = server.requests()[0];
    EXPECT_GE(request.arrivedMs - start, 100);
    EXPECT_EQ(request.requestLine, "POST " + expectedTarget("no") + " HTTP/1.1");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(request.header("Content-Type"), "text/xml");
    EXPECT_EQ(request.header("Content-Length"), "0");
    EXPECT_TRUE(request.header("Authorization").isEmpty());
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_TRUE(answerer.seen().isEmpty());

    // Switched off, the launch check sends nothing; the user's command still checks, with the beta choice.
    updater->setAutoUpdates(false);
    updater->setBetaUpdatesEnabled(true);
    EXPECT_FALSE(GSettings().autoUpdatesEnabled());
    AutoUpdater::scheduleLaunchCheck(0);
    QTimer::singleShot(0, dynamic_cast<QObject*>(updater.data()), [this] { updater->checkForUpdatesMenuItem(); });
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].requestLine, "POST " + expectedTarget("yes") + " HTTP/1.1");
}

TEST_F(UpdateCheckTest, FeedsGiveTheirBoxes)
{
    const QString failed = QStringLiteral("Update check failed");
    const QString none = QStringLiteral("No new updates available");
    const QString noNews = QStringLiteral("There are no new updates available for Vellumix3D");
    const struct
    {
        const char* name;
        int status;
        QByteArray body;
        QString text; // the interactive check's box; empty: hand-over
        QString informativeText;
        QString offeredVersion;
    } cases[] = {
        {"not XML", 200, "Service unavailable", failed, QStringLiteral("Can't read app cast feed. (No XML)"), {}},
        {"failed reply",
         500,
         feed(item("1.2.0")),
         failed,
         QStringLiteral("The server answered 500 \"Error\" for %1/releases/vellumix3d/updatecheck.php.")
             .arg(QString::fromLatin1(server.base())),
         {}},
        {"not RSS", 200, "<feed><item/></feed>", failed, QStringLiteral("Can't read app cast feed. (Not RSS)"), {}},
        {"no channel",
         200,
         "<rss version=\"2.0\"/>",
         failed,
         QStringLiteral("Can't read app cast feed. (No channel found)"),
         {}},
        {"older and equal", 200, feed(item("1.0.9") + item("1.1.0")), none, noNews, {}},
        {"no items", 200, feed({}), none, noNews, {}},
        {"newer", 200, feed(item("1.0.9") + item("1.1.1")), {}, {}, QStringLiteral("1.1.1")},
        {"shorter is newer", 200, feed(item("1.1")), {}, {}, QStringLiteral("1.1")},
        {"newest of several", 200, feed(item("1.2.0") + item("1.1.1") + item("1.2")), {}, {}, QStringLiteral("1.2")},
        {"a line break in the version",
         200,
         feed(item("1.2&#10;Install now")),
         {},
         {},
         QStringLiteral("1.2\\x0AInstall now")},
        {"item without version", 200, feed("<item><title>Soon</title></item>" + item("1.0.9")), none, noNews, {}},
        {"enclosure without version",
         200,
         feed("<item><enclosure url=\"https://downloads.example/x.tar.gz\"/></item>" + item("1.1.1")),
         {},
         {},
         QStringLiteral("1.1.1")},
        {"comment ends the items",
         200,
         feed(item("1.0.9") + "<!-- older releases -->" + item("1.2.0")),
         none,
         noNews,
         {}},
        {"other element read as item",
         200,
         feed(item("1.0.9") + "<entry><enclosure sparkle:version=\"1.2.0\"/></entry>"),
         {},
         {},
         QStringLiteral("1.2.0")},
        {"largest feed read", 200, feedOfSize(AppCastFeed::kMaxBytes), {}, {}, QStringLiteral("1.1.1")},
        {"one byte more", 200, feedOfSize(AppCastFeed::kMaxBytes + 1), failed, kTooLargeText, {}},
        {"nested past the limit",
         200,
         deepFeed(),
         failed,
         QStringLiteral("Can't read app cast feed. (Nested deeper than 32 levels)"),
         {}},
        {"nested to the limit", 200, feed(itemNestedTo(AppCastFeed::kMaxDepth)), {}, {}, QStringLiteral("1.1.1")},
        {"entities",
         200,
         entityFeed(),
         failed,
         QStringLiteral("Can't read app cast feed. (Has a document type declaration)"),
         {}},
        {"attributes",
         200,
         attributeFeed(),
         failed,
         QStringLiteral("Can't read app cast feed. (An element with too many attributes or too long a name or text)"),
         {}},
        {"document type without entities",
         200,
         "<!DOCTYPE rss>" + feed(item("1.1.1")),
         failed,
         QStringLiteral("Can't read app cast feed. (Has a document type declaration)"),
         {}},
        {"other prefix",
         200,
         "<rss xmlns:sp=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
         "<enclosure sp:version=\"1.2.0\"/></item></channel></rss>",
         none,
         noNews,
         {}},
    };
    for (const auto& c : cases) {
        for (const bool interactive : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (interactive ? " (command)" : " (automatic)"));
            QSettings().remove(FeedUpdater::FeedUrlKey);
            QSettings().remove(FeedUpdater::AutomaticChecksKey);
            server.setResponder(
                [&c](const LocalHttpServer::Request&) { return LocalHttpServer::reply(c.status, c.body); });
            const qsizetype before = server.requests().size();
            ModalAnswerer answerer;
            answerer.answer(QStringLiteral("Remind Me Later"));
            runCheck(interactive);

            const QList<ModalAnswerer::Seen>& seen = answerer.seen();
            if (c.offeredVersion.isEmpty()) {
                EXPECT_FALSE(handedOver());
                EXPECT_EQ(server.requests().size(), before + 1);
                if (!interactive) {
                    EXPECT_TRUE(seen.isEmpty());
                    continue;
                }
                ASSERT_EQ(seen.size(), 1);
                EXPECT_EQ(seen[0].text, c.text);
                EXPECT_EQ(seen[0].informativeText, c.informativeText);
                continue;
            }
            // Hand-over: the updater keeps the feed address for its own checks and offers the version of the
            // feed the check read, in its own box, without fetching it again.
            const QUrl checkUrl(QString::fromLatin1(server.base() + expectedTarget("no")));
            EXPECT_EQ(GSettings().value(FeedUpdater::FeedUrlKey).toString(), checkUrl.toString(QUrl::FullyEncoded));
            EXPECT_EQ(GSettings().value(FeedUpdater::AutomaticChecksKey, false).toBool(), !interactive);
            ASSERT_EQ(server.requests().size(), before + 1);
            EXPECT_EQ(server.requests().last().requestLine, "POST " + expectedTarget("no") + " HTTP/1.1");
            ASSERT_EQ(seen.size(), 1);
            EXPECT_EQ(seen[0].text, kOfferText);
            EXPECT_EQ(seen[0].informativeText, QStringLiteral("Vellumix3D %1 is now available - you have 1.1.0. "
                                                              "Would you like to download it now?")
                                                   .arg(c.offeredVersion));
            EXPECT_EQ(seen[0].buttons.size(), 3);
        }
    }
}

// A service that answers 256 MiB of feed (one comment, well-formed) from a thread of its own, with a
// length or without one (chunked, which the network layer once took whole before the check saw a byte).
// The check stops reading past the limit, and the window answers a click every 50 ms throughout.
TEST_F(UpdateCheckTest, AHugeFeedIsCutAtTheLimitWithOrWithoutALengthWhileTheWindowAnswersClicks)
{
    const qint64 size = qint64(256) << 20;
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
    } cases[] = {
        {"with a length",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " + QByteArray::number(size)
              + "\r\nConnection: close\r\n\r\n",
          "<rss><channel><!--", "--></channel></rss>", size}},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n",
          "<rss><channel><!--", "--></channel></rss>", size, true}},
        {"one chunk",
         {"HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n",
          "<rss><channel><!--", "--></channel></rss>", size, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().remove(FeedUpdater::FeedUrlKey);
        StreamingHttpServer huge(c.answer);
        GSettings().setValue(QStringLiteral("services/baseUrl"), QString::fromLatin1(huge.base()));

        QWidget window;
        QPushButton button(QStringLiteral("Click"), &window);
        window.show();
        QElapsedTimer clock;
        clock.start();
        qint64 lastClick = 0;
        qint64 longestWait = 0;
        QObject::connect(&button, &QPushButton::clicked, &button, [&] {
            longestWait = qMax(longestWait, clock.elapsed() - lastClick);
            lastClick = clock.elapsed();
        });
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, &button,
                         [&button] { QTest::mouseClick(&button, Qt::LeftButton); });
        clicker.start(50);

        ModalAnswerer answerer;
        runCheck(true);
        clicker.stop();
        longestWait = qMax(longestWait, clock.elapsed() - lastClick);

        EXPECT_LT(longestWait, 1000);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Update check failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, kTooLargeText);
        // What the sockets held besides the limit (tens of MiB on a loaded machine); the rest was never sent.
        EXPECT_LT(huge.bodyBytesSent(), size / 2);

        // The updater's own feed keeps to the same limit.
        GSettings().setValue(FeedUpdater::FeedUrlKey, QString::fromLatin1(huge.base() + "/feed.xml"));
        QSignalSpy finished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
        FeedUpdater::sharedUpdater()->checkForUpdates();
        ASSERT_TRUE(finished.wait(10000));
        ASSERT_EQ(answerer.seen().size(), 2);
        EXPECT_EQ(answerer.seen()[1].text, QStringLiteral("Update Error!"));
        EXPECT_EQ(answerer.seen()[1].informativeText,
                  QStringLiteral("An error occurred in retrieving update information. Please try again later.\n\n"
                                 "The update feed is larger than 1 MiB."));
        EXPECT_EQ(huge.connections(), 2);
        EXPECT_LT(huge.bodyBytesSent(), size / 2);
    }
}

// A feed server that sends chunk extensions without end, or heads of tens of thousands of names (each of
// which the window once set on its reply one by one, taking seconds a head), ends the check at once with
// its cause: the rest is never read.
TEST_F(UpdateCheckTest, AFeedOfFramingAloneOrOfEndlessHeadsEndsTheCheckWithItsCause)
{
    QByteArray names;
    for (int i = 0; i < 49400; ++i)
        names += "n" + QByteArray::number(i, 36) + ":\n";
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
        QByteArray filler;
        QString cause;
    } cases[] = {
        {"chunk extensions", StreamingHttpServer::chunkExtensionWithoutEnd(), "e",
         QStringLiteral("The server sent more than 1 MiB beside its answer's content.")},
        {"a redirect of 49,400 names",
         {"HTTP/1.1 302 Found\nLocation: /next\n" + names + "Content-Length: 0\n\n", {}, {}, 0},
         {},
         QStringLiteral("The server's answer has more than 256 header lines.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer hostile(c.answer, c.filler);
        GSettings().setValue(QStringLiteral("services/baseUrl"), QString::fromLatin1(hostile.base()));
        ModalAnswerer answerer;
        runCheck(true);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Update check failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.cause);
        EXPECT_EQ(hostile.connections(), 1);
        EXPECT_LT(hostile.bodyBytesSent(), qint64(32) << 20);
    }
}

// A check by hand once waited without end and without a word: on a feed dripped a byte at a time, and on
// a compressed bomb whose reading the network layer never finishes. The check's POST and the updater's
// GET now end at the read's deadline, and the box says that the server did not answer in time.
TEST_F(UpdateCheckTest, ACheckByHandWaitedWithoutEndOnADrippedOrEndlessAnswer)
{
    FeedReader::setDeadlineMs(2000);
    const QByteArray dripped =
        "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: 100000\r\n\r\n<rss>";
    const QByteArray bomb = LocalHttpServer::reply(200, gzipBomb("<rss><channel><!--", qint64(64) << 20),
                                                   "Content-Encoding: gzip\r\n");
    const struct
    {
        const char* name;
        QByteArray answer;
        bool updatersGet; // else the check's POST, as Help > Check for Updates sends it
        bool qtMayRefuse; // the network layer may end the reading itself, with an error of its own
    } cases[] = {
        {"dripped, the check's POST", dripped, false, false},
        {"dripped, the updater's GET", dripped, true, false},
        {"gzip bomb, the updater's GET", bomb, true, true},
    };
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, &server, [this] { server.writeMore("x"); });
    drip.start(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([&c](const LocalHttpServer::Request&) { return c.answer; });
        ModalAnswerer answerer;
        QByteArray path = expectedTarget("no");
        if (c.updatersGet) {
            // An address is text, never a format: its "%2F" is no place marker of the message.
            path = "/feeds%2Fmain.xml";
            GSettings().setValue(FeedUpdater::FeedUrlKey, QString::fromLatin1(server.base() + path));
            QSignalSpy finished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
            FeedUpdater::sharedUpdater()->checkForUpdates();
            ASSERT_TRUE(finished.wait(10000));
        } else {
            runCheck(true);
        }
        ASSERT_EQ(answerer.seen().size(), 1);
        if (c.qtMayRefuse && answerer.seen()[0].text == QStringLiteral("Update Error!"))
            continue;
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("The update server did not answer in time."));
        EXPECT_EQ(answerer.seen()[0].informativeText,
                  QStringLiteral("%1%2 did not send its answer within 2 seconds.")
                      .arg(QString::fromLatin1(server.base()), QString::fromLatin1(path.split('?').first())));
    }
    FeedReader::setDeadlineMs(FeedReader::kDeadlineMs);
}

// The updater's own reading of the feed refuses what the check refuses, and says why.
TEST_F(UpdateCheckTest, TheUpdaterRefusesDeepFeedsAndDocumentTypes)
{
    const struct
    {
        const char* name;
        QByteArray body;
        QString details;
    } cases[] = {
        {"nested past the limit", deepFeed(),
         QStringLiteral("The update feed nests its elements deeper than 32 levels.")},
        {"entities", entityFeed(),
         QStringLiteral("The update feed has a document type declaration, which no update feed needs.")},
        {"attributes", attributeFeed(),
         QStringLiteral("The update feed has an element with more attributes, or a name or text longer, than any "
                        "update feed needs.")},
    };
    GSettings().setValue(FeedUpdater::FeedUrlKey, QString::fromLatin1(server.base() + "/feed.xml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setBody(c.body);
        ModalAnswerer answerer;
        ASSERT_NO_FATAL_FAILURE(runUpdatersCheck());
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Update Error!"));
        EXPECT_EQ(answerer.seen()[0].informativeText,
                  QStringLiteral("An error occurred in retrieving update information. Please try again later.\n\n")
                      + c.details);
    }
}

// Redirects of the check and of the updater's feed request keep to the address rule, and end after
// UpdateUrls::kMaxRedirects.
TEST_F(UpdateCheckTest, RedirectsKeepToTheAddressRule)
{
    const QString refused = QStringLiteral(
        "The server sent the request on to %1, which is neither HTTPS nor on this machine.");
    const struct
    {
        const char* name;
        QByteArray location; // "" : to the next address on the same server, without end
        QString informativeText;
        qsizetype requests;
    } cases[] = {
        {"plain HTTP to another machine", "http://192.0.2.1/feed.xml",
         refused.arg(QStringLiteral("http://192.0.2.1/feed.xml")), 1},
        {"a file", "file:///dev/zero", refused.arg(QStringLiteral("file:///dev/zero")), 1},
        {"without end", "", QStringLiteral("The server sent the request on more than 5 times."),
         1 + UpdateUrls::kMaxRedirects},
        {"to this machine", "/feed.xml", QStringLiteral("There are no new updates available for Vellumix3D"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([this, &c](const LocalHttpServer::Request& request) {
            if (request.requestLine.startsWith("GET /feed.xml"))
                return LocalHttpServer::reply(200, feed(item("1.0.9")));
            const QByteArray next = c.location.isEmpty() ? "/r" + QByteArray::number(server.requests().size())
                                                         : c.location;
            return LocalHttpServer::reply(302, {}, "Location: " + next + "\r\n");
        });
        const qsizetype before = server.requests().size();
        ModalAnswerer answerer;
        runCheck(true);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].informativeText, c.informativeText);
        EXPECT_EQ(server.requests().size() - before, c.requests);
    }
}

// A version of a megabyte in the feed, markup in it: the offer shows a short line of it as plain text and
// stays on the screen, its buttons in reach.
TEST_F(UpdateCheckTest, AHugeVersionIsOfferedAsAShortLineOnTheScreen)
{
    const QByteArray version = "2.0-&lt;a href='https://192.0.2.1/fix'&gt;" + QByteArray(1000000, 'W');
    const QByteArray enclosure = "<item><enclosure url=\"https://downloads.example/v.tar.gz\" sparkle:version=\""
                                 + version + "\"/></item>";
    server.setBody(feed(enclosure));
    QString informativeText;
    Qt::TextFormat format = Qt::AutoText;
    QRect screen;
    QRect box;
    QList<QRect> buttons;
    vxtest::ModalWindowWatch watch([&](QWidget* modal) {
        auto* offer = qobject_cast<QMessageBox*>(modal);
        if (!offer)
            return false;
        informativeText = offer->informativeText().trimmed();
        format = offer->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat();
        screen = offer->screen()->availableGeometry();
        box = offer->frameGeometry();
        QAbstractButton* later = nullptr;
        for (QAbstractButton* button : offer->buttons()) {
            buttons.append(button->isVisible() ? QRect(button->mapToGlobal(QPoint(0, 0)), button->size()) : QRect());
            if (button->text() == QLatin1String("Remind Me Later"))
                later = button;
        }
        QTest::mouseClick(later, Qt::LeftButton);
        return true;
    });
    runCheck(true);

    EXPECT_EQ(
        informativeText,
        QStringLiteral("Vellumix3D 2.0-%1%2 is now available - you have 1.1.0. Would you like to download it now?")
            .arg(QStringLiteral("<a href='https://192.0.2.1/fix'>")
                     + QString(FeedUpdater::ShownVersionChars - 36, QLatin1Char('W')),
                 QChar(0x2026)));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(screen.contains(box)) << "box " << box.width() << "x" << box.height() << " on a screen of "
                                      << screen.width() << "x" << screen.height();
    ASSERT_EQ(buttons.size(), 3);
    for (const QRect& button : buttons)
        EXPECT_TRUE(box.contains(button) && !button.isEmpty());
}

TEST_F(UpdateCheckTest, SkippedVersionsSilenceOnlyTheAutomaticCheck)
{
    server.setBody(feed(item("1.1.1")));
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Skip This Version"));
    runCheck(false);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(GSettings().updaterSkippedVersions(), QStringList{QStringLiteral("1.1.1")});

    QSettings().remove(FeedUpdater::FeedUrlKey);
    const qsizetype before = server.requests().size();
    runCheck(false);
    EXPECT_FALSE(handedOver());
    EXPECT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(answerer.seen().size(), 1);

    answerer.answer(QStringLiteral("Remind Me Later"));
    runCheck(true);
    EXPECT_TRUE(handedOver());
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].text, kOfferText);
}

TEST_F(UpdateCheckTest, ChosenDownloadMustBeSignedWithTheProgramsKey)
{
    // The feed's own claim of a signature is checked against the built-in key, never a key it carries.
    const QByteArray fileUrl = server.base() + "/files/vellumix3d-1.2.0.tar.gz";
    const QByteArray enclosure = "<item><enclosure url=\"" + fileUrl
                                 + "\" sparkle:version=\"1.2.0\" sparkle:edSignature=\"c2lnbmF0dXJl\"/></item>";
    server.setResponder([&enclosure](const LocalHttpServer::Request& request) {
        if (request.requestLine.startsWith("GET /files/"))
            return LocalHttpServer::reply(200, "#!/bin/sh\necho installed\n");
        return LocalHttpServer::reply(200, feed(enclosure));
    });
    QSignalSpy requested(FeedUpdater::sharedUpdater(), &FeedUpdater::downloadRequested);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Download"));
    runCheck(true);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested[0][0].toString(), QString::fromLatin1(fileUrl));
    EXPECT_EQ(requested[0][2].toString(), QStringLiteral("1.2.0"));
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[0].text, kOfferText);
    EXPECT_EQ(answerer.seen()[1].text, QStringLiteral("Failed to verify download"));
    EXPECT_EQ(server.requests().last().requestLine, "GET /files/vellumix3d-1.2.0.tar.gz HTTP/1.1");
    EXPECT_TRUE(GSettings().updaterSkippedVersions().isEmpty());
}

TEST_F(UpdateCheckTest, StagingLoginAsksTwiceThenRetriesWithAuthorization)
{
    const QByteArray expected = "Basic " + QByteArray("tester:s3cret").toBase64();
    server.setResponder([&expected](const LocalHttpServer::Request& request) {
        if (request.header("Authorization") != expected)
            return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
        return LocalHttpServer::reply(200, feed(item("1.0.9")));
    });
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("tester"));
    answerer.answer(QStringLiteral("s3cret"));
    runCheck(true);

    const QList<ModalAnswerer::Seen>& seen = answerer.seen();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0].kind, QStringLiteral("input"));
    EXPECT_EQ(seen[0].title, QStringLiteral("Staging server"));
    EXPECT_EQ(seen[0].text, QStringLiteral("Username:"));
    EXPECT_EQ(seen[0].echo, QLineEdit::Normal);
    EXPECT_EQ(seen[1].text, QStringLiteral("Password:"));
    EXPECT_EQ(seen[1].echo, QLineEdit::Password);
    EXPECT_EQ(seen[2].text, QStringLiteral("No new updates available"));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].header("Authorization").isEmpty());
    EXPECT_EQ(server.requests()[1].requestLine, server.requests()[0].requestLine);
    EXPECT_EQ(server.requests()[1].header("Authorization"), expected);
    EXPECT_TRUE(server.requests()[1].body.isEmpty());

    // The user name is a setting; the password is kept, but never in the settings file.
    EXPECT_EQ(GSettings().stagingUser(), QStringLiteral("tester"));
    EXPECT_EQ(GSettings().stagingPassword(), QStringLiteral("s3cret"));
    QSettings().sync();
    QFile file(QSettings().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));

    // A new updater (a new start) answers the challenge with the stored login without asking.
    updater.reset();
    updater = AutoUpdater::create();
    runCheck(true);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[3].text, QStringLiteral("No new updates available"));
    EXPECT_EQ(server.requests().last().header("Authorization"), expected);
}

// The staging server asks for the login at once, and the user takes longer than the read's deadline to
// answer: that time is the user's. No box says that the server did not answer, over the prompt or after
// it, and the check goes on with the login.
TEST_F(UpdateCheckTest, TheDeadlineDoesNotRunWhileTheUserAnswersTheLogin)
{
    FeedReader::setDeadlineMs(300);
    const QByteArray expected = "Basic " + QByteArray("tester:s3cret").toBase64();
    server.setResponder([&expected](const LocalHttpServer::Request& request) {
        if (request.header("Authorization") != expected)
            return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
        return LocalHttpServer::reply(200, feed(item("1.0.9")));
    });
    QStringList seen;
    const auto watch = watchLogin(seen, [&seen](QInputDialog* input) {
        // The user reads the prompt for three times the deadline; boxes that open meanwhile are seen.
        QTest::qWait(900);
        input->setTextValue(seen.size() == 1 ? QStringLiteral("tester") : QStringLiteral("s3cret"));
        input->accept();
    });
    runCheck(true);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Username:"), QStringLiteral("Password:"),
                                 QStringLiteral("No new updates available")}));
}

// A check by hand whose server takes its time shows the busy pointer until it ends; its box has the
// ordinary one.
TEST_F(UpdateCheckTest, ACheckByHandShowsThatItIsChecking)
{
    FeedReader::setDeadlineMs(500);
    server.setResponder([](const LocalHttpServer::Request&) { return QByteArray(); });
    QList<int> shapesAtBoxes;
    vxtest::ModalWindowWatch watch([&shapesAtBoxes](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        shapesAtBoxes.append(cursor ? int(cursor->shape()) : -1);
        QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
        return true;
    });
    QSignalSpy finished(check(), &WindowsUpdater::checkFinished);
    updater->checkForUpdatesMenuItem();
    ASSERT_TRUE(QGuiApplication::overrideCursor());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(shapesAtBoxes, QList<int>{-1});
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(UpdateCheckTest, CancelledLoginEndsTheCheck)
{
    server.setResponder([](const LocalHttpServer::Request&) {
        return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
    });
    ModalAnswerer answerer;
    runCheck(true);
    // Cancel at the user name ends the asking: the password is not asked for after it.
    const QList<ModalAnswerer::Seen>& seen = answerer.seen();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].text, QStringLiteral("Username:"));
    EXPECT_EQ(seen[1].text, QStringLiteral("Update check failed"));
    EXPECT_EQ(server.requests().size(), 1);
}

// The services' port sends the check on to another port of this machine, which asks for a login: the
// stored staging login was once sent there. Neither the check's POST nor the updater's GET answers it
// now, and the user is not asked for it there either.
TEST_F(UpdateCheckTest, TheStagingLoginWentToTheHostARedirectReached)
{
    GSettings().setStagingUser(QStringLiteral("tester"));
    GSettings().setStagingPassword(QStringLiteral("s3cret"));
    LocalHttpServer other;
    other.setResponder([](const LocalHttpServer::Request&) {
        return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
    });
    server.setResponder([&other](const LocalHttpServer::Request&) {
        return LocalHttpServer::reply(307, {}, "Location: " + other.base() + "/feed.xml\r\n");
    });
    ModalAnswerer answerer;
    runCheck(true);
    GSettings().setValue(FeedUpdater::FeedUrlKey, QString::fromLatin1(server.base() + "/feed.xml"));
    QSignalSpy finished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
    FeedUpdater::sharedUpdater()->checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));

    ASSERT_EQ(other.requests().size(), 2);
    EXPECT_TRUE(other.requests()[0].requestLine.startsWith("POST /feed.xml "));
    EXPECT_TRUE(other.requests()[1].requestLine.startsWith("GET /feed.xml "));
    for (const LocalHttpServer::Request& request : other.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty()) << request.header("Authorization").toStdString();
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Update check failed"));
    EXPECT_EQ(answerer.seen()[1].text, QStringLiteral("Update Error!"));
}

// The check by hand and the updater's own check both meet the login request while the user is being asked:
// one answer serves both, and each sends its request again with the login.
TEST_F(UpdateCheckTest, OneLoginAnswersEveryCheckThatWaitsForIt)
{
    const QByteArray expected = "Basic " + QByteArray("tester:s3cret").toBase64();
    server.setResponder([&expected](const LocalHttpServer::Request& request) {
        if (request.header("Authorization") != expected)
            return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
        return LocalHttpServer::reply(200, feed(item("1.0.9")));
    });
    GSettings().setValue(FeedUpdater::FeedUrlKey, QString::fromLatin1(server.base() + "/feed.xml"));
    QSignalSpy checked(check(), &WindowsUpdater::checkFinished);
    QSignalSpy updated(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("tester"));
    answerer.answer(QStringLiteral("s3cret"));
    updater->checkForUpdatesMenuItem();
    FeedUpdater::sharedUpdater()->checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checked.isEmpty() && !updated.isEmpty(); }, 10000));

    QStringList texts;
    for (const ModalAnswerer::Seen& seen : answerer.seen())
        texts.append(seen.text);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{QStringLiteral("Username:"), QStringLiteral("Password:")}));
    EXPECT_TRUE(texts.contains(QStringLiteral("No new updates available")));
    EXPECT_TRUE(texts.contains(QStringLiteral("You're up to date!")));
    ASSERT_EQ(server.requests().size(), 4);
    int withLogin = 0;
    for (const LocalHttpServer::Request& request : server.requests())
        withLogin += request.header("Authorization") == expected ? 1 : 0;
    EXPECT_EQ(withLogin, 2);
}

// The login the user gave goes with the request sent again to the service; a redirect from there to another
// port does not take it along, and the user is not asked there.
TEST_F(UpdateCheckTest, TheLoginGivenStaysBehindWhenTheServiceSendsTheRequestOn)
{
    const QByteArray expected = "Basic " + QByteArray("tester:s3cret").toBase64();
    LocalHttpServer other;
    other.setResponder(
        [](const LocalHttpServer::Request&) { return LocalHttpServer::reply(200, feed(item("1.0.9"))); });
    server.setResponder([&expected, &other](const LocalHttpServer::Request& request) {
        if (request.header("Authorization") != expected)
            return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
        return LocalHttpServer::reply(307, {}, "Location: " + other.base() + "/feed.xml\r\n");
    });
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("tester"));
    answerer.answer(QStringLiteral("s3cret"));
    runCheck(true);

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].header("Authorization"), expected);
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_TRUE(other.requests()[0].requestLine.startsWith("POST /feed.xml "));
    EXPECT_TRUE(other.requests()[0].header("Authorization").isEmpty());
    ASSERT_EQ(answerer.seen().size(), 3);
    EXPECT_EQ(answerer.seen()[2].text, QStringLiteral("No new updates available"));
}

// The login is asked for over the window the user works in, modal to it alone. Closed meanwhile, the window
// takes the prompt with it: the check ends as if the login had been cancelled, and nothing stored changes.
TEST_F(UpdateCheckTest, APromptGoneWithItsWindowEndsTheCheck)
{
    GSettings().setStagingUser(QStringLiteral("tester"));
    GSettings().setStagingPassword(QStringLiteral("old"));
    server.setResponder([](const LocalHttpServer::Request&) {
        return LocalHttpServer::reply(401, "denied", "WWW-Authenticate: Basic realm=\"staging\"\r\n");
    });
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QStringList seen;
    const auto watch = watchLogin(seen, [window = QPointer<QWidget>(window)](QInputDialog* input) {
        EXPECT_EQ(input->parentWidget(), window.data());
        EXPECT_EQ(input->windowModality(), Qt::WindowModal);
        if (window)
            window->close();
    });
    runCheck(true);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Username:"), QStringLiteral("Update check failed")}));
    EXPECT_EQ(GSettings().stagingUser(), QStringLiteral("tester"));
    EXPECT_EQ(GSettings().stagingPassword(), QStringLiteral("old"));
}

TEST_F(UpdateCheckTest, CertificateErrorsFailTheCheck)
{
    QSslServer tlsServer;
    int requestsRead = 0;
    ASSERT_TRUE(listenWithUntrustedCertificate(tlsServer, requestsRead));
    GSettings().setValue(QStringLiteral("services/baseUrl"),
                         QStringLiteral("https://127.0.0.1:%1").arg(tlsServer.serverPort()));
    ModalAnswerer answerer;
    runCheck(true);
    EXPECT_EQ(requestsRead, 0);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_TRUE(answerer.seen()[0].informativeText.startsWith(QStringLiteral("SSL handshake failed")))
        << answerer.seen()[0].informativeText.toStdString();
}

// A service nobody answers at (the machine offline, the host unknown): the box says so in plain words
// first, the network's text follows; no feed was there to be found wanting.
TEST_F(UpdateCheckTest, AnUnreachableServerIsSaidInPlainWords)
{
    const quint16 closedPort = LocalHttpServer::closedPort();
    GSettings().setValue(QStringLiteral("services/baseUrl"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    ModalAnswerer answerer;
    LogCapture log;
    runCheck(true);
    // The log gives the cause too, not a feed that was never there.
    const QString logged = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("update check failed:"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("No XML"))) << logged.toStdString();
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text,
              QStringLiteral("Could not reach the update server. Check your network connection."));
    EXPECT_FALSE(answerer.seen()[0].informativeText.contains(QStringLiteral("No XML")))
        << answerer.seen()[0].informativeText.toStdString();
    EXPECT_TRUE(answerer.seen()[0].informativeText.contains(QStringLiteral("refused")))
        << answerer.seen()[0].informativeText.toStdString();

    // The updater's own feed request fails the same way.
    GSettings().setValue(FeedUpdater::FeedUrlKey, QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(closedPort));
    QSignalSpy finished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
    FeedUpdater::sharedUpdater()->checkForUpdates();
    ASSERT_TRUE(finished.wait(5000));
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].text,
              QStringLiteral("Could not reach the update server. Check your network connection."));
    EXPECT_TRUE(answerer.seen()[1].informativeText.startsWith(
        QStringLiteral("An error occurred in retrieving update information. Please try again later.\n\n")))
        << answerer.seen()[1].informativeText.toStdString();
}

// A server that answered with what is not an answer, interim heads without end or garbage, was reached: the
// check by hand and the updater's own say what was wrong with the answer, never that the server could not be
// reached.
TEST_F(UpdateCheckTest, AServerThatAnsweredWithoutAnAnswerIsNotCalledUnreachable)
{
    const struct
    {
        const char* name;
        QByteArray answer;
        QString cause;
    } cases[] = {
        {"interim heads without end",
         ("HTTP/1.1 102 Processing\r\nX-Pad: " + QByteArray(900, 'a') + "\r\n\r\n").repeated(400),
         QStringLiteral("The server's answer has a head larger than 256 KiB.")},
        {"garbage", QByteArray(2000, '\x01'), QStringLiteral("The server's answer is not HTTP.")},
    };
    for (const bool updatersOwn : {false, true}) {
        if (updatersOwn)
            GSettings().setValue(FeedUpdater::FeedUrlKey, QString::fromLatin1(server.base() + "/feed.xml"));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (updatersOwn ? ", the updater's own" : ", the check by hand"));
            server.setResponder([this, &c](const LocalHttpServer::Request&) {
                server.closeLastSoon();
                return c.answer;
            });
            ModalAnswerer answerer;
            if (updatersOwn)
                ASSERT_NO_FATAL_FAILURE(runUpdatersCheck());
            else
                ASSERT_NO_FATAL_FAILURE(runCheck(true));
            ASSERT_EQ(answerer.seen().size(), 1);
            EXPECT_EQ(answerer.seen()[0].text,
                      updatersOwn ? QStringLiteral("Update Error!") : QStringLiteral("Update check failed"));
            EXPECT_TRUE(answerer.seen()[0].informativeText.endsWith(c.cause))
                << answerer.seen()[0].informativeText.toStdString();
        }
    }
}

TEST_F(UpdateCheckTest, QueryOnlySendsOnlyWhenTheAddressChanged)
{
    QSignalSpy finished(network(), &QNetworkAccessManager::finished);
    updater->queryOnly();
    updater->queryOnly();
    updater->setBetaUpdatesEnabled(true);
    updater->queryOnly();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() >= 2; }, 5000));
    ASSERT_EQ(server.requests().size(), 2);
    QList<QByteArray> lines{server.requests()[0].requestLine, server.requests()[1].requestLine};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<QByteArray>{"POST " + expectedTarget("no") + " HTTP/1.1",
                                        "POST " + expectedTarget("yes") + " HTTP/1.1"}));
    EXPECT_FALSE(handedOver());
}

// The parse hears a stop (its reader gone, the program ending) between tokens.
TEST(AppCastFeed, AParseToldToStopEndsAsStopped)
{
    const QByteArray many = feed(item("1.0.9").repeated(4000));
    std::atomic<bool> stop{true};
    const FlagAbortCheck check(&stop);
    EXPECT_EQ(AppCastFeed::parse(many, &check).status(), AppCastFeed::Stopped);
    stop = false;
    const AppCastFeed whole = AppCastFeed::parse(many, &check);
    EXPECT_EQ(whole.status(), AppCastFeed::Ok);
    EXPECT_EQ(whole.items().size(), 4000);
}

// A feed whose declaration, written in one byte order, names the other, in which the rest is written:
// Qt's reader would switch at the declaration and read what the look never saw.
TEST(AppCastFeed, AFeedThatSwitchesItsByteOrderIsRefused)
{
    // The feed's text after its own declaration.
    const auto body = [](const QByteArray& whole) { return whole.mid(whole.indexOf("?>") + 2); };
    QByteArray attributes;
    for (int i = 0; i < 300; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    const QByteArray offer = body(feed("<item><enclosure url=\"https://downloads.example/v.tar.gz\" "
                                       "sparkle:version=\"99.0\""
                                       + attributes + "/></item>"));
    const QByteArray attributeList = "<!DOCTYPE rss [<!ATTLIST rss " + QByteArray("a CDATA #IMPLIED ").repeated(300)
                                     + ">]>" + body(feed(item("99.0")));
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>");
    for (const QByteArray& rest : {offer, attributeList}) {
        const QByteArray bytes = QByteArray(QStringEncoder(QStringConverter::Utf16LE)(declaration))
                                 + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(QString::fromUtf8(rest)));
        const AppCastFeed parsed = AppCastFeed::parse(bytes);
        EXPECT_EQ(parsed.status(), AppCastFeed::NoXml);
        EXPECT_TRUE(parsed.items().isEmpty());
    }
}

TEST(GUrlProvider, OnlyHttpsOrHttpToThisMachineCount)
{
    const struct
    {
        const char* url;
        bool secure;
    } cases[] = {
        {"https://www.vellumix3d.com/releases", true},
        {"HTTPS://staging.example/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:81/x", true},
        {"http://www.vellumix3d.com/releases", false},
        {"http://127.0.0.1.example.com/x", false},
        {"ftp://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///dev/zero", false},
        {"file://localhost/dev/zero", false},
        {"data:text/plain,update", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUrlProvider::isSecureOrLoopback(QUrl(QString::fromLatin1(c.url))), c.secure) << c.url;
}

// A reply that only carries an address, for the login rules.
class AddressOnlyReply : public QNetworkReply
{
public:
    explicit AddressOnlyReply(const QUrl& url) { setUrl(url); }
    void abort() override { }
    qint64 readData(char*, qint64) override { return -1; }
};

// The login is answered only on the update service's own scheme, host and port, and over HTTPS or to
// this machine; anywhere else nothing is sent and nothing asked.
TEST(StagingLogin, IsAnsweredOnlyForTheUpdateServicesAddress)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    GSettings().setStagingUser(QStringLiteral("tester"));
    GSettings().setStagingPassword(QStringLiteral("s3cret"));
    const struct
    {
        const char* service;
        const char* asking;
        bool answered;
    } cases[] = {
        {"https://staging.example", "https://staging.example/releases/x/updatecheck.php", true},
        {"https://staging.example/", "HTTPS://Staging.Example:443/releases/x/updatecheck.php", true},
        {"https://staging.example", "https://staging.example:8443/releases/x/updatecheck.php", false},
        {"https://staging.example", "https://other.example/releases/x/updatecheck.php", false},
        {"https://staging.example", "https://staging.example.other.example/x", false},
        {"http://staging.example", "http://staging.example/releases/x/updatecheck.php", false},
        {"http://127.0.0.1:18080", "http://127.0.0.1:18080/feed.xml", true},
        {"http://127.0.0.1:18080", "http://127.0.0.1:18081/feed.xml", false},
        {"http://127.0.0.1:18080", "https://127.0.0.1:18080/feed.xml", false},
        {"http://localhost:18080", "http://127.0.0.1:18080/feed.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " asked by " + c.asking);
        GSettings().setValue(QStringLiteral("services/baseUrl"), QString::fromLatin1(c.service));
        ModalAnswerer answerer;
        AddressOnlyReply reply(QUrl(QString::fromLatin1(c.asking)));
        QAuthenticator authenticator;
        StagingLogin::answer(&reply, &authenticator);
        EXPECT_EQ(authenticator.user(), c.answered ? QStringLiteral("tester") : QString());
        EXPECT_EQ(authenticator.password(), c.answered ? QStringLiteral("s3cret") : QString());
        EXPECT_TRUE(answerer.seen().isEmpty());
    }
    GSecretStore::remove(QStringLiteral("stagingPassword"));
    QSettings().clear();
}

TEST(FeedUpdater, RefusesAFeedThatIsNeitherHttpsNorLocal)
{
    GSettings().setValue(FeedUpdater::FeedUrlKey, QStringLiteral("http://www.vellumix3d.com/feed.xml"));
    QSignalSpy finished(FeedUpdater::sharedUpdater(), &FeedUpdater::checkFinished);
    ModalAnswerer answerer;
    FeedUpdater::sharedUpdater()->checkForUpdates();
    // The check ends with its box, once the user has read it.
    ASSERT_TRUE(QTest::qWaitFor([&finished] { return !finished.isEmpty(); }, 5000));
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Update Error!"));
    QSettings().clear();
}

} // namespace
