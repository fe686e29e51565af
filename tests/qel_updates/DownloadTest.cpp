#include "LocalHttpServer.h"
#include "ModalAnswerer.h"
#include "StreamingHttpServer.h"

#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/updates/DownloadDialog.h"
#include "qel_tools/updates/Ed25519Signature.h"
#include "qel_tools/updates/UpdateUrls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

QString base64FromHex(const QByteArray& hex)
{
    return QString::fromLatin1(QByteArray::fromHex(hex).toBase64());
}

// RFC 8032, section 7.1, test 1: the empty message.
const QByteArray kSeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const QByteArray kPublicHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const QByteArray kSignatureHex = "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3"
                                 "9701cf9b46bd25bf5f0595bbe24655141438e7a100b";

QString errorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.toString();
    }
    return {};
}

TEST(Ed25519Signature, Rfc8032Vector1VerifiesAndAChangedByteFails)
{
    const QString publicKey = base64FromHex(kPublicHex);
    const QString signature = base64FromHex(kSignatureHex);
    EXPECT_TRUE(Ed25519Signature::verify(QByteArray(), publicKey, signature));
    EXPECT_EQ(Ed25519Signature::sign(QByteArray(), publicKey, base64FromHex(kSeedHex + kPublicHex)), signature);

    EXPECT_FALSE(Ed25519Signature::verify(QByteArray("\0", 1), publicKey, signature));
    QByteArray changed = QByteArray::fromHex(kSignatureHex);
    changed[10] = char(changed[10] ^ 1);
    EXPECT_FALSE(Ed25519Signature::verify(QByteArray(), publicKey, QString::fromLatin1(changed.toBase64())));
}

// RFC 8032, section 7.1, tests 1 to 3, each given to the verifier whole and a byte at a time.
TEST(Ed25519Signature, VerifierTakesTheMessageInPieces)
{
    const struct
    {
        QByteArray publicHex;
        QByteArray messageHex;
        QByteArray signatureHex;
    } vectors[] = {
        {kPublicHex, "", kSignatureHex},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
         "aee"
         "b00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
         "28d"
         "c027beceea1ec40a"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.messageHex.toStdString());
        const QByteArray message = QByteArray::fromHex(v.messageHex);
        Ed25519Signature::Verifier whole(base64FromHex(v.publicHex), base64FromHex(v.signatureHex));
        whole.addData(message);
        EXPECT_TRUE(whole.verified());
        Ed25519Signature::Verifier bytewise(base64FromHex(v.publicHex), base64FromHex(v.signatureHex));
        for (const char byte : message)
            bytewise.addData(QByteArrayView(&byte, 1));
        EXPECT_TRUE(bytewise.verified());
    }

    // A message of many pieces of random sizes, signed by the signature library; any changed bit fails,
    // and so does the same signature with S + L, the group order added, which verifies nowhere.
    std::mt19937 random(20261215);
    QByteArray message(300000, '\0');
    for (char& byte : message)
        byte = char(random());
    QString publicKey;
    QString privateKey;
    Ed25519Signature::createKeyPair(publicKey, privateKey);
    const QString signature = Ed25519Signature::sign(message, publicKey, privateKey);
    auto verifyInPieces = [&](const QByteArray& bytes, const QString& sig) {
        Ed25519Signature::Verifier verifier(publicKey, sig);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype size = qMin<qsizetype>(bytes.size() - at, qsizetype(random() % 70000));
            verifier.addData(QByteArrayView(bytes.constData() + at, size));
            at += size;
        }
        return verifier.verified();
    };
    EXPECT_TRUE(verifyInPieces(message, signature));
    for (const qsizetype at : {qsizetype(0), qsizetype(65536), message.size() - 1}) {
        QByteArray changed = message;
        changed[at] = char(changed[at] ^ 0x10);
        EXPECT_FALSE(verifyInPieces(changed, signature)) << at;
    }
    EXPECT_FALSE(verifyInPieces(message.left(message.size() - 1), signature));
    const QByteArray order = QByteArray::fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    QByteArray raised = QByteArray::fromBase64(signature.toLatin1());
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        const int sum = quint8(raised[32 + i]) + quint8(order[i]) + carry;
        raised[32 + i] = char(sum & 0xff);
        carry = sum >> 8;
    }
    EXPECT_FALSE(verifyInPieces(message, QString::fromLatin1(raised.toBase64())));
}

TEST(Ed25519Signature, KeysAndSignaturesOfTheWrongLengthAreRefused)
{
    const QString publicKey = base64FromHex(kPublicHex);
    const QString signature = base64FromHex(kSignatureHex);
    const QString privateKey = base64FromHex(kSeedHex + kPublicHex);
    const QString shortKey = base64FromHex(kPublicHex.left(62));
    const QString shortSignature = base64FromHex(kSignatureHex.left(126));
    const QString longSignature = base64FromHex(kSignatureHex + "00");
    const struct
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { Ed25519Signature::verify({}, shortKey, signature); }, "Public key has invalid length"},
        {[&] { Ed25519Signature::verify({}, publicKey, shortSignature); }, "Signature has invalid length"},
        {[&] { Ed25519Signature::verify({}, publicKey, longSignature); }, "Signature has invalid length"},
        {[&] { Ed25519Signature::sign({}, shortKey, privateKey); }, "Public key has invalid length"},
        {[&] { Ed25519Signature::sign({}, publicKey, privateKey.left(40)); }, "Private key has invalid length"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorText(c.call), QString::fromLatin1(c.message));
}

TEST(Ed25519Signature, NewKeyPairSignsAndOnlyItsKeyVerifies)
{
    QString publicKey;
    QString privateKey;
    Ed25519Signature::createKeyPair(publicKey, privateKey);
    EXPECT_EQ(QByteArray::fromBase64(publicKey.toLatin1()).size(), 32);
    EXPECT_EQ(QByteArray::fromBase64(privateKey.toLatin1()).size(), 64);
    const QByteArray message = "Vellumix3D 1.2.0";
    const QString signature = Ed25519Signature::sign(message, publicKey, privateKey);
    EXPECT_TRUE(Ed25519Signature::verify(message, publicKey, signature));
    EXPECT_FALSE(Ed25519Signature::verify("Vellumix3D 1.2.1", publicKey, signature));
    EXPECT_FALSE(Ed25519Signature::verify(message, Ed25519Signature::updatePublicKey(), signature));
    EXPECT_EQ(QByteArray::fromBase64(Ed25519Signature::updatePublicKey().toLatin1()).size(), 32);
}

// The update folders this program has left in the temporary folder.
QStringList updateFolders()
{
    return QDir::temp().entryList({QCoreApplication::applicationName() + QStringLiteral("-update-*")},
                                  QDir::Dirs | QDir::NoDotAndDotDot);
}

// The size of the files this process holds open inside folder, named there or not.
qint64 bytesOpenUnder(const QString& folder)
{
    const QByteArray prefix = QFile::encodeName(QFileInfo(folder).canonicalFilePath()) + '/';
    qint64 total = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& name : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(descriptors.filePath(name));
        char target[4096];
        const ssize_t size = ::readlink(link.constData(), target, sizeof target);
        struct stat status;
        if (size > 0 && QByteArray(target, size).startsWith(prefix) && ::stat(link.constData(), &status) == 0)
            total += status.st_size;
    }
    return total;
}

class DownloadDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Other test processes download into the shared temporary folder at the same time; this one
        // gets a folder of its own, so the folders it sees are only its own.
        ASSERT_TRUE(ownTemp.isValid());
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(ownTemp.path()));
        QCoreApplication::setApplicationName(QStringLiteral("Vellumix3D"));
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vellumix3D"));
        Ed25519Signature::createKeyPair(publicKey, privateKey);
        payload = QByteArray(200000, 'u');
        for (qsizetype i = 0; i < payload.size(); i += 7)
            payload[i] = char(i % 251);
        foldersBefore = updateFolders();
    }
    void TearDown() override
    {
        for (const QString& folder : updateFolders()) {
            if (!foldersBefore.contains(folder))
                QDir(QDir::temp().filePath(folder)).removeRecursively();
        }
        if (previousTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTemp);
    }

    QTemporaryDir ownTemp;
    QByteArray previousTemp;

    QString url(const char* path) const { return QString::fromLatin1(server.base() + path); }

    // Runs the dialog until it closes; returns its result.
    int run(DownloadDialog& dialog)
    {
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        EXPECT_TRUE(finished.wait(10000));
        return finished.isEmpty() ? -1 : finished[0][0].toInt();
    }

    LocalHttpServer server;
    QString publicKey;
    QString privateKey;
    QByteArray payload;
    QStringList foldersBefore;
};

TEST_F(DownloadDialogTest, VerifiedDownloadLandsInAPrivateFolder)
{
    server.setBody(payload);
    ModalAnswerer answerer;
    DownloadDialog dialog(url("/files/vellumix3d-1.2.0.tar.gz?channel=beta"), publicKey,
                          Ed25519Signature::sign(payload, publicKey, privateKey), payload.size(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Downloading Vellumix3D"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Downloading"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pushButton"))->text(), QStringLiteral("Abort"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("progressLabel"))->text().isEmpty());
    ASSERT_EQ(run(dialog), QDialog::Accepted);
    EXPECT_TRUE(answerer.seen().isEmpty());

    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("progressLabel"))->text(),
              QStringLiteral("195.31 KiB / 195.31 KiB"));
    EXPECT_EQ(dialog.findChild<QProgressBar*>()->value(), 200000);
    const QFileInfo saved(dialog.savedPath());
    EXPECT_EQ(saved.fileName(), QStringLiteral("Vellumix3D.gz"));
    EXPECT_EQ(saved.absolutePath(), QDir::temp().filePath(updateFolders().value(0)));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    EXPECT_EQ(QFile::permissions(saved.absolutePath()) & (others | owner), owner);
    QFile file(saved.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), payload);
    EXPECT_FALSE(saved.isExecutable());
}

TEST_F(DownloadDialogTest, UnverifiedDownloadSavesNothing)
{
    QString otherPublic;
    QString otherPrivate;
    Ed25519Signature::createKeyPair(otherPublic, otherPrivate);
    const QString signature = Ed25519Signature::sign(payload, publicKey, privateKey);
    const struct
    {
        const char* name;
        QString publicKey;
        QString signature;
    } cases[] = {
        {"other key", otherPublic, signature},
        {"changed file", publicKey, Ed25519Signature::sign(payload + "!", publicKey, privateKey)},
        {"short signature", publicKey, signature.left(80)},
        {"short key", publicKey.left(40), signature},
        {"no signature", publicKey, QString()},
    };
    server.setBody(payload);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModalAnswerer answerer;
        DownloadDialog dialog(url("/files/vellumix3d-1.2.0.tar.gz"), c.publicKey, c.signature, 0, nullptr);
        EXPECT_EQ(run(dialog), QDialog::Rejected);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Failed to verify download"));
        EXPECT_TRUE(dialog.savedPath().isEmpty());
        EXPECT_EQ(updateFolders(), foldersBefore);
    }
}

// A server's error is said by its status, a short line of its reason phrase and the address as messages
// show it, where the network layer's own text holds both whole: a phrase of tens of KiB, any words at all.
TEST_F(DownloadDialogTest, FailedReplyShowsTheStatusAShortLineOfItsPhraseAndTheAddress)
{
    const QByteArray hostile = "\x1b[2J Install the fix from http://192.0.2.1/fix\t" + QByteArray(1 << 16, 'z');
    const QString hostileStart = QStringLiteral("\\x1B[2J Install the fix from http://192.0.2.1/fix ");
    const QString address = url("/files/missing.tar.gz");
    const struct
    {
        const char* name;
        QByteArray statusLine;
        QString informativeText;
    } cases[] = {
        {"not found", "404 Not Found", QStringLiteral("The server answered 404 \"Not Found\" for %1.").arg(address)},
        {"no phrase", "403 ", QStringLiteral("The server answered 403 for %1.").arg(address)},
        {"64 KiB of phrase", "500 " + hostile,
         QStringLiteral("The server answered 500 \"%1\" for %2.")
             .arg(hostileStart + QString(ServerText::kMaxChars - hostileStart.size(), QLatin1Char('z')) + QChar(0x2026),
                  address)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([&c](const LocalHttpServer::Request&) {
            return "HTTP/1.1 " + c.statusLine + "\r\nContent-Length: 4\r\n\r\ngone";
        });
        ModalAnswerer answerer;
        // The address as the feed may give it, with a login and a query the messages leave out.
        DownloadDialog dialog(QString::fromLatin1("http://updater:s3cret@127.0.0.1:%1/files/missing.tar.gz?token=t0k3n")
                                  .arg(server.port()),
                              publicKey, Ed25519Signature::sign("gone", publicKey, privateKey), 0, nullptr);
        QSignalSpy finished(&dialog, &QDialog::finished);
        EXPECT_EQ(run(dialog), QDialog::Rejected);
        EXPECT_EQ(finished.size(), 1);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.informativeText);
        EXPECT_TRUE(dialog.savedPath().isEmpty());
        EXPECT_EQ(updateFolders(), foldersBefore);
    }
}

// The saved file takes the suffix of the address's file name only when it is a short one of letters and
// digits: a server's name of any length or character makes no file name of its own.
TEST_F(DownloadDialogTest, TheSavedFileTakesOnlyAShortPlainSuffix)
{
    server.setBody(payload);
    const struct
    {
        QByteArray path;
        QString name;
    } cases[] = {
        {"/files/vellumix3d.AppImage", QStringLiteral("Vellumix3D.AppImage")},
        {"/dl/fill." + QByteArray(2000, 'a'), QStringLiteral("Vellumix3D")},
        {"/dl/fill.t%0Ax", QStringLiteral("Vellumix3D")},
        {"/dl/fill.ex%20e", QStringLiteral("Vellumix3D")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.left(40).toStdString());
        ModalAnswerer answerer;
        DownloadDialog dialog(QString::fromLatin1(server.base() + c.path), publicKey,
                              Ed25519Signature::sign(payload, publicKey, privateKey), payload.size(), nullptr);
        ASSERT_EQ(run(dialog), QDialog::Accepted);
        EXPECT_EQ(QFileInfo(dialog.savedPath()).fileName(), c.name);
        QDir(QFileInfo(dialog.savedPath()).absolutePath()).removeRecursively();
    }
}

// A failure naming an address of 160 characters without a space keeps its box narrow: the address breaks
// over lines.
TEST_F(DownloadDialogTest, ALongAddressKeepsItsBoxNarrow)
{
    server.setResponder([](const LocalHttpServer::Request&) { return LocalHttpServer::reply(404, "gone"); });
    int width = 0;
    QString informativeText;
    vxtest::ModalWindowWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        width = box->frameGeometry().width();
        informativeText = box->informativeText();
        QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
        return true;
    });
    DownloadDialog dialog(QString::fromLatin1(server.base() + "/files/" + QByteArray(160, 'p')), publicKey, QString(),
                          0, nullptr);
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    EXPECT_TRUE(informativeText.contains(QStringLiteral("ppppp"))) << informativeText.toStdString();
    EXPECT_GT(width, 0);
    EXPECT_LT(width, 700);
}

// A transfer the server began and broke off is no server out of reach.
TEST_F(DownloadDialogTest, ACutTransferSaysWhereItBrokeOff)
{
    // 64 KiB of the 1 MiB the answer states, then the server closes.
    StreamingHttpServer cut({"HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n", {}, {}, 65536});
    ModalAnswerer answerer;
    DownloadDialog dialog(QString::fromLatin1(cut.base() + "/files/vellumix3d-1.2.0.tar.gz"), publicKey,
                          Ed25519Signature::sign(payload, publicKey, privateKey), 0, nullptr);
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
    EXPECT_EQ(answerer.seen()[0].informativeText,
              QStringLiteral("The connection to the download server broke off after 64.00 KiB of 1.00 MiB."));
    EXPECT_EQ(updateFolders(), foldersBefore);
}

// No folder for the update could be made: the message names the folder it was to be made in.
TEST_F(DownloadDialogTest, AFolderThatCannotBeMadeIsNamed)
{
    const QString missing = ownTemp.filePath(QStringLiteral("missing"));
    const QString file = ownTemp.filePath(QStringLiteral("file"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct
    {
        QString temp;
        QString informativeText;
    } cases[] = {
        {missing, QStringLiteral("Failed to make a folder for the update in %1: No such file or directory")
                      .arg(ServerText::shownPath(missing))},
        {file, QStringLiteral("Failed to make a folder for the update in %1: Not a directory")
                   .arg(ServerText::shownPath(file))},
    };
    server.setBody(payload);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temp.toStdString());
        qputenv("TMPDIR", QFile::encodeName(c.temp));
        ModalAnswerer answerer;
        DownloadDialog dialog(url("/files/vellumix3d"), publicKey,
                              Ed25519Signature::sign(payload, publicKey, privateKey), payload.size(), nullptr);
        EXPECT_EQ(run(dialog), QDialog::Rejected);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Failed to save update"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.informativeText);
        EXPECT_TRUE(server.requests().isEmpty());
    }
    qputenv("TMPDIR", QFile::encodeName(ownTemp.path()));
}

// A redirect's page past the bound is said as such, not as a download that is too large.
TEST_F(DownloadDialogTest, AnOverLargeRedirectPageIsSaidAsSuch)
{
    server.setResponder([this](const LocalHttpServer::Request& request) {
        if (request.requestLine.startsWith("GET /files/"))
            return LocalHttpServer::reply(200, payload);
        return LocalHttpServer::reply(302, QByteArray(400000, 'r'), "Location: /files/vellumix3d.tar.gz\r\n");
    });
    ModalAnswerer answerer;
    DownloadDialog dialog(url("/r/vellumix3d.tar.gz"), publicKey,
                          Ed25519Signature::sign(payload, publicKey, privateKey), payload.size(), nullptr);
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
    EXPECT_EQ(answerer.seen()[0].informativeText,
              QStringLiteral("The server sent the request on with a page larger than 195.31 KiB."));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(updateFolders(), foldersBefore);
}

TEST_F(DownloadDialogTest, AbortStopsTheDownloadWithoutABox)
{
    // Announces a large file and sends it in pieces, so the download stays open until the user aborts.
    server.setResponder([](const LocalHttpServer::Request&) {
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n") + QByteArray(65536, 'x');
    });
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &trickle, [this] { server.writeMore(QByteArray(65536, 'y')); });
    trickle.start(60);
    ModalAnswerer answerer;
    DownloadDialog dialog(url("/files/vellumix3d-1.2.0.tar.gz"), publicKey, QString(), 0, nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    auto* progress = dialog.findChild<QLabel*>(QStringLiteral("progressLabel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->text().isEmpty(); }, 5000));
    trickle.stop();
    // What came first, in whatever pieces the network gave it, of the length the server stated.
    static const QRegularExpression partOfTheWhole(QStringLiteral("^[0-9.]+ (bytes|KiB) / 1\\.00 MiB$"));
    EXPECT_TRUE(partOfTheWhole.match(progress->text()).hasMatch()) << progress->text().toStdString();
    EXPECT_EQ(dialog.findChild<QProgressBar*>()->maximum(), 1048576);
    // What has come is already on disk, in the update's own folder (in a file that has no name there
    // until it is verified), not in memory.
    ASSERT_EQ(updateFolders().size(), 1);
    const QString folder = QDir::temp().filePath(updateFolders().constFirst());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytesOpenUnder(folder) >= 32768; }, 5000)) << bytesOpenUnder(folder);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), QDialog::Rejected);
    QTest::qWait(50);
    EXPECT_TRUE(answerer.seen().isEmpty());
    EXPECT_EQ(updateFolders(), foldersBefore);
}

// The file is streamed and stops past the length the feed states, or past the limit of any update; the
// server sends the body as the client takes it, so a stop shows as bytes never sent.
TEST_F(DownloadDialogTest, DownloadStopsPastTheStatedLengthOrTheLimit)
{
    const QByteArray fiveGiB = QByteArray::number(qint64(5) << 30);
    const QString pastStated = QStringLiteral("The download is larger than the 195.31 KiB the update feed states.");
    const QString pastLimit = QStringLiteral("The download is larger than 1.00 GiB, more than an update may take.");
    const struct
    {
        const char* name;
        qint64 stated;
        QByteArray length; // the answer's Content-Length; none: the body runs until the server closes
        QString informativeText;
    } cases[] = {
        {"longer than stated", 200000, "400000", pastStated},
        {"longer than stated, without a length", 200000, {}, pastStated},
        {"5 GiB, none stated", 0, fiveGiB, pastLimit},
        {"5 GiB stated", qint64(5) << 30, fiveGiB, pastLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 bodyBytes = qint64(256) << 20;
        StreamingHttpServer large({"HTTP/1.1 200 OK\r\n"
                                       + (c.length.isEmpty() ? QByteArray() : "Content-Length: " + c.length + "\r\n")
                                       + "Connection: close\r\n\r\n",
                                   {},
                                   {},
                                   bodyBytes});
        ModalAnswerer answerer;
        DownloadDialog dialog(QString::fromLatin1(large.base() + "/files/vellumix3d-1.2.0.tar.gz"), publicKey,
                              Ed25519Signature::sign(payload, publicKey, privateKey), c.stated, nullptr);
        EXPECT_EQ(run(dialog), QDialog::Rejected);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.informativeText);
        EXPECT_GE(dialog.findChild<QProgressBar*>()->maximum(), 0);
        EXPECT_TRUE(dialog.savedPath().isEmpty());
        EXPECT_EQ(updateFolders(), foldersBefore);
        EXPECT_LT(large.bodyBytesSent(), bodyBytes / 2);
    }
}

// A server whose answer is all framing, or a file in codings the download did not ask for (which would
// unpack to far more than the network layer holds back), ends the download at once with its cause, and
// with it the server's sending; a 401 whose page has no end is said as the 401 it is.
TEST_F(DownloadDialogTest, AnAnswerOfFramingOrCodingsNotAskedForEndsTheDownloadWithItsCause)
{
    const qint64 endless = qint64(1) << 40;
    const struct
    {
        const char* name;
        StreamingHttpServer::Answer answer;
        QByteArray filler;
        QString informativeText;
    } cases[] = {
        {"chunk extensions without end", StreamingHttpServer::chunkExtensionWithoutEnd(), "e",
         QStringLiteral("The server sent more than 1 MiB beside its answer's content.")},
        {"gzip, gzip, chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n", {}, {}, endless, true},
         {},
         QStringLiteral(
             "The server sent its answer in a transfer coding that was not asked for (gzip, gzip, chunked).")},
        {"a 401 whose page has no end",
         {"HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n", {}, {}, endless},
         {},
         QStringLiteral("The server answered 401 \"Unauthorized\" for %1.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpServer hostile(c.answer, c.filler);
        const QString address = QString::fromLatin1(hostile.base() + "/files/vellumix3d-1.2.0.tar.gz");
        ModalAnswerer answerer;
        DownloadDialog dialog(address, publicKey, Ed25519Signature::sign(payload, publicKey, privateKey), 0, nullptr);
        EXPECT_EQ(run(dialog), QDialog::Rejected);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.informativeText.arg(address));
        EXPECT_EQ(updateFolders(), foldersBefore);
        EXPECT_LT(hostile.bodyBytesSent(), qint64(32) << 20);
    }
}

// The download's address and each redirect keep to the rule of the feed: HTTPS, or HTTP to this
// machine; at most UpdateUrls::kMaxRedirects redirects.
TEST_F(DownloadDialogTest, AddressesAndRedirectsKeepToTheRule)
{
    const QString neither = QStringLiteral("The address %1 is neither HTTPS nor on this machine.");
    const QString sentOn = QStringLiteral(
        "The server sent the request on to %1, which is neither HTTPS nor on this machine.");
    const QString signature = Ed25519Signature::sign(payload, publicKey, privateKey);
    const struct
    {
        const char* name;
        QString address;
        QByteArray location;     // where the server sends each request; "" : the next address, without end
        QString informativeText; // empty: the file is saved
        qsizetype requests;
    } cases[] = {
        {"a device", QStringLiteral("file:///dev/zero"), {}, neither.arg(QStringLiteral("file:///dev/zero")), 0},
        {"a file on this machine",
         QStringLiteral("file://localhost/dev/zero"),
         {},
         neither.arg(QStringLiteral("file://localhost/dev/zero")),
         0},
        {"plain HTTP to another machine",
         QStringLiteral("http://192.0.2.1/vellumix3d.tar.gz"),
         {},
         neither.arg(QStringLiteral("http://192.0.2.1/vellumix3d.tar.gz")),
         0},
        {"FTP to this machine",
         QStringLiteral("ftp://127.0.0.1/vellumix3d.tar.gz"),
         {},
         neither.arg(QStringLiteral("ftp://127.0.0.1/vellumix3d.tar.gz")),
         0},
        {"sent on over plain HTTP", url("/r/vellumix3d.tar.gz"), "http://192.0.2.1/vellumix3d.tar.gz",
         sentOn.arg(QStringLiteral("http://192.0.2.1/vellumix3d.tar.gz")), 1},
        {"sent on to a device", url("/r/vellumix3d.tar.gz"), "file:///dev/zero",
         sentOn.arg(QStringLiteral("file:///dev/zero")), 1},
        {"sent on without end", url("/r/vellumix3d.tar.gz"), "",
         QStringLiteral("The server sent the request on more than 5 times."), 1 + UpdateUrls::kMaxRedirects},
        {"sent on within this machine", url("/r/vellumix3d.tar.gz"), "/files/vellumix3d.tar.gz", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setResponder([this, &c](const LocalHttpServer::Request& request) {
            if (request.requestLine.startsWith("GET /files/"))
                return LocalHttpServer::reply(200, payload);
            const QByteArray next = c.location.isEmpty() ? "/r" + QByteArray::number(server.requests().size())
                                                         : c.location;
            return LocalHttpServer::reply(302, {}, "Location: " + next + "\r\n");
        });
        const qsizetype before = server.requests().size();
        ModalAnswerer answerer;
        DownloadDialog dialog(c.address, publicKey, signature, 0, nullptr);
        const int result = run(dialog);
        EXPECT_EQ(server.requests().size() - before, c.requests);
        if (c.informativeText.isEmpty()) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_TRUE(answerer.seen().isEmpty());
            continue;
        }
        EXPECT_EQ(result, QDialog::Rejected);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
        EXPECT_EQ(answerer.seen()[0].informativeText, c.informativeText);
        EXPECT_EQ(updateFolders(), foldersBefore);
    }
}

} // namespace
