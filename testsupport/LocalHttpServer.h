#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

// A minimal HTTP/1.1 server on 127.0.0.1 that records each request with the time it arrived and answers
// through a function of the test (by default 200 with no body).
class LocalHttpServer : public QObject
{
public:
    // A port on 127.0.0.1 where nothing listens: a request there fails as on a machine that is offline.
    static quint16 closedPort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : quint16(1);
    }

    struct Request
    {
        QByteArray head; // request line and headers, as they arrived
        QByteArray requestLine;
        QList<QByteArray> headers; // "Name: value", in arrival order
        QByteArray body;
        qint64 arrivedMs = 0; // since the server was made

        QByteArray header(const QByteArray& name) const
        {
            for (const QByteArray& line : headers) {
                if (line.toLower().startsWith(name.toLower() + ':'))
                    return line.mid(name.size() + 1).trimmed();
            }
            return {};
        }
    };
    using Responder = std::function<QByteArray(const Request&)>;

    LocalHttpServer()
    {
        mClock.start();
        mServer.listen(QHostAddress::LocalHost, 0);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection())
                serve(socket);
        });
    }

    static QByteArray reply(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error";
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: application/xml\r\n"
               + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    quint16 port() const { return mServer.serverPort(); }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }
    const QList<Request>& requests() const { return mRequests; }
    qint64 elapsedMs() const { return mClock.elapsed(); }
    void setResponder(Responder responder) { mResponder = std::move(responder); }
    // More bytes on the connection of the latest request (the rest of a body sent in pieces).
    void writeMore(const QByteArray& bytes)
    {
        if (mLastSocket)
            mLastSocket->write(bytes);
    }
    // Ends the connection of the latest request once what was written on it has gone: with a body shorter
    // than its stated length, an answer cut off.
    void closeLastSoon()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (mLastSocket)
                    mLastSocket->disconnectFromHost();
            },
            Qt::QueuedConnection);
    }
    void setBody(const QByteArray& body)
    {
        mResponder = [body](const Request&) { return reply(200, body); };
    }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                Request request;
                request.arrivedMs = mClock.elapsed();
                request.head = buffer->left(headEnd);
                QList<QByteArray> lines = request.head.split('\n');
                for (QByteArray& line : lines)
                    line = line.trimmed();
                request.requestLine = lines.takeFirst();
                request.headers = lines;
                const qsizetype length = request.header("Content-Length").toLongLong();
                if (buffer->size() < headEnd + 4 + length)
                    return;
                request.body = buffer->mid(headEnd + 4, length);
                buffer->remove(0, headEnd + 4 + length);
                mRequests.append(request);
                mLastSocket = socket;
                socket->write(mResponder ? mResponder(request) : reply(200, {}));
            }
        });
    }

    QTcpServer mServer;
    QElapsedTimer mClock;
    QList<Request> mRequests;
    Responder mResponder;
    QPointer<QTcpSocket> mLastSocket;
};

// Makes the server speak TLS on 127.0.0.1 with a self-signed certificate that no client trusts; the
// count goes up for every piece of a request that gets through. False when it cannot listen.
inline bool listenWithUntrustedCertificate(QSslServer& server, int& requestsRead)
{
    auto fixture = [](const char* name) {
        QFile file(QStringLiteral(VX_SOURCE_DIR "/testsupport/data/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(fixture("test-only-selfsigned.crt")));
    configuration.setPrivateKey(QSslKey(fixture("test-only-selfsigned.key"), QSsl::Rsa));
    server.setSslConfiguration(configuration);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return false;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server, &requestsRead] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QIODevice::readyRead, socket, [&requestsRead] { ++requestsRead; });
    });
    return true;
}
