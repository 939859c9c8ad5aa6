// The routine cache: routines kept as pool objects of kind 'R', and the
// moves of routines between the cache and the routine area.
#include <cstring>

#include "base/errors.h"
#include "base/partition.h"
#include "globals/globals.h"
#include "routines/routine_area.h"
#include "routines/routine_io.h"
#include "variables/pool.h"

namespace tessera {

namespace {

inline uint16_t off(uint32_t v) { return static_cast<uint16_t>(v); }

// Moves a pointer that lies in [from, from + size) by the same distance as
// the text moving to `to`.
void follow(uint16_t& p, uint16_t from, uint16_t size, uint16_t to) {
  if (p >= from && static_cast<uint32_t>(p) < static_cast<uint32_t>(from) + size) p = off(p - from + to);
}

// Copies a counted name upper-cased (a..z only).
void upperName(const uint8_t* name, uint8_t* out) {
  out[0] = name[0] > kNameMax ? kNameMax : name[0];
  for (uint8_t i = 0; i < out[0]; ++i) {
    uint8_t c = name[1 + i];
    out[1 + i] = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
  }
}

}  // namespace

void cacheHomeRoutine(Machine& m) {
  if (m.routineModified) raise(m, kErrUnsaved);
  uint16_t home = m.rt.home;
  if (m.mem[home] == 0) return;
  uint16_t size = routineSizeOf(m, home);
  if (static_cast<uint32_t>(size) + kCacheExtra > 0xFFFF - kObjectOverhead) return;
  uint16_t data = poolAllocObject(m, off(size + kCacheExtra), 'R');
  if (data == 0) return;
  std::memcpy(m.mem + data, m.mem + home, kHdrNext);
  std::memmove(m.mem + textOf(data), m.mem + m.routineBuf, size);
  listInsert(m, data);
}

void moveIntoArea(Machine& m, uint16_t header, bool discardHome) {
  uint16_t home = m.rt.home;
  if (header == home) return;
  if (m.routineModified) raise(m, kErrUnsaved);
  // The routine to move must survive the allocation that caches the area's;
  // a running cached routine is made the most recently used, so that it is
  // the last candidate for eviction.
  uint16_t oldPin = m.rt.pinned;
  if (oldPin != 0 && oldPin != header) poolTouchObject(m, oldPin);
  m.rt.pinned = header;
  if (!discardHome) cacheHomeRoutine(m);
  uint16_t size = routineSizeOf(m, header);
  if (!fitsBelowIndex(m, static_cast<uint32_t>(m.routineBuf) + size - 1)) {
    emptyHome(m);
    m.rt.pinned = m.rt.current == home ? 0 : m.rt.current;
    raise(m, kErrRoutineFull);
  }
  uint16_t from = textOf(header);
  std::memcpy(m.mem + home, m.mem + header, kHdrNext);
  std::memmove(m.mem + m.routineBuf, m.mem + from, size);
  setHomeEnd(m, off(m.routineBuf + size - 1));
  follow(m.curLine, from, size, m.routineBuf);
  follow(m.tp, from, size, m.routineBuf);
  follow(m.rt.editPtr, from, size, m.routineBuf);
  poolFreeObject(m, header);
  setCurrent(m, home);
}

void dropSameFile(Machine& m, const uint8_t* name, uint16_t keep) {
  uint8_t want[9], have[9];
  upperName(name, want);
  uint16_t home = m.rt.home;
  uint16_t h = m.word(off(home + kHdrNext));
  while (h != home) {
    uint16_t next = m.word(off(h + kHdrNext));
    upperName(m.mem + h, have);
    if (h != keep && have[0] == want[0] && std::memcmp(have + 1, want + 1, want[0]) == 0) {
      poolFreeObject(m, h);
    }
    h = next;
  }
}

// The pool frees a cached routine: it leaves the routine list; when it was
// current, the routine area's routine becomes current.
void routineObjectEvicted(Machine& m, uint16_t data) {
  listUnlink(m, data);
  if (m.rt.current == data) setCurrent(m, m.rt.home);
}

void loadRoutine(Machine& m, const uint8_t* name, bool forEdit) {
  if (name[0] == 0) return;
  uint16_t h = findRoutineRemembered(m, name);
  if (h != 0) {
    if (!forEdit) {
      setCurrent(m, h);
    } else {
      // Loading the area's own routine again would pass its changes off as
      // saved: it must be saved or removed first.
      if (h == m.rt.home && m.routineModified) raise(m, kErrUnsaved);
      moveIntoArea(m, h, false);
      setCurrent(m, m.rt.home);
    }
  } else {
    cacheHomeRoutine(m);
    m.mem[m.rt.home] = 0;
    ++m.rt.textGen;
    readRoutineFile(m, name);
    setName(m, m.rt.home, name);
    setCurrent(m, m.rt.home);
  }
  m.curLabel[0] = 0;
  m.lineOffset = 0;
}

}  // namespace tessera

namespace tessera {

// The block cache finds no room for a buffer even after every eviction: the
// running cached routine moves into the routine area, which frees its pool
// object (the area's own routine, unmodified, is cached if there is room and
// otherwise dropped: its file still holds it).
bool routineReleaseForBuffer(Machine& m) {
  uint16_t h = m.rt.pinned;
  if (h == 0 || h == m.rt.home || h != m.rt.current || m.routineModified) return false;
  moveIntoArea(m, h, false);
  return true;
}

}  // namespace tessera
