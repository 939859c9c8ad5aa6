// A machine with its storage pool laid out, for the tests of local
// variables: runs command lines and evaluates expressions without the line
// interpreter's main loop.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/char_class.h"
#include "base/errors.h"
#include "core/lookup.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/pool.h"

namespace vtest {

using tessera::Machine;

class VariablesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  void SetUp() override { layOut(8192); }

  // Lays the partition out afresh with a routine area of r bytes.
  void layOut(uint16_t r, uint16_t top = tessera::kPartitionTop) {
    m = std::make_unique<Machine>();
    m->top = top;
    m->routineSize = r;
    ASSERT_TRUE(tessera::poolInit(*m));
    m->vsp = tessera::kStackArea;
    m->msp = tessera::kStackEnd;
    m->context = tessera::kCtxDirect;
  }

  // Puts a line (CR-terminated) into the console line buffer and points the
  // text cursor at it.
  void place(const std::string& text) {
    std::memcpy(m->mem + tessera::kConsoleLine, text.data(), text.size());
    m->mem[tessera::kConsoleLine + text.size()] = '\r';
    m->tp = m->curLine = tessera::kConsoleLine;
    tessera::rescan(*m);
    m->status = 0;
    m->skip = 0;
  }

  // Runs the commands of a line; returns the error raised, or -1.
  int run(const std::string& line) {
    place(line);
    uint16_t base = m->vsp;
    try {
      for (;;) {
        while (m->cc == tessera::kClsSpace) tessera::advance(*m);
        if (m->cc == tessera::kClsEnd || m->cc == tessera::kClsSemicolon) break;
        m->skip &= static_cast<uint8_t>(~1);
        m->status = 0;
        tessera::Handler h = tessera::lookupCommand(*m);
        h(*m);
        if (m->status != 1) break;
      }
    } catch (const tessera::MError& e) {
      m->vsp = base;
      m->frameCount = 0;
      m->indKind = 0;
      m->context = tessera::kCtxDirect;
      return e.code;
    }
    EXPECT_EQ(m->vsp, base) << line << ": value stack not back where it was";
    return -1;
  }

  // Evaluates an expression; returns its text, or "error N".
  std::string eval(const std::string& expr) {
    place(expr);
    uint16_t base = m->vsp;
    try {
      tessera::evaluate(*m);
      tessera::toString(*m);
      uint16_t start = tessera::topStart(*m);
      std::string s(reinterpret_cast<const char*>(m->mem + start), tessera::topLen(*m));
      m->vsp = start;
      EXPECT_EQ(m->vsp, base) << expr << ": more than one value";
      EXPECT_EQ(m->cc, tessera::kClsEnd) << expr << ": text left over";
      return s;
    } catch (const tessera::MError& e) {
      m->vsp = base;
      m->frameCount = 0;
      m->indKind = 0;
      m->context = tessera::kCtxDirect;
      return "error " + std::to_string(e.code);
    }
  }

  // Number of objects of a kind on the object list.
  int objects(uint8_t kind) {
    int n = 0;
    for (uint16_t l = m->word(m->objectHead); l != m->objectHead; l = m->word(l)) n += m->mem[l + 4] == kind;
    return n;
  }
};

}  // namespace vtest
