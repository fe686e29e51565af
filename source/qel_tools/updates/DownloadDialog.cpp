#include "qel_tools/updates/DownloadDialog.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/updates/Ed25519Signature.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "ui_DownloadDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSaveFile>
#include <QTemporaryDir>

namespace vx {

DownloadDialog::DownloadDialog(const QString& url, const QString& publicKey, const QString& signature, QWidget* parent)
    : QDialog(parent)
    , mUi(std::make_unique<Ui_DownloadDialog>())
    , mUrl(url)
    , mPublicKey(publicKey)
    , mSignature(signature)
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
    connect(&mNetwork, &QNetworkAccessManager::finished, this, &DownloadDialog::replyFinished);
    setWindowTitle(tr("Downloading %1").arg(QGuiApplication::applicationDisplayName()));
    download(QUrl(url));
}

DownloadDialog::~DownloadDialog()
{
    // A reply still running must not call back into the half-destroyed dialog.
    mNetwork.disconnect(this);
    if (mReply)
        mReply->disconnect(this);
}

void DownloadDialog::download(const QUrl& fileToLoad)
{
    mReply = mNetwork.get(QNetworkRequest(fileToLoad));
    connect(mReply, &QNetworkReply::downloadProgress, this, &DownloadDialog::downloadProgress);
    connect(mReply, &QNetworkReply::errorOccurred, this, &DownloadDialog::error);
}

void DownloadDialog::downloadProgress(qint64 received, qint64 total)
{
    mUi->progressBar->setMaximum(int(total));
    mUi->progressBar->setValue(int(received));
    mUi->progressLabel->setText(
        QStringLiteral("%1 / %2").arg(locale().formattedDataSize(received, 2, QLocale::DataSizeIecFormat),
                                      locale().formattedDataSize(total, 2, QLocale::DataSizeIecFormat)));
}

void DownloadDialog::error(QNetworkReply::NetworkError code)
{
    // The failure ends the download here: the reply's own end, which may come while the box is open,
    // then finds no current reply and does nothing.
    const QString message = mReply ? mReply->errorString() : QString();
    mReply = nullptr;
    GMessageBox::showError(GUrlProvider::isUnreachable(code)
                               ? tr("Could not reach the download server. Check your network connection.")
                               : tr("Download failed"),
                           Error(message), QString(), this);
    reject();
}

void DownloadDialog::abortDownload()
{
    if (QNetworkReply* reply = mReply) {
        // The user's own abort is no failure to report.
        mReply = nullptr;
        reply->disconnect(this);
        reply->abort();
    }
    reject();
}

void DownloadDialog::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != mReply)
        return;
    const QUrl redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (redirect.isValid()) {
        download(reply->url().resolved(redirect));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        reject();
        return;
    }
    const QByteArray body = reply->readAll();
    if (!verified(body)) {
        GMessageBox::showError(tr("Failed to verify download"),
                               Error(tr("Please try again later. If the download keeps failing, please write to "
                                        "support@vellumix3d.com.")),
                               QString(), this);
        reject();
        return;
    }
    save(body);
}

bool DownloadDialog::verified(const QByteArray& body)
{
    try {
        return Ed25519Signature::verify(body, mPublicKey, mSignature);
    } catch (const Error&) {
        // A key or signature of the wrong length verifies nothing.
        return false;
    }
}

void DownloadDialog::save(const QByteArray& body)
{
    // A folder of our own (mode 0700, unpredictable name) rather than a fixed name in the shared
    // temporary folder, where another user could have placed a file or a link first. It stays after
    // the dialog, for the user to install from.
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + QCoreApplication::applicationName()
                         + QStringLiteral("-update-XXXXXX"));
    // The suffix of the file name in the address path; a query cannot add folders or odd characters.
    const QString suffix = QFileInfo(QUrl(mUrl).path()).suffix();
    const QString path = folder.path() + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1Char('.')
                         + suffix;
    QSaveFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        GMessageBox::showError(tr("Failed to save update"),
                               Error(tr("Failed to write update to %1").arg(path) + QStringLiteral(": ")
                                     + (folder.isValid() ? file.errorString() : folder.errorString())),
                               QString(), this);
        reject();
        return;
    }
    folder.setAutoRemove(false);
    mSavedPath = path;
    accept();
}

} // namespace vx
