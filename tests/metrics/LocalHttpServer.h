/*
 * Accepts connections on a free local port and stores each request it receives, so that a test can
 * send to port() and then look into requests(). Each connection has its own buffer, which collects
 * bytes until a head and its whole body are there. It works through signals, so the event loop
 * must run.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A minimal HTTP/1.1 server on 127.0.0.1 that records each request and answers 200 with no body.
class LocalHttpServer : public QObject
{
public:
    struct Request
    {
        QByteArray head; // request line and headers
        QByteArray body;
    };

    LocalHttpServer()
    {
        // Port 0 lets the system pick a free port, which port() then reports.
        mServer.listen(QHostAddress::LocalHost, 0);
        connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = mServer.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 port() const { return mServer.serverPort(); }
    const QList<Request>& requests() const { return mRequests; }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One read may bring half a request or several at once: complete ones are taken off
            // the front, and the rest waits for more data.
            for (;;) {
                const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                if (headEnd < 0)
                    return;
                const QByteArray head = buffer->left(headEnd);
                qsizetype length = 0;
                for (const QByteArray& line : head.split('\n')) {
                    // The prefix has 15 characters, so "Content-Length: 5" leaves " 5"; trimmed()
                    // also drops the \r that the split at \n leaves. Without this header the body
                    // counts as empty.
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < headEnd + 4 + length)
                    return;
                // Stored before the answer is sent, so a client that has its 200 finds the request
                // in the list.
                mRequests.append({head, buffer->mid(headEnd + 4, length)});
                buffer->remove(0, headEnd + 4 + length);
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            }
        });
    }

    QTcpServer mServer;
    QList<Request> mRequests;
};
