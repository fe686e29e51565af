/*
 * Stands in for the C library's getaddrinfo(): hangs() picks the names to hold, and their callers
 * block on the condition variable until release() or the time limit.
 */
#include "HangingLookup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace {

std::mutex gMutex;
std::condition_variable gReleased;
bool gRelease = false;
std::atomic<int> gBegun{0};
std::atomic<int> gEnded{0};

bool hangs(const char* node)
{
    static const char suffix[] = ".hang.test";
    const size_t length = node ? strlen(node) : 0;
    // The length test comes first, so the comparison cannot start before the name:
    // "never.hang.test" has 15 characters, the suffix 10, so it starts at index 5.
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
    std::lock_guard lock(gMutex);
    gRelease = true;
    gReleased.notify_all();
}

} // namespace HangingLookup

// Takes the place of the C library's for the whole test program: libcurl's resolver thread calls it.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result)
{
    if (hangs(node)) {
        ++gBegun;
        std::unique_lock lock(gMutex);
        // The predicate lets a release() that came earlier count at once, and ignores spurious
        // wake-ups.
        gReleased.wait_for(lock, std::chrono::seconds(60), [] { return gRelease; });
        ++gEnded;
        return EAI_AGAIN;
    }
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT finds the next definition after this one; a plain call would recurse.
    static const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, result);
}
