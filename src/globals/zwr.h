// The ZWR extract format of tessera-gdb: two header lines, then one line
// per node in collation order (globals by name, nodes by key):
//   ^NAME=value  or  ^NAME(s1,s2,...)=value
// A subscript or value that is a canonic number is written bare; any other
// text in double quotes with inner quotes doubled, control characters as
// $C(n,...) joined to the quoted parts with "_" ("a"_$C(13,10)_"b").
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "base/partition.h"

namespace tessera::globals {

// Writes the header and every node of the open-able global file; returns
// the number of nodes.  Raises the errors of the global file.
uint32_t exportZwr(Machine& m, std::ostream& out, const std::string& title);

struct ImportResult {
  uint32_t nodes = 0;
  size_t badLine = 0;     // 0: every line stored
  std::string message;    // what was wrong with badLine
  int code = -1;          // the error number that storing it raised, if any
};

// Skips two header lines, then stores the node of each line; stops at the
// first line that cannot be read or stored.
ImportResult importZwr(Machine& m, std::istream& in);

// The text of a value or string subscript in ZWR notation (quoted, or bare
// when `bareNumbers` is set and it is a canonic number).
std::string zwrText(const uint8_t* s, size_t n, bool bareNumbers);
// A canonic number of any length: "0", or an optional "-", integer digits
// without a leading zero (none when a fraction follows), then optionally
// "." and digits not ending in "0".
bool isCanonicText(const uint8_t* s, size_t n);

}  // namespace tessera::globals
