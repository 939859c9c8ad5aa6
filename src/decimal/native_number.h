// Numbers held as native integers, value / 10^frac, between the native
// operators and conversions and the value stack: reading a compact decimal
// or binary integer, and pushing the compact forms the packed path pushes.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Reads the number ending just below `end` when it is a binary integer, or a
// sound decimal number of at most 18 digits and 18 fraction digits: *value
// gets its signed value times 10^frac, *start its first byte.  False for any
// other value (the packed path then reads it).
bool readNativeNumber(const Machine& m, uint16_t end, int64_t* value, int* frac, uint16_t* start);

// Pushes mag / 10^frac (mag below 10^28, any scale before the result is
// finished) as the decimal path finishes a result: rounded half up to 9
// significant digits (error 2 when that needs a 29th digit), trailing zero
// fraction digits removed two at a time, error 2 for a scale above 255,
// zero without a sign.
void pushNativeResult(Machine& m, unsigned __int128 mag, int frac, bool negative);

// Pushes mag / 10^frac (mag below 10^19, frac 0..255) exactly, in compact
// form with type 5, with the stack check of every decimal push (error 1).
void pushExactDecimal(Machine& m, uint64_t mag, int frac, bool negative);

}  // namespace tessera
