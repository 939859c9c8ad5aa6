// The config block in the executable's initialised data, behind its marker,
// with the default values.  tessera-config patches these 361 bytes in place.
#include "base/config_block.h"

namespace tessera {

namespace {
constexpr ConfigImage makeDefault() {
  ConfigImage img{};
  for (int i = 0; i < kConfigMarkerLen; ++i) img.marker[i] = kConfigMarker[i];
  uint8_t* b = img.block;
  b[kCfgGlobalsDrive] = kCurrentDrive;
  b[kCfgRoutineDrive] = kCurrentDrive;
  b[kCfgClearLen] = 4;
  b[kCfgClearSeq + 0] = 0x1B;
  b[kCfgClearSeq + 1] = '[';
  b[kCfgClearSeq + 2] = '2';
  b[kCfgClearSeq + 3] = 'J';
  b[kCfgRoutineSize] = 8192 & 0xFF;
  b[kCfgRoutineSize + 1] = 8192 >> 8;
  b[kCfgErrorDrive] = kCurrentDrive;
  const char* errors = "ERRORS  DAT";
  const char* globals = "GLOBALS DAT";
  for (int i = 0; i < 11; ++i) {
    b[kCfgErrorsFcb + 1 + i] = static_cast<uint8_t>(errors[i]);
    b[kCfgGlobalsFcb + 1 + i] = static_cast<uint8_t>(globals[i]);
  }
  b[kCfgStartupFlag] = 1;
  const char* line = "B 0 S %MU=1 G ^TM";
  int n = 0;
  while (line[n]) {
    b[kCfgConsoleLine + n] = static_cast<uint8_t>(line[n]);
    ++n;
  }
  b[kCfgStartupLen] = static_cast<uint8_t>(n);
  b[kCfgConsoleLine + n] = 13;
  return img;
}
}  // namespace

// volatile and used: the compiler may not fold the defaults into the code, so
// a patched executable reads the patched bytes.
__attribute__((used)) volatile const ConfigImage kConfigImage = makeDefault();

}  // namespace tessera
