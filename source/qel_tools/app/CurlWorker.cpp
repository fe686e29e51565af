#include "qel_tools/app/CurlWorker.h"

#include <map>

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

// The longest the worker sleeps while a transfer runs, so that one without progress ends on time.
constexpr int kCheckMs = 250;
// The longest a user's end waits for the worker; past it the thread is left to end by itself.
constexpr auto kEndWait = std::chrono::milliseconds(800);

// Whether a Transfer-Encoding line names codings other than chunked (and identity, which changes nothing).
// libcurl undoes every coding it knows whatever the request asked, into as much memory as it unpacks to.
bool namesOtherCodings(const QByteArray& line)
{
    static const QByteArray name = "transfer-encoding:";
    if (line.size() < name.size() || qstrnicmp(line.constData(), name.constData(), name.size()) != 0)
        return false;
    for (const QByteArray& coding : line.mid(name.size()).split(',')) {
        const QByteArray token = coding.trimmed().toLower();
        if (!token.isEmpty() && token != "chunked" && token != "identity")
            return true;
    }
    return false;
}

// Content for the reader, and news of it. Under the transfer's mutex.
void keep(CurlTransfer* transfer, const char* data, qint64 bytes)
{
    transfer->buffer.append(data, qsizetype(bytes));
    transfer->received += bytes;
    transfer->bodyBytes += bytes;
    transfer->lastProgress = Clock::now();
    transfer->newBytes = true;
    transfer->tell();
}

size_t writeCallback(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const qint64 bytes = qint64(size) * qint64(count);
    std::lock_guard lock(transfer->mutex);
    if (transfer->heldBack) {
        // Its page is dropped, and read no further than a page.
        transfer->received += bytes;
        transfer->bodyBytes += bytes;
        if (transfer->received > CurlTransfer::kHeldBackBytes) {
            transfer->cause = CurlTransfer::Cause::PageDropped;
            return 0;
        }
        return size_t(bytes);
    }
    if (transfer->maxBytes >= 0) {
        // One byte past the bound shows the reader that the answer is too large; nothing further is kept,
        // and the transfer ends here.
        const qint64 room = transfer->maxBytes + 1 - transfer->received;
        const qint64 kept = qMin(room, bytes);
        if (kept > 0)
            keep(transfer, data, kept);
        if (kept < bytes || transfer->received > transfer->maxBytes) {
            transfer->cause = CurlTransfer::Cause::OverLimit;
            return 0;
        }
        return size_t(bytes);
    }
    // Past the reader's read-ahead the transfer waits; libcurl keeps this piece until it goes on.
    const qint64 readAhead = transfer->readAhead;
    if (readAhead > 0 && transfer->buffer.size() >= readAhead) {
        transfer->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    keep(transfer, data, bytes);
    return size_t(bytes);
}

size_t headerCallback(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const QByteArray line(data, qsizetype(size * count));
    std::lock_guard lock(transfer->mutex);
    if (namesOtherCodings(line)) {
        transfer->cause = CurlTransfer::Cause::TransferCoding;
        transfer->codings = line.mid(line.indexOf(':') + 1).trimmed();
        return 0;
    }
    if (HttpAnswerHead::isStatusLine(line)) {
        // A head that follows in the same transfer (the answer to a login libcurl sent by itself) starts its
        // answer afresh: what the 401 before it held back is not this answer's.
        transfer->headBegan = true;
        transfer->heldBack = false;
        transfer->received = 0;
    }
    if (transfer->head.addLine(line)) {
        transfer->answerBegan = true;
        if (transfer->head.status() == 401 && transfer->holdBack401) {
            transfer->heldBack = true;
            if (++transfer->heldBackHeads > CurlTransfer::kMaxHeldBackHeads) {
                transfer->cause = CurlTransfer::Cause::PageDropped;
                return 0;
            }
        } else {
            transfer->newHeaders = true;
            transfer->tell();
        }
    }
    // A head without end ends its transfer.
    if (transfer->head.tooLarge() || transfer->head.tooManyFields()) {
        transfer->cause = transfer->head.tooLarge() ? CurlTransfer::Cause::HeadTooLarge
                                                    : CurlTransfer::Cause::TooManyFields;
        return 0;
    }
    return size * count;
}

// Counts every byte of the answer as libcurl read it, before it takes off the chunks' framing and undoes a
// compression: heads, chunk lines and extensions, a compressed stream's empty blocks. The transfers speak
// HTTP/1.1 only, so nothing else comes.
int debugCallback(CURL*, curl_infotype type, char*, size_t size, void* self)
{
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN) {
        auto* transfer = static_cast<CurlTransfer*>(self);
        transfer->wireBytes += qint64(size);
        if (transfer->wireBytes > CurlTransfer::kFramingBytes + CurlTransfer::kFramingPerBodyByte * transfer->bodyBytes)
            transfer->overFraming = true;
    }
    return 0;
}

// libcurl asks this after each read, so a transfer that is all framing ends within a read of its bound.
int progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlTransfer*>(self)->overFraming ? 1 : 0;
}

} // namespace

CurlTransfer::CurlTransfer()
    : easy(curl_easy_init())
{
}

CurlTransfer::~CurlTransfer()
{
    curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
}

void CurlTransfer::tell()
{
    if (told || !receiver)
        return;
    told = true;
    QMetaObject::invokeMethod(receiver, news, Qt::QueuedConnection);
}

void CurlTransfer::forgetAnswer()
{
    buffer.clear();
    head = HttpAnswerHead();
    headBegan = false;
    answerBegan = false;
    heldBackHeads = 0;
    newHeaders = false;
    newBytes = false;
    heldBack = false;
    received = 0;
    result = CURLE_OK;
    cause = Cause::None;
}

struct CurlWorker::State
{
    enum class Op
    {
        Add,
        Remove,
        Resume,
    };

    void run();
    void post(Op op, std::shared_ptr<CurlTransfer> transfer);
    void finish(const std::shared_ptr<CurlTransfer>& transfer, CURLcode result);

    CURLM* multi = curl_multi_init();
    std::mutex mutex;
    std::vector<std::pair<Op, std::shared_ptr<CurlTransfer>>> commands;
    bool stop = false;
    bool ended = false;
    std::condition_variable endedChanged;
    std::map<CurlTransfer*, std::shared_ptr<CurlTransfer>> active;
};

void CurlWorker::State::post(Op op, std::shared_ptr<CurlTransfer> transfer)
{
    {
        std::lock_guard lock(mutex);
        commands.emplace_back(op, std::move(transfer));
    }
    curl_multi_wakeup(multi);
}

void CurlWorker::State::finish(const std::shared_ptr<CurlTransfer>& transfer, CURLcode result)
{
    curl_multi_remove_handle(multi, transfer->easy);
    active.erase(transfer.get());
    std::lock_guard lock(transfer->mutex);
    if (transfer->overFraming && transfer->cause == CurlTransfer::Cause::None)
        transfer->cause = CurlTransfer::Cause::Framing;
    transfer->done = true;
    transfer->result = result;
    transfer->tell();
}

void CurlWorker::State::run()
{
    for (;;) {
        std::vector<std::pair<Op, std::shared_ptr<CurlTransfer>>> taken;
        {
            std::lock_guard lock(mutex);
            taken.swap(commands);
            if (stop)
                break;
        }
        for (auto& [op, transfer] : taken) {
            CurlTransfer* key = transfer.get();
            switch (op) {
            case Op::Add:
                transfer->wireBytes = 0;
                transfer->bodyBytes = 0;
                transfer->overFraming = false;
                transfer->lastProgress = Clock::now();
                if (curl_multi_add_handle(multi, transfer->easy) == CURLM_OK)
                    active.emplace(key, transfer);
                else
                    finish(transfer, CURLE_FAILED_INIT);
                break;
            case Op::Remove:
                if (active.erase(key) > 0)
                    curl_multi_remove_handle(multi, transfer->easy);
                break;
            case Op::Resume:
                if (active.count(key) > 0) {
                    {
                        std::lock_guard lock(transfer->mutex);
                        transfer->paused = false;
                        transfer->resumeAsked = false;
                        transfer->lastProgress = Clock::now();
                    }
                    // libcurl hands over what it held back from inside this call.
                    curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
                }
                break;
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CurlTransfer* key = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &key);
            const auto found = active.find(key);
            if (found != active.end())
                finish(std::shared_ptr<CurlTransfer>(found->second), message->data.result);
        }
        // A transfer whose body has not moved for its time ends, unless it waits for its reader.
        const Clock::time_point now = Clock::now();
        std::vector<std::shared_ptr<CurlTransfer>> stalled;
        for (const auto& [key, transfer] : active) {
            std::lock_guard lock(transfer->mutex);
            if (transfer->stallMs > 0 && !transfer->paused
                && now - transfer->lastProgress > std::chrono::milliseconds(transfer->stallMs)) {
                transfer->cause = CurlTransfer::Cause::Stalled;
                stalled.push_back(transfer);
            }
        }
        for (const std::shared_ptr<CurlTransfer>& transfer : stalled)
            finish(transfer, CURLE_OPERATION_TIMEDOUT);
        long waitMs = -1;
        curl_multi_timeout(multi, &waitMs);
        const long longest = active.empty() ? 60000 : kCheckMs;
        if (waitMs < 0 || waitMs > longest)
            waitMs = longest;
        curl_multi_poll(multi, nullptr, 0, int(waitMs), nullptr);
    }
    for (const auto& [key, transfer] : active)
        curl_multi_remove_handle(multi, transfer->easy);
    active.clear();
    curl_multi_cleanup(multi);
    multi = nullptr;
    std::lock_guard lock(mutex);
    ended = true;
    endedChanged.notify_all();
}

CurlWorker::CurlWorker()
    : mState(std::make_shared<State>())
{
    mThread = std::thread([state = mState] { state->run(); });
}

CurlWorker::~CurlWorker()
{
    std::unique_lock lock(mState->mutex);
    mState->stop = true;
    curl_multi_wakeup(mState->multi);
    // Nothing the worker does waits on the network, but a program that ends must not wait on it in any case.
    if (mState->endedChanged.wait_for(lock, kEndWait, [this] { return mState->ended; })) {
        lock.unlock();
        mThread.join();
    } else {
        lock.unlock();
        mThread.detach();
    }
}

std::shared_ptr<CurlWorker> CurlWorker::shared()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    static std::mutex mutex;
    static std::weak_ptr<CurlWorker> current;
    std::lock_guard lock(mutex);
    std::shared_ptr<CurlWorker> worker = current.lock();
    if (!worker) {
        worker = std::make_shared<CurlWorker>();
        current = worker;
    }
    return worker;
}

void CurlWorker::prepare(const std::shared_ptr<CurlTransfer>& transfer)
{
    CURL* easy = transfer->easy;
    CurlTransfer* self = transfer.get();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, self);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, self);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, self);
    // The debug callback is where libcurl shows the bytes it read before it decodes them; nothing is
    // written anywhere.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &debugCallback);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, self);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, self);
    // HTTP/2 brings padding and frames of its own that libcurl reads without showing them; the services
    // need none of it.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // A lookup still under way when its transfer ends is left to finish on its own, rather than waited for.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
}

void CurlWorker::add(std::shared_ptr<CurlTransfer> transfer)
{
    mState->post(State::Op::Add, std::move(transfer));
}

void CurlWorker::remove(std::shared_ptr<CurlTransfer> transfer)
{
    mState->post(State::Op::Remove, std::move(transfer));
}

void CurlWorker::resume(std::shared_ptr<CurlTransfer> transfer)
{
    mState->post(State::Op::Resume, std::move(transfer));
}

} // namespace vx
