#pragma once

// A host's lookup that hangs as one does with a name server that never answers, where the test says: the
// test program's own getaddrinfo() keeps a lookup of a name ending in ".hang.test" waiting until the test
// lets it go (or for 30 s), and passes every other name on to the system's. It writes "lookup hangs" to
// standard error as such a lookup begins and "lookup ended" as it ends, for a test that watches another
// process. Linked as an object library, so that its getaddrinfo() takes the C library's place.
namespace HangingLookup {

inline constexpr char kHost[] = "never.hang.test";

// Lookups of such a name that began, and that ended.
int begun();
int ended();
// Lets every waiting lookup go, failed; a lookup that begins later hangs again, so that a test can run more
// than once in one program.
void release();

} // namespace HangingLookup
