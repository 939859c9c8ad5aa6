// The special targets of SET: $PIECE, $X, $Y and $ZERROR.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// With the text pointer after "$" on the left side of SET: parses the
// target, "=" and the value, and (unless in skip mode) assigns it.
void setSpecialTarget(Machine& m);

// Replaces pieces n..last of `cur` (separated by `delim`) with `val` and
// writes the result to `out` (255 bytes); returns its length.  Error 11
// when the result would be longer than 255 characters.  n >= 1, last >= n.
uint8_t replacePieces(Machine& m, const uint8_t* cur, uint8_t curLen, const uint8_t* delim, uint8_t delimLen,
                      const uint8_t* val, uint8_t valLen, int32_t n, int32_t last, uint8_t* out);

}  // namespace tessera
