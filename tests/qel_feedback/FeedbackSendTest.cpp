/*
 * Drives a feedback dialog with mouse and key events and checks both ends of a send: the bytes an
 * HTTP server inside the test process receives, and the boxes, fields and visibility the user is
 * left with. The fixture points the service address in the settings at that server; tests that
 * need another service overwrite the setting before they send. A test first scripts the reply and
 * queues answers for the expected boxes, then fills in the dialog and presses Send, which waits
 * until sending is over and no box is up.
 */
#include "FeedbackTestSupport.h"
#include "ModalAnswerer.h"
#include "PeakMemory.h"
#include "StreamingHttpServer.h"

#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/SystemInquiry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSslServer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

using namespace vx;

namespace {

class FeedbackSendTest : public FeedbackFixture
{
protected:
    // Clicks the middle of the tab instead of setting the index, so the page changes the way it
    // does for a user. The tab that is open decides which kind of report is sent.
    static void showTab(FeedbackDialog& dialog, int index)
    {
        QTabBar* bar = dialog.findChild<QTabWidget*>()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static void type(FeedbackDialog& dialog, const char* field, const QString& text)
    {
        // Looked up as a plain QWidget, because the fields are a mix of QLineEdit and QTextEdit
        // and the key events suit both.
        QWidget* edit = dialog.findChild<QWidget*>(QString::fromLatin1(field));
        // A fatal assertion leaves only this helper. The calling test runs on and fails later on
        // what was not typed.
        ASSERT_NE(edit, nullptr) << field;
        QTest::keyClicks(edit, text);
    }
    static void typeMail(FeedbackDialog& dialog, const QString& address)
    {
        // The click toggles the box, so it must be unticked before. A second call on the same
        // dialog would untick it again.
        QTest::mouseClick(child<QCheckBox>(dialog, "mailCheckBox"), Qt::LeftButton);
        type(dialog, "mailEdit", address);
    }

    // Shows the dialog, types a feedback and presses Send as the user does.
    static void sendHello(FeedbackDialog& dialog)
    {
        dialog.show();
        type(dialog, "feedbackEdit", QStringLiteral("Hello"));
        pressSend(dialog);
    }
    // Sends a feedback to the service at serviceAddress as the user does, where sending must fail: the
    // dialog stays open for another try. Returns the one failure box, answered OK.
    static ModalAnswerer::Seen sendFailing(const QString& serviceAddress)
    {
        // Replaces the address of the fixture's own server and stays in force until the next call
        // or the end of the test, where TearDown clears the settings.
        GSettings().setValue(QStringLiteral("services/secureUrl"), serviceAddress);
        ModalAnswerer answerer;
        // Queued before Send is pressed: pressSend returns only once the box has been answered, so
        // an answer queued afterwards would come too late.
        answerer.answer(QStringLiteral("OK"));
        FeedbackDialog dialog(nullptr);
        sendHello(dialog);

        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(sendButton(dialog)->isEnabled());
        EXPECT_EQ(answerer.seen().size(), 1);
        // value(0) gives an empty record if no box came up, so the failed count above is reported
        // without an access past the end of the list.
        return answerer.seen().value(0);
    }
    static void expectSendFails(const QString& serviceAddress, const QString& cause)
    {
        // For failures that carry the general headline. An unreachable service has a headline of
        // its own, so its test calls sendFailing directly.
        const ModalAnswerer::Seen box = sendFailing(serviceAddress);
        EXPECT_EQ(box.text, QStringLiteral("Sending message failed"));
        // Compared whole, shown cut: a broken service's answer may run to megabytes.
        EXPECT_TRUE(box.informativeText == cause)
            << "shown: " << box.informativeText.left(200).toStdString() << "\nwanted: " << cause.toStdString();
    }

    // The whole document as the service must receive it, around the report's kind and body lines.
    static QByteArray document(const QByteArray& mail, const QByteArray& additional, const QByteArray& kindAndBody)
    {
        // The arguments are pasted in as they are, so callers pass text that is already escaped
        // for XML. An empty mail gives "<mail></mail>", not a missing element.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<feedback version=\"1.0\">\n"
               "\t<os>"
               + theSystemInquiry()->osString().toUtf8()
               + "</os>\n"
                 "\t<mail>"
               + mail
               + "</mail>\n"
                 "\t<appName>Vellumix3D</appName>\n"
                 "\t<appVersion>1.1.0</appVersion>\n"
               + additional + kindAndBody + "</feedback>\n";
    }
};

TEST_F(FeedbackSendTest, EachKindOfReportArrivesAsItsXmlDocument)
{
    // The expected document takes its system text from the same object as the dialog, so an empty
    // or wrong text would match itself. This check pins its start independently.
    ASSERT_TRUE(theSystemInquiry()->osString().startsWith(QStringLiteral("Linux ")));
    const QByteArray none = "\t<additional/>\n";
    const struct
    {
        const char* name;
        // A QMap iterates in key order, so "scene" and "count" are expected as count, then scene,
        // whatever order they were inserted in. The number 3 is expected as the text "3".
        QMap<QString, QVariant> additional;
        // A log turns the report into a crash report without any tab being chosen. Markup in it
        // must arrive escaped, "<frames> &" as "&lt;frames&gt; &amp;", while U+202E must pass
        // unchanged as its UTF-8 bytes E2 80 AE.
        QString crashLog;
        // Runs on the dialog after it is shown and before Send is pressed. The crash case without
        // a description leaves everything untouched.
        std::function<void(FeedbackDialog&)> fill;
        // Expected twice: in the document and, after the send, as the address kept in the
        // settings.
        QByteArray mail;
        QByteArray additionalXml;
        QByteArray body;
    } cases[] = {
        {"quick feedback",
         {},
         QString(),
         [](FeedbackDialog& d) { type(d, "feedbackEdit", QStringLiteral("Great & fast <3")); },
         "",
         none,
         "\t<type>feedback</type>\n\t<feedback>\n\t\t<message>Great &amp; fast &lt;3</message>\n\t</feedback>\n"},
        {"support question",
         {},
         QString(),
         [](FeedbackDialog& d) {
             showTab(d, 1);
             type(d, "questionTopicEdit", QStringLiteral("Export"));
             type(d, "questionEdit", QStringLiteral("How?"));
             // Blanks around the address must be gone in the document and in the stored setting,
             // unlike those around a topic, which are kept.
             typeMail(d, QStringLiteral("  me@example.org  "));
         },
         "me@example.org",
         none,
         "\t<type>question</type>\n\t<support>\n\t\t<question>How?</question>\n\t\t<topic>Export</topic>\n"
         "\t</support>\n"},
        {"feature request with only a topic",
         {},
         QString(),
         [](FeedbackDialog& d) {
             showTab(d, 2);
             // The request text stays empty, yet the report goes out: its element is expected
             // empty, and the urgency is the one preselected in the box.
             type(d, "featureTopicEdit", QStringLiteral("Atlas"));
             typeMail(d, QStringLiteral("me@example.org"));
         },
         "me@example.org",
         none,
         "\t<type>feature</type>\n\t<feature>\n\t\t<request></request>\n\t\t<urgency>Nice to have</urgency>\n"
         "\t\t<topic>Atlas</topic>\n\t</feature>\n"},
        {"feature request of a deal breaker",
         {},
         QString(),
         [](FeedbackDialog& d) {
             showTab(d, 2);
             type(d, "featureEdit", QStringLiteral("TGA"));
             auto* urgency = child<QComboBox>(d, "urgencyComboBox");
             urgency->setFocus();
             // End moves a closed combo box to its last entry, which is how "Deal breaker" is
             // chosen without opening the list.
             QTest::keyClick(urgency, Qt::Key_End);
             typeMail(d, QStringLiteral("me@example.org"));
         },
         "me@example.org",
         none,
         "\t<type>feature</type>\n\t<feature>\n\t\t<request>TGA</request>\n\t\t<urgency>Deal breaker</urgency>\n"
         "\t\t<topic></topic>\n\t</feature>\n"},
        {"critical bug",
         {},
         QString(),
         [](FeedbackDialog& d) {
             showTab(d, 3);
             // The blanks are deliberate: a topic is expected exactly as typed, " Crash ".
             type(d, "bugTopicEdit", QStringLiteral(" Crash "));
             type(d, "expectedEdit", QStringLiteral("An atlas"));
             // A real Return key between two pieces of typing, so the line break comes from the
             // editor itself. It must reach the document as a single "\n".
             QTest::keyClick(d.findChild<QTextEdit*>(QStringLiteral("expectedEdit")), Qt::Key_Return);
             type(d, "expectedEdit", QStringLiteral("got none"));
             type(d, "reproduceEdit", QStringLiteral("Run packer"));
             auto* critical = child<QCheckBox>(d, "criticalCheckBox");
             critical->setFocus();
             // Space toggles the check box that has the focus, which covers the keyboard way of
             // setting "yes".
             QTest::keyClick(critical, Qt::Key_Space);
             typeMail(d, QStringLiteral("me@example.org"));
         },
         "me@example.org",
         none,
         "\t<type>bug</type>\n\t<bug>\n\t\t<expected>An atlas\ngot none</expected>\n"
         "\t\t<reproduce>Run packer</reproduce>\n\t\t<critical>yes</critical>\n\t\t<topic> Crash </topic>\n"
         "\t</bug>\n"},
        {"bug that is not critical",
         {},
         QString(),
         [](FeedbackDialog& d) {
             showTab(d, 3);
             type(d, "reproduceEdit", QStringLiteral("Open"));
             typeMail(d, QStringLiteral("me@example.org"));
         },
         "me@example.org",
         none,
         "\t<type>bug</type>\n\t<bug>\n\t\t<expected></expected>\n\t\t<reproduce>Open</reproduce>\n"
         "\t\t<critical>no</critical>\n\t\t<topic></topic>\n\t</bug>\n"},
        {"crash without description",
         {},
         QStringLiteral("Signal: 6 (ABRT)\n<frames> & more in /opt/bin\u202Ex"),
         [](FeedbackDialog&) {},
         "",
         none,
         "\t<type>crash</type>\n\t<crash>\n\t\t<description>\n\nOverlayIcons: </description>\n"
         "\t\t<log>Signal: 6 (ABRT)\n&lt;frames&gt; &amp; more in /opt/bin\xE2\x80\xAEx</log>\n\t</crash>\n"},
        {"crash with description",
         {},
         QStringLiteral("log"),
         [](FeedbackDialog& d) { type(d, "crashDescriptionEdit", QStringLiteral("Packing")); },
         "",
         none,
         "\t<type>crash</type>\n\t<crash>\n\t\t<description>Packing\n\nOverlayIcons: </description>\n"
         "\t\t<log>log</log>\n\t</crash>\n"},
        {"additional data in key order",
         {{QStringLiteral("scene"), QStringLiteral("a.fbx")}, {QStringLiteral("count"), 3}},
         QString(),
         [](FeedbackDialog& d) { type(d, "feedbackEdit", QStringLiteral("Hi")); },
         "",
         "\t<additional>\n\t\t<key>count</key>\n\t\t<value>3</value>\n\t\t<key>scene</key>\n"
         "\t\t<value>a.fbx</value>\n\t</additional>\n",
         "\t<type>feedback</type>\n\t<feedback>\n\t\t<message>Hi</message>\n\t</feedback>\n"},
    };
    // The line break at the end must not keep the answer from counting as OK.
    server.setBody("OK\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each delivered report stores its mail address. Without this removal the next dialog
        // could start with the address of the case before, and the click in typeMail would then
        // work against it.
        QSettings().remove(QStringLiteral("feedBack.mail"));
        // The server's list grows over the whole loop, so each case counts from where it began.
        const qsizetype before = server.requests().size();
        // No answer is queued, since no box may appear in any of these cases.
        ModalAnswerer answerer;
        FeedbackDialog dialog(nullptr, c.additional, {}, c.crashLog);
        dialog.show();
        // Focus changes inside the dialog, such as the setFocus calls in the cases, take full
        // effect only in the active window.
        QApplication::setActiveWindow(&dialog);
        c.fill(dialog);
        pressSend(dialog);

        EXPECT_TRUE(answerer.seen().isEmpty());
        // Fatal, because last() below needs a request to exist. The exact count also catches a
        // report posted twice.
        ASSERT_EQ(server.requests().size(), before + 1);
        const LocalHttpServer::Request& request = server.requests().last();
        EXPECT_EQ(request.requestLine, "POST " + feedbackTarget() + " HTTP/1.1");
        EXPECT_EQ(request.header("Content-Type"), "text/xml");
        // Compared byte for byte, so element order, tabs and line breaks are part of the contract
        // with the service.
        EXPECT_EQ(request.body, document(c.mail, c.additionalXml, c.body));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(GSettings().feedbackMailAddress(), QString::fromUtf8(c.mail));
    }
}

TEST_F(FeedbackSendTest, OnlyOkOrNothingCountsAsDelivered)
{
    // Failure texts name the address without its query, although the request itself carries one.
    const QString address = QString::fromLatin1(server.base()) + QStringLiteral("/api/feedback");
    // The expected form of the raw start: CR and LF become one blank, and ESC and BEL become the
    // four visible characters \x1B and \x07. That makes 25 characters, so kMaxChars - 25 letters
    // "y" fit before the ellipsis.
    const QString longStart = QStringLiteral("Line one \\x1B[31mred\\x07 ");
    const struct
    {
        const char* name;
        // The error cases carry the body "OK" on purpose: with a failing status even the right
        // text must not count as delivered. In the 503 case the escaped start "\x1B[2J" takes 7
        // characters, hence kMaxChars - 7 letters "p". Its phrase of 65536 bytes stays under the
        // 100 KiB line limit of 102400, while the last case's 262144 bytes go past it.
        QByteArray status; // the status line after the version
        QByteArray body;
        bool delivered;
        // Not looked at for delivered cases, which leave the loop body before the box is checked;
        // the same goes for the next field.
        QString shown;      // the failure box's text
        bool overTheDialog; // the service's answer; else the request failed, over the active window
    } cases[] = {
        {"OK", "200 OK", "OK", true, {}, true},
        {"OK and a line break", "200 OK", "OK\r\n", true, {}, true},
        {"empty", "200 OK", "", true, {}, true},
        {"lower case", "200 OK", "ok", false, QStringLiteral("ok"), true},
        {"other text", "200 OK", "  Mailbox full \n", false, QStringLiteral("Mailbox full"), true},
        // One short line, control characters escaped, cut with an ellipsis.
        {"long text with control characters", "200 OK", "Line one\r\n\x1b[31mred\x07 " + QByteArray(3000, 'y'), false,
         longStart + QString(ServerText::kMaxChars - longStart.size(), QLatin1Char('y')) + QChar(0x2026), true},
        {"error status", "500 Internal Server Error", "OK", false,
         QStringLiteral("The server answered 500 \"Internal Server Error\" for %1.").arg(address), false},
        {"error status with a long phrase", "503 \x1b[2J" + QByteArray(1 << 16, 'p'), "OK", false,
         QStringLiteral("The server answered 503 \"\\x1B[2J%1%2\" for %3.")
             .arg(QString(ServerText::kMaxChars - 7, QLatin1Char('p')), QChar(0x2026), address),
         false},
        // The network layer reads no header line past 100 KiB.
        {"error status with a phrase past 100 KiB", "503 " + QByteArray(1 << 18, 'p'), "OK", false,
         QStringLiteral("The server's answer has a head too large: a line of it is longer than 100 KiB."), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captures the case by reference, which holds because the reply is fetched inside this
        // iteration and the next one installs its own responder. The exact Content-Length lets an
        // empty body count as a complete answer.
        server.setResponder([&c](const LocalHttpServer::Request&) {
            return "HTTP/1.1 " + c.status + "\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n"
                   + c.body;
        });
        ModalAnswerer answerer;
        // Queued for delivered cases too, where it stays unused: the list of boxes seen must still
        // be empty.
        answerer.answer(QStringLiteral("OK"));
        FeedbackDialog dialog(nullptr);
        sendHello(dialog);

        // The dialog closes only on delivery. On a failure it has to stay, so that the typed text
        // is not lost.
        EXPECT_EQ(dialog.isVisible(), !c.delivered);
        if (c.delivered) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(answerer.seen().isEmpty());
            continue;
        }
        ASSERT_EQ(answerer.seen().size(), 1);
        const ModalAnswerer::Seen& box = answerer.seen().first();
        EXPECT_EQ(box.text, QStringLiteral("Sending message failed"));
        EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
        // Tells the two kinds of failure apart: a readable but unwelcome answer is shown over the
        // dialog, a failed request in a box without a parent of its own.
        EXPECT_EQ(box.hasParent, c.overTheDialog);
        EXPECT_EQ(box.informativeText, c.shown);
        // Back to editing: the fields are kept and Send works again.
        EXPECT_EQ(child<QTextEdit>(dialog, "feedbackEdit")->toPlainText(), QStringLiteral("Hello"));
        EXPECT_TRUE(sendButton(dialog)->isEnabled());
        // The progress sheet is still a child of the dialog after the failure, merely hidden, so
        // it can be found and asked.
        EXPECT_FALSE(dialog.findChild<QDialog*>(QStringLiteral("progressSheet"))->isVisible());
    }
}

TEST_F(FeedbackSendTest, AQuestionWithoutAddressAsksForOneFirst)
{
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    FeedbackDialog dialog(nullptr);
    dialog.show();
    // The focus check further down depends on the dialog being the active window.
    QApplication::setActiveWindow(&dialog);
    showTab(dialog, 1);
    type(dialog, "questionTopicEdit", QStringLiteral("Licence"));
    pressSend(dialog);

    ASSERT_EQ(answerer.seen().size(), 1);
    const ModalAnswerer::Seen& question = answerer.seen().first();
    EXPECT_EQ(question.title, QStringLiteral("Please add your mail address"));
    EXPECT_EQ(question.text, QStringLiteral("Please consider adding your mail address so I can answer your request."));
    QStringList buttons = question.buttons;
    // Sorted so that the order in which the box lists its buttons does not matter; "&" sorts
    // before "O", which puts No first.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&No"), QStringLiteral("OK")}));
    // Pressing Return in the box therefore means sending without an address.
    EXPECT_EQ(question.defaultButton, QStringLiteral("&No"));
    EXPECT_TRUE(question.hasParent);
    // OK: nothing is sent, and the mail field is open for typing.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(child<QCheckBox>(dialog, "mailCheckBox")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(dialog, "mailEdit")->isEnabled());
    // The cursor is already in the mail field, so the user can type at once after pressing OK.
    EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(dialog, "mailEdit"));
    EXPECT_TRUE(dialog.isVisible());

    // A ticked box holding only blanks is no address: asked again, and No sends without one.
    QTest::keyClicks(child<QLineEdit>(dialog, "mailEdit"), QStringLiteral("   "));
    // The second answer is for the second box. The list of boxes seen is not reset in between, so
    // it holds two afterwards.
    answerer.answer(QStringLiteral("&No"));
    server.setBody("OK");
    pressSend(dialog);
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].title, QStringLiteral("Please add your mail address"));
    ASSERT_EQ(server.requests().size(), 1);
    // The blanks are dropped: neither the document nor the stored setting may hold them as an
    // address.
    EXPECT_TRUE(server.requests()[0].body.contains("\t<mail></mail>\n"));
    EXPECT_EQ(GSettings().feedbackMailAddress(), QString());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(FeedbackSendTest, RedirectionsAreFollowedFiveTimesAndOnlyToEncryptedAddresses)
{
    const struct
    {
        const char* name;
        // A location without host resolves against the test server, so its hops come back here.
        // The last two cases name this machine, yet are refused because of their scheme: being
        // local is not enough.
        QByteArray location; // "%n": the number of the request
        // Counts the first post as well. Endless redirection gives 6: the first post and five that
        // follow; the redirect answering the sixth ends the send.
        int requests;
        QString failure; // empty: delivered
    } cases[] = {
        {"one hop", "/moved?hop=%n", 2, {}},
        {"endless", "/again?hop=%n", 6, QStringLiteral("The feedback service redirected the report too many times.")},
        {"to plain http", "http://feedback.example/api", 1,
         QStringLiteral("The feedback service redirected the report to an address without encryption: "
                        "http://feedback.example/api")},
        {"to a file on this machine", "file://localhost/dev/zero", 1,
         QStringLiteral("The feedback service redirected the report to an address without encryption: "
                        "file://localhost/dev/zero")},
        {"to FTP on this machine", "ftp://127.0.0.1/in", 1,
         QStringLiteral("The feedback service redirected the report to an address without encryption: "
                        "ftp://127.0.0.1/in")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = server.requests().size();
        server.setResponder([&](const LocalHttpServer::Request& request) {
            // The request being answered is already in the list, so the first one gets n = 1 and
            // is sent on to "/moved?hop=1", the second n = 2.
            const qsizetype n = server.requests().size() - before;
            // An empty failure marks the case that must succeed: its first post is redirected and
            // only the post to /moved gets OK. All other requests are answered with another
            // redirect.
            if (c.failure.isEmpty() && request.requestLine.startsWith("POST /moved"))
                return LocalHttpServer::reply(200, "OK");
            QByteArray location = c.location;
            location.replace("%n", QByteArray::number(n));
            return LocalHttpServer::reply(302, {}, "Location: " + location + "\r\n");
        });
        ModalAnswerer answerer;
        answerer.answer(QStringLiteral("OK"));
        FeedbackDialog dialog(nullptr);
        sendHello(dialog);

        // Fatal, because the list is indexed below. For the refused addresses, 1 means that only
        // the first post came in here.
        ASSERT_EQ(server.requests().size(), before + c.requests);
        const QByteArray report = server.requests()[before].body;
        for (int i = 1; i < c.requests; ++i) {
            // Our own following: the same report posted again, not Qt's GET of the new address.
            QByteArray location = c.location;
            // The i-th following post must go to the address handed out for request i, for example
            // "/again?hop=3" for i = 3.
            location.replace("%n", QByteArray::number(i));
            EXPECT_EQ(server.requests()[before + i].requestLine, "POST " + location + " HTTP/1.1");
            EXPECT_EQ(server.requests()[before + i].body, report);
        }
        if (c.failure.isEmpty()) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(answerer.seen().isEmpty());
            continue;
        }
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Sending message failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.failure);
    }
}

// The service-address setting is outside input too: a report goes to no address the rule refuses.
TEST_F(FeedbackSendTest, AServiceAddressWithoutEncryptionIsRefusedBeforeSending)
{
    // The first two addresses use the port of the running test server, so a report sent there by
    // mistake would show up as a connection to it.
    const QString port = QString::number(server.port());
    // 0.0.0.0 is no loopback address to the rule, yet a connection to it stays on this machine, so the
    // refusal is seen without any outside server.
    const QString addresses[] = {QStringLiteral("http://0.0.0.0:") + port, QStringLiteral("ftp://127.0.0.1:") + port,
                                 QStringLiteral("file://localhost/dev/zero")};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        expectSendFails(
            address,
            QStringLiteral("The feedback service's address %1/api/feedback is neither HTTPS nor on this machine.")
                .arg(address));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// A service that answers 128 MiB, made as it is taken, from a thread of its own, with a length or without
// one (chunked, which the network layer once took whole before the sender saw a byte): the answer is
// refused at its limit, the transfer stopped, and the program's memory grows by little.
TEST_F(FeedbackSendTest, AHugeAnswerIsCutAtTheLimitWithOrWithoutALength)
{
    // 2048 times the 64 KiB limit, so reading the whole answer would stand out clearly in the
    // memory measured below.
    const qint64 size = qint64(128) << 20;
    const struct
    {
        const char* name;
        // The three answers carry the same amount of content and differ in framing: a declared
        // length, chunks, and a single chunk of the full size. A limit that relies on
        // Content-Length, or on chunks being small, would miss one of them.
        StreamingHttpServer::Answer answer;
    } cases[] = {
        {"with a length",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(size)
              + "\r\nConnection: close\r\n\r\n",
          "Error: ",
          {},
          size}},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
          "Error: ",
          {},
          size,
          true}},
        {"one chunk",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
          "Error: ",
          {},
          size,
          true,
          true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case, so the count of bytes sent starts at zero.
        StreamingHttpServer huge(c.answer);
        // The peak has to be reset for each case; otherwise an earlier, higher peak would be
        // charged to this one.
        ASSERT_TRUE(PeakMemory::reset());
        const qint64 residentBefore = PeakMemory::residentBytes();
        expectSendFails(QString::fromLatin1(huge.base()),
                        QStringLiteral("The feedback service's answer is larger than 64 KiB."));
        // The transfer was stopped: the kernel's buffers of one loopback connection may take tens of MiB,
        // which the program never holds, but the rest of the answer never left the server.
        EXPECT_LT(huge.bodyBytesSent(), size);
        // The dialog and its failure box take some MiB of their own.
        EXPECT_LT(PeakMemory::bytes() - residentBefore, qint64(48) << 20);
    }
}

// An answer of chunk extensions without end once kept the window reading it until the report's time limit;
// the report now fails at once, with that cause.
TEST_F(FeedbackSendTest, AnAnswerOfFramingAloneFailsTheReportWithItsCause)
{
    StreamingHttpServer hostile(StreamingHttpServer::chunkExtensionWithoutEnd(), "e");
    expectSendFails(QString::fromLatin1(hostile.base()),
                    QStringLiteral("The server sent more than 1 MiB beside its answer's content."));
    // Well above the 1 MiB at which the report fails, because the server may have handed more to
    // the kernel's buffers before the connection was stopped.
    EXPECT_LT(hostile.bodyBytesSent(), qint64(32) << 20);
}

// Global because qInstallMessageHandler takes a plain function pointer: the lambda may capture
// nothing and so cannot reach a local list.
QStringList gWarnings;

TEST_F(FeedbackSendTest, CertificateErrorsFailTheSend)
{
    QSslServer tlsServer;
    int requestsRead = 0;
    // The server adds to requestsRead, so the counter must live as long as the server does.
    ASSERT_TRUE(listenWithUntrustedCertificate(tlsServer, requestsRead));
    GSettings().setValue(QStringLiteral("services/secureUrl"),
                         QStringLiteral("https://127.0.0.1:%1").arg(tlsServer.serverPort()));
    gWarnings.clear();
    // While this handler is installed, messages of all other kinds are dropped, and warnings go to
    // the list instead of the log.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                gWarnings.append(text);
        });
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // A crash report can be sent without typing anything, so the test goes straight to Send.
    FeedbackDialog dialog(nullptr, {}, {}, QStringLiteral("crash log"));
    dialog.show();
    pressSend(dialog);
    // Restored before the first assertion: a fatal one returns from the test and would leave the
    // handler in place for the tests that follow.
    qInstallMessageHandler(previous);

    // The send has to stop at the handshake, before any part of the report is given to a server
    // whose certificate is not accepted.
    EXPECT_EQ(requestsRead, 0);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Sending message failed"));
    // Each certificate error is logged, the way the debug stream writes a text.
    const QStringList logged = gWarnings.filter(QStringLiteral("SSL-ERROR"));
    ASSERT_FALSE(logged.isEmpty());
    // The two blanks and the quote come from the debug stream, which puts a blank between items
    // and quotes a QString.
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("SSL-ERROR:  \"The certificate is self-signed")))
        << logged.first().toStdString();
}

// Nobody answers at the service's address (the machine offline): plain words first, the network's text after.
TEST_F(FeedbackSendTest, AnUnreachableServiceIsSaidInPlainWords)
{
    // A port without a listener makes the connection fail at once with a refusal, so the test
    // needs no timeout and no outside network.
    const quint16 closedPort = LocalHttpServer::closedPort();
    const ModalAnswerer::Seen box = sendFailing(QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
    EXPECT_EQ(box.text, QStringLiteral("Could not reach the feedback server. Check your network connection."));
    EXPECT_TRUE(box.informativeText.contains(QStringLiteral("refused"))) << box.informativeText.toStdString();
}

// The service answered, and the connection broke off in its answer: the service was reached.
TEST_F(FeedbackSendTest, AnAnswerCutOffIsNotCalledAnUnreachableService)
{
    // The head promises 100 bytes and a single one follows before the connection closes. The
    // status 200 has arrived by then, which is what separates this from a service that cannot be
    // reached.
    server.setResponder([this](const LocalHttpServer::Request&) {
        server.closeLastSoon();
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nO");
    });
    const ModalAnswerer::Seen box = sendFailing(QString::fromLatin1(server.base()));
    EXPECT_EQ(box.text, QStringLiteral("Sending message failed"));
    // Only checked for being there, since the wording of the cause comes from elsewhere.
    EXPECT_FALSE(box.informativeText.isEmpty());
}

TEST_F(FeedbackSendTest, WhileAReportIsOnItsWaySendIsClosed)
{
    // The service holds its answer back until the test releases it.
    server.setResponder([](const LocalHttpServer::Request&) { return QByteArray(); });
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    FeedbackDialog dialog(nullptr);
    dialog.show();
    type(dialog, "feedbackEdit", QStringLiteral("First"));
    QPushButton* send = sendButton(dialog);
    // Clicked directly, because pressSend would wait for the end of a sending that this test holds
    // open.
    QTest::mouseClick(send, Qt::LeftButton);
    // Waits for the report to reach the server, so the checks below look at the dialog in the
    // middle of a send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    EXPECT_TRUE(dialog.isSending());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(dialog.findChild<QDialog*>(QStringLiteral("progressSheet"))->isVisible());
    // Goes around the disabled button. It must neither close the dialog nor post again, which the
    // request count of 1 below confirms.
    dialog.accept(); // a second press by any road
    EXPECT_TRUE(dialog.isSending());

    // Releases the held answer. "Busy" is not OK, so the send ends as a failure and the dialog
    // stays for the second round.
    server.writeMore(LocalHttpServer::reply(200, "Busy"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isSending() && !boxUp(); }, 5000));
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].informativeText, QStringLiteral("Busy"));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(dialog.isVisible());

    // Pressed again after the failure, Send builds a new report from the fields as they are now.
    server.setBody("OK");
    // The typing continues behind the kept text, so the new report must read "First and second".
    type(dialog, "feedbackEdit", QStringLiteral(" and second"));
    pressSend(dialog);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].body.contains("<message>First and second</message>"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
