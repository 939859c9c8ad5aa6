// What QUIT and GOTO need from FOR: ending the innermost FOR of the line, or
// all of them.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/partition.h"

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

// Copies the slots of the line's running FORs aside.  Up to four go as one
// word per array (the slots above the line's FORs are free, whatever they
// hold).
inline KeepForSlots::KeepForSlots(Machine& m) : m_(m), count_(m.forScope) {
  static_assert(Machine::kMaxFors >= 4);
  if (count_ <= 4) {
    std::memcpy(base_, m.forBase, 4 * sizeof base_[0]);
    std::memcpy(saved_, m.forSaved, 4 * sizeof saved_[0]);
    return;
  }
  std::memcpy(base_, m.forBase, count_ * sizeof base_[0]);
  std::memcpy(saved_, m.forSaved, count_ * sizeof saved_[0]);
}

// Puts them back when the nested level has ended.
inline KeepForSlots::~KeepForSlots() {
  if (count_ <= 4) {
    std::memcpy(m_.forBase, base_, 4 * sizeof base_[0]);
    std::memcpy(m_.forSaved, saved_, 4 * sizeof saved_[0]);
    return;
  }
  std::memcpy(m_.forBase, base_, count_ * sizeof base_[0]);
  std::memcpy(m_.forSaved, saved_, count_ * sizeof saved_[0]);
}

}  // namespace tessera
