// A checker of the whole storage pool, for tests: walks every block of the
// main pool and of every symbol chunk and verifies the boundary tags and
// sizes, both free lists (circular, doubly linked, holding exactly the free
// blocks met, rovers on them), the object list, the routine list and the
// block-cache list (each holding exactly the objects of its kind), the line
// records of every cached routine, and the symbol index (every entry listed
// once, well formed, in strictly ascending key order).
#pragma once

#include <string>

namespace tessera {
struct Machine;
}

namespace tessera::testing {

// Returns "" when every structure is sound, else one line per fault found
// (the first few dozen).
std::string checkPool(const Machine& m);

}  // namespace tessera::testing
