// The part of a Host that the global-file tools do without: no console, no
// printer, no serial line, a clock that stands still, no end request.  The
// tools' hosts derive from it and supply only their files.
#pragma once

#include "host/host.h"

namespace tessera {

class QuietHost : public Host {
 public:
  int pollKey() override { return kNoKey; }
  int waitKey(int64_t) override { return kKeyEof; }
  bool keyWaiting() override { return false; }
  void consoleWrite(uint8_t) override {}
  void consoleFlush() override {}
  bool interactive() const override { return false; }
  void printerWrite(uint8_t) override {}
  void serialWrite(uint8_t) override {}
  int serialRead() override { return kNoKey; }
  bool serialReady() override { return false; }
  int64_t monotonicMs() override { return 0; }
  LocalTime localTime() override { return {2000, 1, 1, 0, 0, 0}; }
  void sleepMs(int64_t) override {}
  bool endRequested() override { return false; }
};

}  // namespace tessera
