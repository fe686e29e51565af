#pragma once

#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class Ui_DownloadDialog;

namespace vx {

// Downloads an update file with its progress, and keeps it only when its Ed25519 signature verifies
// against the given public key. The file goes into a folder of its own that only this user can read;
// it is never opened or run here. Accepted when the file is saved, rejected on any failure or "Abort".
class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    DownloadDialog(const QString& url, const QString& publicKey, const QString& signature, QWidget* parent);
    ~DownloadDialog() override;

    // Where the verified file was saved; empty until then.
    QString savedPath() const { return mSavedPath; }

signals:
    void delayedQuit();

public slots:
    void replyFinished(QNetworkReply* reply);
    void error(QNetworkReply::NetworkError code);
    void downloadProgress(qint64 received, qint64 total);
    void download(const QUrl& fileToLoad);
    // The user's "Abort": stops the download and closes.
    void abortDownload();

private:
    bool verified(const QByteArray& body);
    void save(const QByteArray& body);

    std::unique_ptr<Ui_DownloadDialog> mUi;
    QPointer<QNetworkReply> mReply;
    QNetworkAccessManager mNetwork;
    QString mUrl;
    QString mPublicKey;
    QString mSignature;
    QString mSavedPath;
};

} // namespace vx
