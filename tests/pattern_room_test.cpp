// A remembered pattern parse takes the room of its description on the
// stack but writes the bytes there only when the backtracking search will
// read them.  With every amount of room, and other bytes lying where the
// description goes, the answer must be the one a fresh parse and search
// give (with room to spare that is the cursor sets' answer, which finds a
// one-character literal of a class of its own by its class); and the
// answer is pushed with the checks of a string push.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "values/pattern.h"
#include "values/value_stack.h"

namespace {

using tessera::Machine;

constexpr uint16_t kText = 0x4000;

class RememberedRoom : public ::testing::Test {
 protected:
  std::unique_ptr<Machine> m = std::make_unique<Machine>();

  // Places the pattern, fills the stack area with `filler` and pushes the
  // subject, with `room` bytes between the stack area's start and the
  // machine stack.
  void place(const std::string& subject, const std::string& pattern, int room, uint8_t filler) {
    std::memcpy(m->mem + kText, pattern.data(), pattern.size());
    m->mem[kText + pattern.size()] = '\r';
    m->tp = kText;
    tessera::rescan(*m);
    std::memset(m->mem + tessera::kStackArea, filler, tessera::kStackSize);
    m->vsp = tessera::kStackArea;
    m->msp = static_cast<uint16_t>(tessera::kStackArea + room);
    m->skip = 0;
    tessera::pushString(*m, reinterpret_cast<const uint8_t*>(subject.data()),
                        static_cast<uint8_t>(subject.size()));
  }

  // The match operator: 1 or 0, or -N for error N.
  int match(const std::string& subject, const std::string& pattern, int room, uint8_t filler) {
    try {
      place(subject, pattern, room, filler);
      tessera::patternMatch(*m, false);
    } catch (const tessera::MError& e) {
      return -e.code;
    }
    EXPECT_EQ(m->vsp, tessera::kStackArea + 3);
    EXPECT_EQ(m->mem[tessera::kStackArea + 1], 1);
    EXPECT_EQ(m->mem[tessera::kStackArea + 2], tessera::kTypeString);
    return m->mem[tessera::kStackArea] - '0';
  }

  // A fresh parse and the backtracking search alone: 1 or 0, or -N.
  int fresh(const std::string& subject, const std::string& pattern, int room) {
    try {
      place(subject, pattern, room, 0);
      uint16_t bytes;
      int count = tessera::parsePattern(*m, &bytes);
      return tessera::matchByBacktracking(*m, tessera::kStackArea, static_cast<uint8_t>(subject.size()),
                                          static_cast<uint16_t>(m->vsp - bytes), count)
                 ? 1
                 : 0;
    } catch (const tessera::MError& e) {
      return -e.code;
    }
  }
};

TEST_F(RememberedRoom, EveryRoomGivesTheFreshAnswer) {
  const std::pair<std::string, std::string> cases[] = {
      {"jim@example.com", "1.E1\"@\"1.E1\".\"3L"},
      {"jim@examplecom", "1.E1\"@\"1.E1\".\"3L"},
      {"555-1234", "3N1\"-\"4N"},
      {"ab", "1\"ab\".E"},
      // Literals of one character, of a class of its own or shared.
      {"x-y-z", "1L1\"-\"1L1\"-\"1L"},
      {"x-y", ".E1\"-\"1\"y\""},
      {"a b", "1L1\" \"1L"},
      {"aXb", "1L1\"-\"1L"},
      {"bab", "1\"b\"1\"a\"1\"b\""},
      {"bcb", "1\"b\"1\"a\"1\"b\""},
      {"12.5", "1.N1\".\"1N"},
  };
  for (const auto& [subject, pattern] : cases) {
    ASSERT_EQ(match(subject, pattern, tessera::kStackSize, 0), fresh(subject, pattern, tessera::kStackSize));
    for (int room = 0; room <= 160; ++room) {
      int want = fresh(subject, pattern, room);
      for (uint8_t filler : {uint8_t{0}, uint8_t{1}, uint8_t{'z'}, uint8_t{0xFF}})
        ASSERT_EQ(match(subject, pattern, room, filler), want) << subject << "?" << pattern << " room " << room;
    }
  }
}

}  // namespace
