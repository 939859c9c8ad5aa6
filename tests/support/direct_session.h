// Running the interpreter in a test on typed lines: the built-in config
// block with the start-up run off, so the session begins at the prompt.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "base/partition.h"
#include "core/startup.h"
#include "host/test_host.h"

namespace tessera::testing {

// Types `lines` and runs the interpreter until the input ends; its status.
inline int runTyped(Machine& m, TestHost& host, const std::string& lines) {
  static uint8_t cfg[kConfigSize];
  std::memcpy(cfg, builtinConfig(), kConfigSize);
  cfg[kCfgStartupFlag] = 0;
  host.type(lines);
  return runInterpreter(m, host, cfg);
}

// A test host that records the names of the files opened.
class RecordingHost : public TestHost {
 public:
  std::vector<std::string> opened;
  int fileOpen(int drive, const std::string& name) override {
    opened.push_back(name);
    return TestHost::fileOpen(drive, name);
  }
};

// The console output with its CRs left out.
inline std::string screenWithoutCr(const TestHost& host) {
  std::string s;
  for (char c : host.out)
    if (c != '\r') s += c;
  return s;
}

}  // namespace tessera::testing
