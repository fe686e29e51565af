#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <memory>

namespace vx {

class CurlWorker;

// A network access manager whose HTTP and HTTPS GETs and POSTs go through libcurl, for the services
// that read a stranger's answer. Qt 6.4's own HTTP layer reads a chunk of a chunked answer whole while the
// socket holds more of it: a server sending one chunk of gigabytes faster than it is read fills memory
// without end, whatever read limit the reply has. libcurl hands each piece over as it arrives, so the bound
// holds by construction, whatever the framing and the speed.
//
// The transfers run on a thread of their own (CurlWorker), which libcurl's multi interface drives; what
// the rest of the program sees stays a QNetworkReply: readyRead, metaDataChanged, downloadProgress,
// errorOccurred and finished on the thread that made the request, the status, reason phrase, redirect
// target and headers as attributes, and the manager's finished() and authenticationRequired(). That thread
// never waits on the network, not even on a host's lookup. Every answer is bounded in all it brings: its
// head (HttpAnswerHead), the bytes beside its content (chunk lines and extensions, a compressed stream's
// empty blocks: 1 MiB and 8 bytes a byte of content), and a transfer coding other than chunked is refused,
// as libcurl would undo it whatever was asked. The transfers speak HTTP/1.1 only, so HTTP/2's padding and
// frames of its own never come. Redirects are never followed here (the
// services follow them by their own rules). A 401 asks authenticationRequired() for a login, as Qt does,
// and is sent again with it (Basic or Digest, as the server offers); a login left empty ends the request
// with its 401. TLS errors always end their request. A request's transferTimeout(), when set, bounds the
// whole request, not only its pauses. Other operations and schemes go to Qt's own layer.
class BoundedNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit BoundedNetworkAccess(QObject* parent = nullptr);
    ~BoundedNetworkAccess() override;

    // Holds the answer of a reply of this manager (the body, decompressed) to maxBytes and one byte
    // more, so that its reader sees that it is too large, and ends the transfer there. Call it before the
    // event loop runs again after get() or post(). Without it a reply pauses the transfer while it holds
    // readBufferSize() bytes unread (when that is set), and asks for no compression when the request names
    // its own Accept-Encoding.
    static void limitAnswer(QNetworkReply* reply, qint64 maxBytes);
    // Ends the transfer of a reply of this manager when no byte of its body came for this long (time spent
    // waiting for its reader not counted): with an error TimeoutError that says so. Call it as limitAnswer().
    static void limitStall(QNetworkReply* reply, int milliseconds);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    std::shared_ptr<CurlWorker> mWorker;
};

} // namespace vx
