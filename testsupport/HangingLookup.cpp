#include "HangingLookup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

namespace {

// Never destroyed: a lookup may still wait on it while the program ends.
struct Waiting
{
    std::mutex mutex;
    std::condition_variable released;
    // Goes up at each release: a lookup waits until it changes.
    int releases = 0;
};

Waiting& waiting()
{
    static auto* state = new Waiting;
    return *state;
}

std::atomic<int> gBegun{0};
std::atomic<int> gEnded{0};

void say(const char* line)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, strlen(line));
}

bool hangs(const char* node)
{
    static const char suffix[] = ".hang.test";
    const size_t length = node ? strlen(node) : 0;
    return length >= sizeof suffix - 1 && strcmp(node + length - (sizeof suffix - 1), suffix) == 0;
}

} // namespace

namespace HangingLookup {

int begun()
{
    return gBegun;
}

int ended()
{
    return gEnded;
}

void release()
{
    Waiting& state = waiting();
    std::lock_guard lock(state.mutex);
    ++state.releases;
    state.released.notify_all();
}

} // namespace HangingLookup

// Takes the place of the C library's for the whole test program: libcurl's resolver thread calls it.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (hangs(node)) {
        Waiting& state = waiting();
        {
            std::unique_lock lock(state.mutex);
            // Counted as begun only once it waits for the next release, which then lets it go.
            const int releases = state.releases;
            ++gBegun;
            say("lookup hangs\n");
            state.released.wait_for(lock, std::chrono::seconds(30),
                                    [&state, releases] { return state.releases != releases; });
        }
        ++gEnded;
        say("lookup ended\n");
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, result);
}
