// Fuzz target: keys typed at the prompt, in a workspace with an empty
// global file, a routine file and a second drive.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <vector>

#include "globals/file_create.h"

namespace tessera::fuzz {

namespace {

// GLOBALS.DAT with few free blocks (so that a full file is reached), a
// routine R with two labels, and a text file on drive B.
void makeWorkspace(TestHost& host) {
  std::vector<uint8_t> img;
  globals::emptyGlobalFile(40, img);
  host.writeFile(kDriveC, "GLOBALS.DAT", std::string(img.begin(), img.end()));
  std::string r = "R\tW \"r\" Q\r\nA\tS X=$G(X)+1 Q\r\n\x1a";
  r.resize(128, '\x1a');
  host.writeFile(kDriveC, "R.MMP", r);
  host.writeFile(kDriveB, "D.TXT", "one\r\ntwo\r\n\x1a");
}

}  // namespace

std::string directLines(const uint8_t* data, size_t size) {
  if (size > 4096) return "";  // long inputs only slow the search down
  BoundedHost host;
  makeWorkspace(host);
  host.type(bytes(data, size));
  host.type("\n");
  auto m = newMachine();
  // One input in three runs in a small pool.
  runAtPrompt(*m, host, size % 3 == 0 ? 45000 : 8192);
  showScreen(host);
  return partitionFault(*m);
}

}  // namespace tessera::fuzz
