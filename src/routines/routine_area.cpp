// Routine headers, the routine list and the current routine.
#include "routines/routine_area.h"

#include <cstring>

#include "base/partition.h"
#include "variables/pool.h"

namespace tessera {

namespace {

// Keeps the routine headers in partition memory, linked in a ring through the routine area's
// header, and selects the current one. Names, links and the routine area's size change through
// functions that advance textGen, which makes remembered label, line and routine lookups stale.
// Making a cached routine current also pins it and touches its pool object.
inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Bound on a walk of the routine list: every header takes at least 16 bytes.
constexpr int kMaxRoutines = 4096;

}  // namespace

uint16_t routineSizeOf(const Machine& m, uint16_t header) { return m.word(off(header + kHdrSize)); }

bool nameIs(const Machine& m, uint16_t header, const uint8_t* name) {
  uint8_t len = m.mem[header];
  if (len > kNameMax || len != name[0]) return false;
  for (uint8_t i = 0; i < len; ++i)
    if (m.mem[off(header + 1 + i)] != name[1 + i]) return false;
  return true;
}

void setName(Machine& m, uint16_t header, const uint8_t* name) {
  ++m.rt.textGen;
  uint8_t len = name[0] > kNameMax ? kNameMax : name[0];
  m.mem[header] = len;
  for (uint8_t i = 0; i < len; ++i) m.mem[off(header + 1 + i)] = name[1 + i];
}

uint16_t findRoutine(const Machine& m, const uint8_t* name) {
  if (name[0] == 0) return 0;
  uint16_t h = m.rt.home;
  // The bound ends the walk even if the links never lead back to home.
  for (int n = 0; n < kMaxRoutines; ++n) {
    if (nameIs(m, h, name)) return h;
    h = m.word(off(h + kHdrNext));
    if (h == m.rt.home) break;
  }
  return 0;
}

uint16_t findRoutineRemembered(Machine& m, const uint8_t* name) {
  auto& rt = m.rt;
  uint8_t len = name[0];
  if (rt.foundGen == rt.textGen && rt.foundName[0] == len && len <= kNameMax) {
    // The counted names compared as words: the count and up to 8
    // characters, those past the count masked off (both arrays hold 9).
    static_assert(kNameMax <= 8 && sizeof rt.foundName >= 9);
    uint64_t a, b;
    std::memcpy(&a, rt.foundName + 1, 8);
    std::memcpy(&b, name + 1, 8);
    uint64_t mask = len >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * len)) - 1;
    if (((a ^ b) & mask) == 0) return rt.foundHeader;
  }
  uint16_t h = findRoutine(m, name);
  if (h != 0 && len <= kNameMax) {
    rt.foundGen = rt.textGen;
    rt.foundHeader = h;
    std::memcpy(rt.foundName, name, 1u + len);
  }
  return h;
}

void forgetRoutineNotes(Machine& m) {
  auto& rt = m.rt;
  for (auto& s : rt.labels) s.gen = 0;
  for (auto& s : rt.calls) s.gen = 0;
  for (auto& b : rt.bodies) b.gen = 0;
  rt.foundGen = 0;
}

// The header goes in right after home. When home is alone, first is home itself, so both of home's
// links end up at the new header.
void listInsert(Machine& m, uint16_t header) {
  ++m.rt.textGen;
  uint16_t home = m.rt.home;
  uint16_t first = m.word(off(home + kHdrNext));
  m.setWord(off(header + kHdrNext), first);
  m.setWord(off(header + kHdrPrev), home);
  m.setWord(off(first + kHdrPrev), header);
  m.setWord(off(home + kHdrNext), header);
}

void listUnlink(Machine& m, uint16_t header) {
  ++m.rt.textGen;
  uint16_t next = m.word(off(header + kHdrNext));
  uint16_t prev = m.word(off(header + kHdrPrev));
  m.setWord(off(prev + kHdrNext), next);
  m.setWord(off(next + kHdrPrev), prev);
}

void setCurrent(Machine& m, uint16_t header) {
  m.rt.current = header;
  m.rt.textStart = textOf(header);
  // The size counts the end mark, hence the minus 1: an empty text at 1000 has size 1 and ends at
  // 1000.
  m.rt.textEnd = off(textOf(header) + routineSizeOf(m, header) - 1);
  if (header == m.rt.home) {
    m.rt.pinned = 0;
    return;
  }
  m.rt.pinned = header;
  poolTouchObject(m, header);
}

void pinCurrent(Machine& m) {
  uint16_t h = m.rt.current;
  if (h == m.rt.home) {
    m.rt.pinned = 0;
    return;
  }
  m.rt.pinned = h;
  poolTouchObject(m, h);
}

uint16_t homeEnd(const Machine& m) {
  uint16_t size = routineSizeOf(m, m.rt.home);
  // Size 0 gives the same end as size 1, the start of the buffer.
  return off(m.routineBuf + (size ? size - 1u : 0u));
}

void setHomeEnd(Machine& m, uint16_t endMark) {
  ++m.rt.textGen;
  m.rt.homeTextEnd = endMark;
  // Reverses homeEnd: an end mark 20 bytes past routineBuf is stored as size 21.
  m.setWord(off(m.rt.home + kHdrSize), off(endMark - m.routineBuf + 1));
  if (m.rt.current == m.rt.home) m.rt.textEnd = endMark;
}

void emptyHome(Machine& m) {
  m.mem[m.rt.home] = 0;
  m.mem[m.routineBuf] = 0;
  // Read before setHomeEnd overwrites the size, because the edit pointer is tested against the old
  // text.
  uint16_t oldEnd = homeEnd(m);
  setHomeEnd(m, m.routineBuf);
  if (m.rt.editPtr >= m.routineBuf && m.rt.editPtr <= oldEnd) m.rt.editPtr = m.routineBuf;
}

// The 32-bit argument lets a sum such as 65000 + 600 fail here instead of wrapping to a low
// offset.
bool fitsBelowIndex(const Machine& m, uint32_t endMark) { return endMark < m.sym.indexStart; }

}  // namespace tessera
