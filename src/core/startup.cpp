// Start-up: the config block, the partition layout, the banner, and the run
// of the top level until the interpreter ends.
#include "core/startup.h"

#include "base/config_block.h"
#include "base/errors.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "core/report.h"
#include "devices/console.h"
#include "devices/output.h"
#include "globals/globals.h"
#include "host/host.h"
#include "variables/pool.h"

namespace tessera {

namespace {

constexpr uint8_t kCurrentDriveNumber = 2;  // C: the working directory
constexpr char kBanner[] = "Tessera 0.1";

// The one-time clears of start-up.
void clearOnce(Machine& m) {
  m.tp = 0;
  m.routineModified = false;
  m.firstPrompt = false;
  m.breakDepth = 0;
  m.frameCount = 0;
  m.lineCopy = 0;
  m.level = 0;
  m.nakedLen = 0;
  m.gf = Machine::GlobalFile{};
  m.trapArmed = false;
  m.mem[kZErrorBuf] = 0;
}

// Writes back what must not be lost and leaves the console as it was.  A
// close whose writes fail keeps the unwritten blocks and is tried once
// more; when they still cannot be written the loss is shown ("ERR: 39",
// straight to the console, since an end may have been asked for) and the
// exit status is 1.
int orderlyEnd(Machine& m, int status) {
  bool written = false;
  for (int tries = 0; tries < 2 && !written; ++tries) {
    try {
      globalsClose(m);
      written = true;
    } catch (...) {
    }
  }
  outputFlush(m);
  if (written && !globalsChangesLost(m)) return status;
  for (const char* p = "\r\nERR: 39\r\n"; *p; ++p) m.host->consoleWrite(static_cast<uint8_t>(*p));
  m.host->consoleFlush();
  return 1;
}

}  // namespace

const uint8_t* builtinConfig() {
  static uint8_t copy[kConfigSize];
  for (int i = 0; i < kConfigSize; ++i) copy[i] = kConfigImage.block[i];
  return copy;
}

int runInterpreter(Machine& m, Host& host, const uint8_t* configBlock) {
  m.host = &host;
  m.top = static_cast<uint16_t>(kPartitionTop);
  uint8_t* cfg = m.mem + kConfigCopy;
  std::memcpy(cfg, configBlock, kConfigSize);
  for (int at : {kCfgGlobalsDrive, kCfgRoutineDrive, kCfgErrorDrive}) {
    if (cfg[at] == kCurrentDrive) cfg[at] = kCurrentDriveNumber;
  }
  m.globalsDrive = cfg[kCfgGlobalsDrive];
  m.routineDrive = cfg[kCfgRoutineDrive];
  m.errorDrive = cfg[kCfgErrorDrive];
  m.routineSize = static_cast<uint16_t>(cfg[kCfgRoutineSize] | (cfg[kCfgRoutineSize + 1] << 8));
  // Too little memory for the layout: leave at once, without a message.
  uint32_t need = static_cast<uint32_t>(kRoutineArea) + m.routineSize + 20 + 20 + kMinFreeBlock + 1;
  if (need > m.top) return 1;
  poolInit(m);
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  devicesInit(m);
  selectDevice(m, 0);
  m.startupFlag = cfg[kCfgStartupFlag];
  if (host.pollKey() == 3) m.startupFlag = 0;
  if (m.startupFlag != 1) {
    consoleCString(m, kBanner);
    consoleNewLine(m);
  }
  clearOnce(m);
  topLevelReset(m);
  for (;;) {
    try {
      runLevel(m, true);
      return 0;
    } catch (Exit& e) {
      return orderlyEnd(m, e.status);
    } catch (Abort&) {
      m.level = 0;
      abortToDirect(m);
    } catch (MError&) {
      // An error while an error was being reported: start again at the top.
      m.level = 0;
      abortToDirect(m);
    }
  }
}

}  // namespace tessera
