// Preconditions that a function relies on and its callers establish ("the
// caller has checked the room"): checked in the sanitizer build, where a
// broken one stops the program at its place; compiled out elsewhere, where
// they cost nothing.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifdef TESSERA_ASSERTS
#define TESSERA_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::tessera::assertFailed(#cond, __FILE__, __LINE__))
#else
#define TESSERA_ASSERT(cond) static_cast<void>(0)
#endif

namespace tessera {

// Reports a broken precondition and ends the program.
[[noreturn, gnu::cold]] inline void assertFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: precondition broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace tessera
