#pragma once

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// An HTTP server on 127.0.0.1 that answers from a thread of its own, as a service on another machine
// would, whatever the test's thread is doing. Each connection gets one answer: `head` (the status line
// and headers with their blank line), then a body made as the client takes it: `prefix`, filler bytes,
// `suffix`, `bodyBytes` in all, so a body of gigabytes costs no memory (the filler may be a pattern of
// the test's, which then sends whatever framing it likes in place of a body). A chunked answer (`chunked`, its
// head saying so) sends each of those pieces as a chunk of 64 KiB at most, as a streaming service does. Writing stops
// when the client closes, when the body is sent, or after 60 s; each loop waits at most 100 ms for the socket, so the
// server always ends with the test.
class StreamingHttpServer
{
public:
    struct Answer
    {
        QByteArray head;
        QByteArray prefix;
        QByteArray suffix;
        qint64 bodyBytes = 0;
        bool chunked = false;
        // Chunked, and the whole body one chunk: a reader that takes a chunk whole takes all of it.
        bool oneChunk = false;
    };

    // A chunk of one byte whose extension never ends: all framing, no content (with a filler of "e").
    static Answer chunkExtensionWithoutEnd()
    {
        return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1;", {}, qint64(1) << 40};
    }

    // fillerPattern: the filler's bytes, repeated, in place of 'x'; with `chunked` false, any framing the
    // test makes.
    explicit StreamingHttpServer(Answer answer, const QByteArray& fillerPattern = {})
        : mAnswer(std::move(answer))
        , mFiller(fillerPattern.isEmpty() ? QByteArray(64 * 1024, 'x')
                                          : fillerPattern.repeated(qMax<qsizetype>(1, 65536 / fillerPattern.size())))
    {
        mListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (mListener < 0 || ::bind(mListener, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(mListener, 8) != 0
            || ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { run(); });
    }

    ~StreamingHttpServer()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mListener >= 0)
            ::close(mListener);
    }

    StreamingHttpServer(const StreamingHttpServer&) = delete;
    StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(mPort); }
    // The most body bytes one connection was sent (taken by the client or still in the sockets' buffers).
    qint64 bodyBytesSent() const { return mMostSent; }
    int connections() const { return mConnections; }

private:
    using Clock = std::chrono::steady_clock;

    void run()
    {
        while (!mStop) {
            pollfd listener{mListener, POLLIN, 0};
            if (::poll(&listener, 1, 100) <= 0)
                continue;
            const int client = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++mConnections;
            serve(client);
            ::close(client);
        }
    }

    // Waits until the socket is ready for events, at most 100 ms; false once it should stop.
    bool wait(int socket, short events, Clock::time_point deadline) const
    {
        for (;;) {
            if (mStop || Clock::now() > deadline)
                return false;
            pollfd ready{socket, events, 0};
            const int result = ::poll(&ready, 1, 100);
            if (result > 0)
                return (ready.revents & (POLLERR | POLLNVAL)) == 0;
            if (result < 0 && errno != EINTR)
                return false;
        }
    }

    // One piece of the body, framed as a chunk when the answer is chunked.
    bool sendPiece(int socket, const char* bytes, qint64 size, Clock::time_point deadline, qint64* sent)
    {
        if (!mAnswer.chunked || mAnswer.oneChunk || size == 0)
            return sendAll(socket, bytes, size, deadline, sent);
        const QByteArray head = QByteArray::number(size, 16) + "\r\n";
        return sendAll(socket, head.constData(), head.size(), deadline, nullptr)
               && sendAll(socket, bytes, size, deadline, sent) && sendAll(socket, "\r\n", 2, deadline, nullptr);
    }

    bool sendAll(int socket, const char* bytes, qint64 size, Clock::time_point deadline, qint64* sent)
    {
        while (size > 0) {
            if (!wait(socket, POLLOUT, deadline))
                return false;
            const ssize_t written = ::send(socket, bytes, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (written <= 0)
                return false;
            bytes += written;
            size -= written;
            if (sent)
                mMostSent = std::max<qint64>(mMostSent, *sent += written);
        }
        return true;
    }

    void serve(int client)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && request.size() < 65536) {
            if (!wait(client, POLLIN, deadline))
                return;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, qsizetype(got));
        }
        qint64 sent = 0;
        QByteArray answer = mAnswer.head;
        if (mAnswer.oneChunk)
            answer += QByteArray::number(mAnswer.bodyBytes, 16) + "\r\n";
        if (!sendAll(client, answer.constData(), answer.size(), deadline, nullptr)
            || !sendPiece(client, mAnswer.prefix.constData(), mAnswer.prefix.size(), deadline, &sent))
            return;
        const QByteArray& filler = mFiller;
        qint64 left = mAnswer.bodyBytes - mAnswer.prefix.size() - mAnswer.suffix.size();
        while (left > 0) {
            const qint64 piece = std::min<qint64>(left, filler.size());
            if (!sendPiece(client, filler.constData(), piece, deadline, &sent))
                return;
            left -= piece;
        }
        if (sendPiece(client, mAnswer.suffix.constData(), mAnswer.suffix.size(), deadline, &sent) && mAnswer.chunked)
            sendAll(client, mAnswer.oneChunk ? "\r\n0\r\n\r\n" : "0\r\n\r\n", mAnswer.oneChunk ? 7 : 5, deadline,
                    nullptr);
    }

    Answer mAnswer;
    QByteArray mFiller;
    int mListener = -1;
    quint16 mPort = 0;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mMostSent{0};
    std::atomic<int> mConnections{0};
};
