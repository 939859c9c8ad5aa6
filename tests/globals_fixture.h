// A machine with its pool laid out, a test host whose working directory
// holds GLOBALS.DAT, and helpers to look at the global file's blocks, both
// as the file holds them and as the cache of the machine sees them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/config_block.h"
#include "core/startup.h"
#include "globals/block_cache.h"
#include "globals/block_format.h"
#include "globals/checker.h"
#include "globals/file_create.h"
#include "globals/globals.h"
#include "host/test_host.h"
#include "variables_fixture.h"

namespace gtest_globals {

using tessera::Machine;
using Bytes = std::array<uint8_t, 768>;

// Blocks as the machine's cache sees them (the file opened when needed).
class CacheSource : public tessera::globals::BlockSource {
 public:
  explicit CacheSource(Machine& m) : m_(m) {}
  bool read(uint16_t b, uint8_t* out) override {
    try {
      tessera::globals::openGlobals(m_);
      uint16_t h = tessera::globals::getBlock(m_, b);
      std::memcpy(out, m_.mem + h, 768);
      return true;
    } catch (const tessera::MError&) {
      return false;
    }
  }

 private:
  Machine& m_;
};

// Blocks of a byte string holding a whole file.
class BytesSource : public tessera::globals::BlockSource {
 public:
  explicit BytesSource(const std::string& bytes) : bytes_(bytes) {}
  bool read(uint16_t b, uint8_t* out) override {
    size_t at = static_cast<size_t>(b) * 768;
    if (at + 640 >= bytes_.size()) return false;
    size_t n = std::min<size_t>(768, bytes_.size() - at);
    std::memset(out, 0, 768);
    std::memcpy(out, bytes_.data() + at, n);
    return true;
  }

 private:
  std::string bytes_;
};

class GlobalsTest : public vtest::VariablesTest {
 protected:
  std::unique_ptr<tessera::TestHost> host = std::make_unique<tessera::TestHost>();

  void SetUp() override {
    layOut(8192);
    attach();
  }

  // Connects the machine to the host and gives it the built-in config block.
  void attach() {
    m->host = host.get();
    std::memcpy(m->mem + tessera::kConfigCopy, tessera::builtinConfig(), tessera::kConfigSize);
    m->globalsDrive = 2;
  }

  // Writes an empty global file with n free blocks.
  void makeFile(uint16_t n) {
    std::vector<uint8_t> img;
    ASSERT_TRUE(tessera::globals::emptyGlobalFile(n, img));
    host->writeFile(2, "GLOBALS.DAT", std::string(img.begin(), img.end()));
    // A machine dropped without a close leaves its journal: it belongs to
    // the file just replaced.
    host->journalDelete(2, "GLOBALS.DAT");
  }

  std::string fileBytes() const { return host->readFile(2, "GLOBALS.DAT"); }

  // Block b of the file on disk (zeros past its end).
  Bytes diskBlock(uint16_t b) const {
    Bytes out{};
    std::string f = fileBytes();
    for (size_t i = 0; i < 768 && b * 768u + i < f.size(); i++) out[i] = static_cast<uint8_t>(f[b * 768u + i]);
    return out;
  }

  // Block b as the cache sees it.
  Bytes liveBlock(uint16_t b) {
    Bytes out{};
    CacheSource src(*m);
    EXPECT_TRUE(src.read(b, out.data())) << "block " << b;
    return out;
  }

  // Closes the global file; returns the error raised, or -1.
  int closeFile() {
    try {
      tessera::globalsClose(*m);
      return -1;
    } catch (const tessera::MError& e) {
      return e.code;
    }
  }

  // The checker's findings on the live state, one per line.
  std::string liveFaults() {
    CacheSource src(*m);
    std::string all;
    for (const std::string& f : tessera::globals::checkGlobalFile(src).faults) all += f + "\n";
    return all;
  }
  tessera::globals::CheckReport liveReport() {
    CacheSource src(*m);
    return tessera::globals::checkGlobalFile(src);
  }

  // The free block count from the machine, or -1 after an error.
  int freeCount() {
    try {
      return tessera::globalsFreeCount(*m);
    } catch (const tessera::MError&) {
      return -1;
    }
  }
};

}  // namespace gtest_globals
