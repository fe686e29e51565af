#pragma once

#include "qel_tools/app/BoundedNetworkAccess.h"
#include "qel_tools/updates/Ed25519Signature.h"
#include "qel_tools/updates/UpdateUrls.h"

#include <QDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QSaveFile;
class QTemporaryDir;
class Ui_DownloadDialog;

namespace vx {

class Error;

// Downloads an update file with its progress, and keeps it only when its Ed25519 signature verifies
// against the given public key. The file goes into a folder of its own that only this user can read;
// it is never opened or run here. Accepted when the file is saved, rejected on any failure or "Abort".
//
// The bytes go to the file as they arrive and are hashed on the way, so the download is never held in
// memory. It stops past the length the feed states for the file, past kMaxBytes in any case, and when no
// byte of it came for kStallMs. The
// address and every redirect keep to the update address rule (UpdateUrls), at most
// UpdateUrls::kMaxRedirects redirects.
class DownloadDialog : public QDialog
{
    Q_OBJECT

public:
    // The most an update may take, whatever the feed states: a real one is a few hundred MB.
    static constexpr qint64 kMaxBytes = qint64(1) << 30;
    // The download has no time limit, as a large file on a slow line takes its time, but it ends when no
    // byte of the file came for this long.
    static constexpr int kStallMs = 30000;

    // statedLength: the file's length as the feed gives it (the enclosure's "length"), 0 when it gives none.
    DownloadDialog(const QString& url, const QString& publicKey, const QString& signature, qint64 statedLength,
                   QWidget* parent);
    ~DownloadDialog() override;

    // Where the verified file was saved; empty until then.
    QString savedPath() const { return mSavedPath; }

signals:
    void delayedQuit();

public slots:
    void error(QNetworkReply::NetworkError code);
    void downloadProgress(qint64 received, qint64 total);
    // The user's "Abort": stops the download and closes.
    void abortDownload();

private:
    void start(const QUrl& address);
    void watch(QNetworkReply* reply);
    void checkStatedLength();
    void readBody();
    void replyFinished();
    QString tooLarge() const;
    QString formattedSize(qint64 bytes) const;
    // The connection of the reply broke off after `received` bytes of its answer.
    Error brokeOff(const QNetworkReply* reply, qint64 received) const;
    static Error folderError(const QString& temporary, const QString& cause);
    Error writeError(const QString& cause) const;
    // Ends the download, shows the failure over the dialog and closes it.
    void fail(const QString& text, const Error& error);
    // The failure after the dialog is shown: for what is found before the first byte.
    void failSoon(const QString& text, const Error& error);
    // Ends the reply and drops the partial file and its folder.
    void stop();

    std::unique_ptr<Ui_DownloadDialog> mUi;
    QPointer<QNetworkReply> mReply;
    BoundedNetworkAccess mNetwork;
    qint64 mStatedLength = 0;
    qint64 mLimit = kMaxBytes;
    qint64 mReceived = 0;
    qint64 mRedirectBytes = 0;
    int mRedirectsLeft = UpdateUrls::kMaxRedirects;
    // Null when the key or the signature has the wrong length: such a download verifies nothing.
    std::unique_ptr<Ed25519Signature::Verifier> mVerifier;
    std::unique_ptr<QTemporaryDir> mFolder;
    std::unique_ptr<QSaveFile> mFile;
    QString mSavedPath;
};

} // namespace vx
