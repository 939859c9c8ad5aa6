// libFuzzer entry: the bytes of GLOBALS.DAT.
#include <cstdio>
#include <cstdlib>

#include "fuzz_targets.h"

// Hands each input to globalFile and aborts on a reported fault, which libFuzzer records as a
// crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = tessera::fuzz::globalFile(data, size);
  if (!fault.empty()) {
    std::fprintf(stderr, "fault: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
