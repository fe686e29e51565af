#pragma once

#include "qel_tools/app/HttpAnswerHead.h"

#include <QByteArray>
#include <QObject>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vx {

// One libcurl transfer as the thread that asked for it and the worker that runs it share it. The asking
// thread sets the easy handle up and the fields above `mutex` before it hands the transfer over, and again
// only once the worker has said it ended; the worker reads and writes the rest under `mutex`, and says what
// is new through a queued call of `news` on `receiver`, once until that thread has looked.
struct CurlTransfer
{
    // Why the worker ended a transfer that libcurl would have gone on with.
    enum class Cause
    {
        None,
        HeadTooLarge,
        TooManyFields,
        TransferCoding,
        // More bytes came than the body that was taken could need, framing and headers included.
        Framing,
        Stalled,
        OverLimit,
        // A 401's page past what is read of it, or a 401 that a login libcurl sent by itself drew once too
        // often; the answer is whole for what it is needed for.
        PageDropped,
    };

    // A server's bytes beyond what its body needs, at most: chunk lines, padding, a compressed stream's own
    // blocks. A real answer's framing is a few bytes a chunk; this stops one that is all framing.
    static constexpr qint64 kFramingBytes = qint64(1) << 20;
    // And as many again per byte of the body, for the smallest chunks a server may send.
    static constexpr qint64 kFramingPerBodyByte = 8;
    // The page of a 401 that waits for a login is never shown; this much of it is read at most.
    static constexpr qint64 kHeldBackBytes = 64 * 1024;
    // libcurl logs in again by itself, within the transfer, when a Digest server says that its nonce went
    // stale, as often as the server says so; this many 401s one transfer takes at most.
    static constexpr int kMaxHeldBackHeads = 4;

    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    QByteArray url;
    QByteArray body;
    char errorText[CURL_ERROR_SIZE] = {};
    qint64 maxBytes = -1;
    // Milliseconds without a byte of the body after which the transfer ends, 0 for none.
    qint64 stallMs = 0;
    // Whether a 401 is held back for a login.
    bool holdBack401 = false;
    std::atomic<qint64> readAhead{0};

    std::mutex mutex;
    QObject* receiver = nullptr;
    std::function<void()> news;
    bool told = false;
    // The answer's body as it came and was not read yet.
    QByteArray buffer;
    HttpAnswerHead head;
    // A status line came, and the head of a final answer ended.
    bool headBegan = false;
    bool answerBegan = false;
    int heldBackHeads = 0;
    bool newHeaders = false;
    bool newBytes = false;
    // Of the current answer: a 401 held back for a login, and the bytes of its body that came.
    bool heldBack = false;
    bool paused = false;
    bool resumeAsked = false;
    qint64 received = 0;
    bool done = false;
    CURLcode result = CURLE_OK;
    Cause cause = Cause::None;
    // The codings of a refused Transfer-Encoding, as the server named them.
    QByteArray codings;

    // The worker's own, touched by no other thread.
    qint64 wireBytes = 0;
    qint64 bodyBytes = 0;
    bool overFraming = false;
    std::chrono::steady_clock::time_point lastProgress;

    // Says to the receiver that there is news, unless it was told and has not looked yet. Under `mutex`.
    void tell();
    // Forgets what the last run of the transfer got, for a run that sends the request again. Under `mutex`.
    void forgetAnswer();
};

// The thread that runs every libcurl transfer of the program: it owns libcurl's multi handle, waits on its
// sockets with curl_multi_poll and is woken by curl_multi_wakeup when a transfer is added, removed or
// resumed. The thread that asked never waits on the network, a host's lookup included: every transfer
// leaves a lookup still under way at once (CURLOPT_QUICK_EXIT), instead of joining libcurl's resolver
// thread, so the worker ends as soon as it is asked to. It lives while a user holds it.
class CurlWorker
{
public:
    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    static std::shared_ptr<CurlWorker> shared();
    // Sets up the handle's callbacks, which run on the worker.
    static void prepare(const std::shared_ptr<CurlTransfer>& transfer);

    void add(std::shared_ptr<CurlTransfer> transfer);
    // Ends the transfer where it is; its receiver is told nothing more.
    void remove(std::shared_ptr<CurlTransfer> transfer);
    void resume(std::shared_ptr<CurlTransfer> transfer);

private:
    struct State;
    std::shared_ptr<State> mState;
    std::thread mThread;
};

} // namespace vx
