// Fuzz target: the bytes of a routine file, loaded, listed, saved and run.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <vector>

#include "globals/file_create.h"

namespace tessera::fuzz {

namespace {

// What is done with routine R; running it comes last, since it may read
// the console or halt.
const char kKeys[] =
    "ZL R\n"
    "ZP\n"
    "W $T(+1),$T(+2),$T(A),$T(A+1),$ZN\n"
    "ZS S1\n"
    "ZL S1\n"
    "ZP\n"
    "ZM  ZI \" W 1\" ZM : ZI \"Z W 2\" ZR Z ZS S2\n"
    "ZL S2\n"
    "ZP A\n"
    "D ^R\n"
    "G ^S1\n";

}  // namespace

std::string routineFile(const uint8_t* data, size_t size) {
  if (size > 16384) return "";  // larger files only slow the search down

  BoundedHost host;
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(40, img);
  host.writeFile(kDriveC, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  host.writeFile(kDriveC, "R.MMP", bytes(data, size));
  host.type(kKeys);
  auto m = newMachine();
  // One input in three runs in a small pool.
  runAtPrompt(*m, host, size % 3 == 0 ? 45000 : 8192);
  showScreen(host);
  return partitionFault(*m);
}

}  // namespace tessera::fuzz
