#include "platform/desktop/CrashHandler.h"

#include "qel_tools/core/KernelPath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vx {

namespace {

constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char gPathPrefix[4096];
constexpr size_t kAlternateStackSize = 64 * 1024;
char gAlternateStack[kAlternateStackSize];

// Decimal digits of value into buffer (at least 24 bytes); returns the length.
size_t formatNumber(unsigned long long value, char* buffer)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i)
        buffer[i] = digits[count - 1 - i];
    return count;
}

void writeText(int fd, const char* text)
{
    ssize_t ignored = ::write(fd, text, strlen(text));
    (void)ignored;
}

void onFatalSignal(int signal)
{
    char path[sizeof(gPathPrefix) + 40];
    size_t length = strlen(gPathPrefix);
    memcpy(path, gPathPrefix, length + 1);
    length += formatNumber(static_cast<unsigned long long>(time(nullptr)), path + length);

    // The names are foreseeable: a link planted under one must not have the handler overwrite what it
    // points at. The log is always a new file, under a numbered name when the plain one is taken.
    int fd = -1;
    for (char attempt = '0'; fd < 0 && attempt <= '9'; ++attempt) {
        size_t end = length;
        if (attempt != '0') {
            path[end++] = '_';
            path[end++] = attempt;
        }
        memcpy(path + end, ".crash", 7);
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd >= 0) {
        char number[24] = {};
        number[formatNumber(static_cast<unsigned long long>(signal), number)] = '\0';
        writeText(fd, "Signal: ");
        writeText(fd, number);
        writeText(fd, " (");
        writeText(fd, sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
        writeText(fd, ")\nBacktrace:\n");
        void* frames[128];
        const int depth = backtrace(frames, 128);
        backtrace_symbols_fd(frames, depth, fd);
        ::close(fd);
    }
    // The handler was installed with SA_RESETHAND: the re-raised signal ends the process as before.
    raise(signal);
}

// The alternate stack of a thread other than the first, for as long as the thread lives. The kernel
// delivers the signal of a stack overflow only onto an alternate stack, and each thread has its own or
// none: a thread without one that overflows its stack dies at once, and leaves no log.
class ThreadAlternateStack
{
public:
    ThreadAlternateStack()
    {
        // A thread that has one already keeps it (the sanitizers give every thread theirs).
        stack_t current = {};
        if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
            return;
        void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack = {};
        stack.ss_sp = memory;
        stack.ss_size = kAlternateStackSize;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, kAlternateStackSize);
            return;
        }
        mMemory = memory;
    }
    ~ThreadAlternateStack()
    {
        if (!mMemory)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(mMemory, kAlternateStackSize);
    }
    ThreadAlternateStack(const ThreadAlternateStack&) = delete;
    ThreadAlternateStack& operator=(const ThreadAlternateStack&) = delete;

private:
    void* mMemory = nullptr;
};

struct ThreadStart
{
    void* (*routine)(void*);
    void* argument;
};

void* startWithAlternateStack(void* start)
{
    const ThreadStart thread = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    // Thread-local, so that it also goes when the thread ends through pthread_exit.
    static thread_local const ThreadAlternateStack stack;
    return thread.routine(thread.argument);
}

} // namespace

} // namespace vx

// Every thread of the process, whoever starts it (Qt's pools, its network and D-Bus threads, libraries,
// our own), is started here, ahead of the C library's pthread_create, so that it gets an alternate
// stack before it runs any code: a crash on any thread leaves its log as one on the window's does.
extern "C" __attribute__((visibility("default"))) int
pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument) noexcept
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!next)
        return EAGAIN;
    auto* start = new (std::nothrow) vx::ThreadStart{routine, argument};
    if (!start)
        return EAGAIN;
    const int result = next(thread, attributes, vx::startWithAlternateStack, start);
    if (result != 0)
        delete start;
    return result;
}

namespace vx {

QString CrashHandler::stateFolder(const QString& applicationName)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!KernelPath::isWhole(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + applicationName;
}

QString CrashHandler::crashLogFolder(const QString& applicationName)
{
    return stateFolder(applicationName) + QStringLiteral("/crashes");
}

bool CrashHandler::install(const QString& applicationName)
{
    const QString folder = crashLogFolder(applicationName);
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray prefix = QFile::encodeName(folder + QLatin1Char('/') + applicationName + QLatin1Char('_'));
    if (prefix.size() >= qsizetype(sizeof(gPathPrefix)))
        return false;
    memcpy(gPathPrefix, prefix.constData(), size_t(prefix.size()) + 1);

    // backtrace() loads its unwinder on first use; doing that now keeps allocation out of the handler.
    void* frames[4];
    backtrace(frames, 4);

    stack_t stack = {};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = kAlternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : handledSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

} // namespace vx
