#pragma once

// A host's lookup that hangs as one does with a name server that never answers, where the test says: the
// test program's own getaddrinfo() keeps a lookup of a name ending in ".hang.test" waiting until the test
// lets it go (or for 60 s), and passes every other name on to the system's.
namespace HangingLookup {

inline constexpr char kHost[] = "never.hang.test";

// Lookups of such a name that began, and that ended.
int begun();
int ended();
// Lets every waiting lookup go, failed, and every later one fail at once.
void release();

} // namespace HangingLookup
