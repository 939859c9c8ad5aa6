// What READ takes from the current device: a line as a string, or one
// character.  A timeout of t seconds (timed) runs on the host clock on the
// console and the serial line; on file devices only its effect on $TEST
// remains.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Reads a string of at most `limit` (1..255) characters into out (room for
// 255); returns its length.  Error 51 when the device has no more input.
uint8_t readDeviceString(Machine& m, bool timed, int32_t seconds, uint8_t limit, uint8_t* out);

// Reads one character and returns its code, or -1 when the time ran out
// (or was 0 or less).  Error 51 when the device has no more input.
int32_t readDeviceChar(Machine& m, bool timed, int32_t seconds);

}  // namespace tessera
