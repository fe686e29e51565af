#include "qel_tools/updates/DownloadDialog.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/app/ServerText.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/updates/UpdateUrls.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "ui_DownloadDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <climits>

namespace vx {

namespace {

// Read in pieces of this size at most, so a burst from the network never makes one large buffer.
constexpr qint64 kPieceBytes = 1 << 20;

// The longest suffix of the address's file name the saved file takes ("AppImage", "deb", "zip").
constexpr int kMaxSuffixChars = 12;

} // namespace

DownloadDialog::DownloadDialog(const QString& url, const QString& publicKey, const QString& signature,
                               qint64 statedLength, QWidget* parent)
    : QDialog(parent)
    , mUi(std::make_unique<Ui_DownloadDialog>())
    , mStatedLength(statedLength > 0 ? statedLength : 0)
    , mLimit(statedLength > 0 ? qMin(statedLength, kMaxBytes) : kMaxBytes)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Modal to the window it was asked from; with none, to the program.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    mUi->setupUi(this);
    if (GApplicationAddons* addons = GApplicationAddons::instance())
        mUi->iconLabel->setPixmap(
            addons->updaterPixmap().scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    mUi->progressLabel->clear();
    connect(mUi->pushButton, &QPushButton::clicked, this, &DownloadDialog::abortDownload);
    setWindowTitle(tr("Downloading %1").arg(QGuiApplication::applicationDisplayName()));
    try {
        mVerifier = std::make_unique<Ed25519Signature::Verifier>(publicKey, signature);
    } catch (const Error&) {
        // A key or signature of the wrong length verifies nothing; the download fails at its end.
    }
    start(QUrl(url, QUrl::StrictMode));
}

DownloadDialog::~DownloadDialog()
{
    // A reply still running must not call back into the half-destroyed dialog.
    stop();
}

void DownloadDialog::start(const QUrl& address)
{
    if (!address.isValid() || !GUrlProvider::isSecureOrLoopback(address)) {
        failSoon(tr("Download failed"), Error(UpdateUrls::refusalOf(address)));
        return;
    }
    // A folder of our own (mode 0700, unpredictable name) rather than a fixed name in the shared
    // temporary folder, where another user could have placed a file or a link first. It stays after
    // the dialog, for the user to install from, once the file in it is verified.
    // Qt names no temporary folder when the one the environment gives does not exist; the update's folder
    // would then be made at the root.
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty()) {
        failSoon(tr("Failed to save update"), folderError(qEnvironmentVariable("TMPDIR"), qt_error_string(ENOENT)));
        return;
    }
    mFolder = std::make_unique<QTemporaryDir>(temporary + QLatin1Char('/') + QCoreApplication::applicationName()
                                              + QStringLiteral("-update-XXXXXX"));
    if (!mFolder->isValid()) {
        failSoon(tr("Failed to save update"), folderError(temporary, mFolder->errorString()));
        return;
    }
    // The suffix of the file name in the address path, when it is a short one of letters and digits as
    // real ones are: a query cannot add folders, and the server neither odd characters nor a name of
    // megabytes.
    QString suffix = QFileInfo(address.path()).suffix();
    static const QRegularExpression plainSuffix(QStringLiteral("^[A-Za-z0-9]{1,%1}$").arg(kMaxSuffixChars));
    if (!plainSuffix.match(suffix).hasMatch())
        suffix.clear();
    mFile = std::make_unique<QSaveFile>(mFolder->path() + QLatin1Char('/') + QCoreApplication::applicationName()
                                        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    if (!mFile->open(QIODevice::WriteOnly)) {
        failSoon(tr("Failed to save update"), writeError(mFile->errorString()));
        return;
    }
    QNetworkRequest request = UpdateUrls::request(address);
    // The file as the server keeps it: a compressed answer could unpack to far more than the network
    // layer holds back while the disk is slow. Its redirects carry the same header.
    request.setRawHeader("Accept-Encoding", "identity");
    watch(mNetwork.get(request));
}

void DownloadDialog::watch(QNetworkReply* reply)
{
    mReply = reply;
    // The network layer reads no further ahead than this, so a slow disk holds back the transfer rather
    // than filling memory.
    reply->setReadBufferSize(kPieceBytes);
    BoundedNetworkAccess::limitStall(reply, kStallMs);
    connect(reply, &QNetworkReply::metaDataChanged, this, &DownloadDialog::checkStatedLength);
    connect(reply, &QIODevice::readyRead, this, &DownloadDialog::readBody);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadDialog::downloadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadDialog::error);
    connect(reply, &QNetworkReply::finished, this, &DownloadDialog::replyFinished);
}

void DownloadDialog::checkStatedLength()
{
    // Only the answer that carries the file: a redirect's own length says nothing.
    if (!mReply || UpdateUrls::isRedirect(mReply))
        return;
    bool known = false;
    const qint64 length = mReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > mLimit)
        fail(tr("Download failed"), Error(tooLarge()));
}

void DownloadDialog::readBody()
{
    while (mReply && mReply->bytesAvailable() > 0) {
        const QByteArray piece = mReply->read(qMin(mReply->bytesAvailable(), kPieceBytes));
        if (UpdateUrls::isRedirect(mReply)) {
            // A redirect's page is no part of the file; it is dropped, and bounded all the same.
            mRedirectBytes += piece.size();
            if (mRedirectBytes > mLimit)
                fail(
                    tr("Download failed"),
                    Error(tr("The server sent the request on with a page larger than %1.").arg(formattedSize(mLimit))));
            continue;
        }
        if (piece.size() > mLimit - mReceived) {
            fail(tr("Download failed"), Error(tooLarge()));
            return;
        }
        mReceived += piece.size();
        if (mVerifier)
            mVerifier->addData(piece);
        if (mFile->write(piece) != piece.size()) {
            fail(tr("Failed to save update"), writeError(mFile->errorString()));
            return;
        }
    }
}

Error DownloadDialog::folderError(const QString& temporary, const QString& cause)
{
    // The update's folder has no name until it is made: the message names the one it was to be made in.
    return Error(tr("Failed to make a folder for the update in %1").arg(ServerText::shownPath(temporary))
                 + QStringLiteral(": ") + cause);
}

Error DownloadDialog::writeError(const QString& cause) const
{
    return Error(tr("Failed to write update to %1").arg(ServerText::shownPath(mFile->fileName())) + QStringLiteral(": ")
                 + cause);
}

QString DownloadDialog::formattedSize(qint64 bytes) const
{
    return locale().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

QString DownloadDialog::tooLarge() const
{
    const QString limit = formattedSize(mLimit);
    if (mStatedLength > 0 && mStatedLength <= kMaxBytes)
        return tr("The download is larger than the %1 the update feed states.").arg(limit);
    return tr("The download is larger than %1, more than an update may take.").arg(limit);
}

void DownloadDialog::downloadProgress(qint64 received, qint64 total)
{
    if (mReply && UpdateUrls::isRedirect(mReply))
        return;
    if (total <= 0) {
        // Of unknown length: the bar only shows that it goes on.
        mUi->progressBar->setRange(0, 0);
        mUi->progressLabel->setText(formattedSize(received));
        return;
    }
    // The bar counts in ints; past 2 GiB it counts in larger units.
    int shift = 0;
    while ((total >> shift) > INT_MAX)
        ++shift;
    mUi->progressBar->setRange(0, int(total >> shift));
    mUi->progressBar->setValue(int(qMin(received, total) >> shift));
    mUi->progressLabel->setText(QStringLiteral("%1 / %2").arg(formattedSize(received), formattedSize(total)));
}

void DownloadDialog::error(QNetworkReply::NetworkError code)
{
    if (!mReply)
        return;
    if (GUrlProvider::isUnreachable(mReply)) {
        fail(tr("Could not reach the download server. Check your network connection."),
             Error(ServerText::failureOf(mReply)));
        return;
    }
    // A server that answered was reached: a connection lost after its answer began is a cut transfer. One
    // that stopped sending says so.
    if (GUrlProvider::isUnreachable(code) && code != QNetworkReply::TimeoutError) {
        fail(tr("Download failed"), brokeOff(mReply, mReceived + mReply->bytesAvailable()));
        return;
    }
    fail(tr("Download failed"), Error(ServerText::failureOf(mReply)));
}

Error DownloadDialog::brokeOff(const QNetworkReply* reply, qint64 received) const
{
    bool known = false;
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return Error(known ? tr("The connection to the download server broke off after %1 of %2.")
                             .arg(formattedSize(received), formattedSize(total))
                       : tr("The connection to the download server broke off after %1.").arg(formattedSize(received)));
}

void DownloadDialog::abortDownload()
{
    // The user's own abort is no failure to report.
    stop();
    reject();
}

void DownloadDialog::replyFinished()
{
    // A failed reply was told through error() and is no longer the current one.
    if (!mReply || mReply->error() != QNetworkReply::NoError)
        return;
    readBody();
    if (!mReply)
        return;
    QNetworkReply* reply = mReply;
    reply->disconnect(this);
    reply->deleteLater();
    mReply = nullptr;
    QString refusal;
    const QUrl next = UpdateUrls::nextAddress(reply, mRedirectsLeft, &refusal);
    if (!next.isEmpty()) {
        watch(UpdateUrls::follow(reply, next));
        return;
    }
    if (!refusal.isEmpty()) {
        fail(tr("Download failed"), Error(refusal));
        return;
    }
    if (UpdateUrls::isRedirect(reply)) {
        fail(tr("Download failed"), Error(tr("The server sent the request on without saying where.")));
        return;
    }
    // The network layer may end a reply whose connection closed before its stated length as if it were
    // whole: such a file is cut, whatever its signature would say.
    bool known = false;
    const qint64 stated = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && mReceived < stated) {
        fail(tr("Download failed"), brokeOff(reply, mReceived));
        return;
    }
    if (!mVerifier || !mVerifier->verified()) {
        fail(tr("Failed to verify download"), Error(tr("Please try again later. If the download keeps failing, please "
                                                       "write to support@vellumix3d.com.")));
        return;
    }
    if (!mFile->commit()) {
        fail(tr("Failed to save update"), writeError(mFile->errorString()));
        return;
    }
    mSavedPath = mFile->fileName();
    mFile.reset();
    mFolder->setAutoRemove(false);
    mFolder.reset();
    accept();
}

void DownloadDialog::fail(const QString& text, const Error& error)
{
    stop();
    // The dialog ends once the failure has been read.
    GMessageBox::showError(text, error, QString(), this, [this](int) { reject(); });
}

void DownloadDialog::failSoon(const QString& text, const Error& error)
{
    QMetaObject::invokeMethod(
        this, [this, text, error] { fail(text, error); }, Qt::QueuedConnection);
}

void DownloadDialog::stop()
{
    if (QNetworkReply* reply = mReply) {
        mReply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Nothing of a download that did not verify stays behind: the partial file, then its folder.
    mFile.reset();
    mFolder.reset();
}

} // namespace vx
