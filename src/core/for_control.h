// What QUIT and GOTO need from FOR: ending the innermost FOR of the line, or
// all of them.
#pragma once

#include <cstdint>

#include "core/partition.h"

namespace tessera {

// QUIT inside a FOR body: puts back the text pointer saved when the body
// started, drops the FOR frame and skips the rest of the line.
void quitInnermostFor(Machine& m);
// GOTO: ends every FOR of the current line.
void endAllFors(Machine& m);

// Keeps the bookkeeping of the running FORs of the current line (where each
// frame starts, where its body's saved text pointer lies) while a nested
// level runs: the FORs of a DO block, an XECUTE text or a break prompt use
// the same slots from the first one on, and a QUIT or GOTO in the body after
// the nested level has returned must find this line's own values again.
class KeepForSlots {
 public:
  explicit KeepForSlots(Machine& m);
  ~KeepForSlots();
  KeepForSlots(const KeepForSlots&) = delete;
  KeepForSlots& operator=(const KeepForSlots&) = delete;

 private:
  Machine& m_;
  uint8_t count_;
  uint16_t base_[Machine::kMaxFors];
  uint16_t saved_[Machine::kMaxFors];
};

}  // namespace tessera
