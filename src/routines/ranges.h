// The line arguments of ZPRINT, PRINT and ZREMOVE: "*" (the line at the edit
// pointer), a line reference r (that line), r1:r2 (r1 through r2) or r
// followed by ":" and a space or the line end (r through the end).
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

enum : uint8_t { kRangeEdit = 0, kRangeOne = 1, kRangePair = 2, kRangeToEnd = 3 };

// Parses one such argument, pushing its references unless in skip mode;
// returns its kind.
uint8_t parseRange(Machine& m);
// Pops the references of a range of that kind and gives the lines [a, b) of
// the current routine; error 34 when a reference is not found or r2 comes
// before r1.  For "*" at the end of the routine a == b.
void resolveRange(Machine& m, uint8_t kind, uint16_t* a, uint16_t* b);

}  // namespace tessera
