#include "LocalHttpServer.h"
#include "ModalAnswerer.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/updates/DownloadDialog.h"
#include "qel_tools/updates/Ed25519Signature.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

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
                          Ed25519Signature::sign(payload, publicKey, privateKey), nullptr);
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
        DownloadDialog dialog(url("/files/vellumix3d-1.2.0.tar.gz"), c.publicKey, c.signature, nullptr);
        EXPECT_EQ(run(dialog), QDialog::Rejected);
        ASSERT_EQ(answerer.seen().size(), 1);
        EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Failed to verify download"));
        EXPECT_TRUE(dialog.savedPath().isEmpty());
        EXPECT_EQ(updateFolders(), foldersBefore);
    }
}

TEST_F(DownloadDialogTest, FailedReplyShowsTheFailureBoxAndStops)
{
    server.setResponder([](const LocalHttpServer::Request&) { return LocalHttpServer::reply(404, "gone"); });
    ModalAnswerer answerer;
    DownloadDialog dialog(url("/files/missing.tar.gz"), publicKey,
                          Ed25519Signature::sign("gone", publicKey, privateKey), nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    EXPECT_EQ(run(dialog), QDialog::Rejected);
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(answerer.seen().size(), 1);
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Download failed"));
    EXPECT_TRUE(answerer.seen()[0].informativeText.contains(QStringLiteral("Error")))
        << answerer.seen()[0].informativeText.toStdString();
    EXPECT_TRUE(dialog.savedPath().isEmpty());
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
    DownloadDialog dialog(url("/files/vellumix3d-1.2.0.tar.gz"), publicKey, QString(), nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    auto* progress = dialog.findChild<QLabel*>(QStringLiteral("progressLabel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->text().isEmpty(); }, 5000));
    trickle.stop();
    EXPECT_TRUE(progress->text().endsWith(QStringLiteral("0 KiB / 1.00 MiB"))) << progress->text().toStdString();
    EXPECT_EQ(dialog.findChild<QProgressBar*>()->maximum(), 1048576);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toInt(), QDialog::Rejected);
    QTest::qWait(50);
    EXPECT_TRUE(answerer.seen().isEmpty());
    EXPECT_EQ(updateFolders(), foldersBefore);
}

} // namespace
