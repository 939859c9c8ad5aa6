// The pool checker: one walk over the blocks of the main pool, one over the
// sub-pool of every symbol chunk, then every list and the symbol index held
// against what the walks found.
#include "support/pool_check.h"

#include <map>
#include <set>
#include <sstream>

#include "base/partition.h"
#include "variables/pool.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"

namespace tessera::testing {

namespace {

constexpr int kMaxFaults = 40;

class Checker {
 public:
  explicit Checker(const Machine& m) : m_(m) {}

  std::string run() {
    walkMain();
    for (uint32_t chunk : chunks_) walkChunk(chunk);
    checkFreeList("main free list", m_.freeHead, m_.freeRover, freeMain_);
    checkFreeList("symbol free list", m_.symFreeHead, m_.symRover, freeSub_);
    checkObjectList();
    checkRoutineList();
    checkCacheList();
    checkHomeRoutine();
    checkIndex();
    return out_.str();
  }

 private:
  const Machine& m_;
  std::ostringstream out_;
  int faults_ = 0;
  std::map<uint32_t, uint8_t> objects_;   // main-pool used block -> kind
  std::set<uint32_t> freeMain_;           // free blocks of the main pool
  std::set<uint32_t> chunks_;             // used blocks of kind 'S'
  std::map<uint32_t, uint16_t> usedSub_;  // used sub-pool block -> size
  std::set<uint32_t> freeSub_;            // free sub-pool blocks

  uint8_t byte(uint32_t at) const { return m_.mem[at & 0xFFFF]; }
  uint16_t word(uint32_t at) const { return m_.word(static_cast<uint16_t>(at)); }

  // Records a fault; returns false so that callers can stop a walk.
  bool fault(const std::string& what, uint32_t at) {
    if (faults_++ < kMaxFaults) out_ << what << " at " << at << "\n";
    return false;
  }

  // Checks one block of a walk over [from, end): its tags and sizes.  Sets
  // `size` and `isFree`; false when the walk cannot go on.
  bool checkBlock(uint32_t b, uint32_t end, bool pristineOk, uint16_t& size, bool& isFree) {
    uint8_t tag = byte(b);
    if (tag != '+' && tag != '-') return fault("block with a bad tag", b);
    size = word(b + 1);
    if (size < kMinBlock || b + size > end) return fault("block with a bad size " + std::to_string(size), b);
    isFree = tag == '-';
    if (!isFree) {
      if (byte(b + size - 1) != '+') fault("used block without its end tag", b);
      return true;
    }
    // The one free block of a pool never split has no trailing fields yet.
    if (pristineOk && b + size == end) return true;
    if (byte(b + size - 1) != '-') fault("free block without its end tag", b);
    if (word(b + size - 3) != size) fault("free block whose end size differs", b);
    return true;
  }

  // The list heads and every block from the first one to the top sentinel.
  void walkMain() {
    for (uint16_t head : {m_.freeHead, m_.symFreeHead}) {
      if (byte(head) != '+' || word(head + 1) != 0 || byte(head + 9) != '+') fault("damaged free-list head", head);
    }
    uint32_t first = m_.symFreeHead + 10u;
    uint32_t end = m_.top - 1u;
    if (byte(end) != '+') fault("top sentinel missing", end);
    bool lastFree = false;
    for (uint32_t b = first; b < end;) {
      uint16_t size;
      bool isFree;
      if (!checkBlock(b, end, b == first, size, isFree)) return;
      if (isFree && lastFree) fault("free block next to a free block", b);
      if (isFree) {
        freeMain_.insert(b);
      } else {
        checkObject(b, size);
      }
      lastFree = isFree;
      b += size;
    }
  }

  // A used block of the main pool is an object of kind G, R or S.
  void checkObject(uint32_t b, uint16_t size) {
    uint8_t kind = byte(b + 7);
    objects_[b] = kind;
    uint32_t data = b + kObjectData;
    if (kind == 'S') {
      if (size < kChunkData + kObjectOverhead || size >= kChunkData + kObjectOverhead + kMainSplit)
        fault("symbol chunk of size " + std::to_string(size), b);
      else
        chunks_.insert(b);
    } else if (kind == 'R') {
      uint16_t text = word(data + 9);
      if (size < text + 16u + kObjectOverhead) return (void)fault("cached routine larger than its block", b);
      checkLines(data + 15, text, "cached routine");
      if (byte(data) < 1 || byte(data) > 8) fault("cached routine with a bad name length", b);
    } else if (kind == 'G') {
      if (size < 776u + kObjectOverhead) fault("block buffer too small", b);
    } else {
      fault("object of unknown kind " + std::to_string(kind), b);
    }
  }

  // Line records of a routine text of `size` bytes: length, text, CR; then
  // the end mark as the text's last byte.
  void checkLines(uint32_t text, uint16_t size, const char* what) {
    if (size < 1) return (void)fault(std::string(what) + " with size 0", text);
    uint32_t endMark = text + size - 1;
    uint32_t p = text;
    while (p < endMark) {
      uint8_t len = byte(p);
      if (len == 0) return (void)fault(std::string(what) + ": end mark before its end", p);
      if (p + len + 1 > endMark || byte(p + 1 + len) != 13)
        return (void)fault(std::string(what) + ": line record without its CR", p);
      p += len + 2u;
    }
    if (p != endMark || byte(endMark) != 0) fault(std::string(what) + ": no end mark at its end", p);
  }

  // The sub-pool of a chunk: a '+' guard, 1024 bytes of blocks, a '+' above.
  void walkChunk(uint32_t block) {
    uint32_t data = block + kObjectData;
    uint32_t end = data + 1 + kSubPool;
    if (byte(data) != '+') fault("symbol chunk without its guard", block);
    if (byte(end) != '+') fault("symbol chunk whose sub-pool is not closed by '+'", block);
    bool lastFree = false;
    int blocks = 0;
    for (uint32_t b = data + 1; b < end; ++blocks) {
      uint16_t size;
      bool isFree;
      if (!checkBlock(b, end, false, size, isFree)) return;
      if (isFree && lastFree) fault("free entry block next to a free one", b);
      if (isFree && size == kSubPool) fault("wholly free symbol chunk kept", block);
      if (isFree)
        freeSub_.insert(b);
      else
        usedSub_[b] = size;
      lastFree = isFree;
      b += size;
    }
  }

  // A circular, doubly linked free list holding exactly the free blocks met;
  // its rover is the head or one of them.
  void checkFreeList(const char* what, uint16_t head, uint16_t rover, const std::set<uint32_t>& blocks) {
    std::set<uint32_t> seen;
    uint16_t prev = head;
    for (uint16_t b = word(head + 3u); b != head; prev = b, b = word(b + 3u)) {
      if (!blocks.count(b)) return (void)fault(std::string(what) + " links a block that is not free", b);
      if (!seen.insert(b).second) return (void)fault(std::string(what) + " runs in a loop", b);
      if (word(b + 5u) != prev) fault(std::string(what) + ": broken back link", b);
    }
    if (word(head + 5u) != prev) fault(std::string(what) + ": head's back link is not the last block", head);
    if (seen.size() != blocks.size())
      fault(std::string(what) + " holds " + std::to_string(seen.size()) + " of " + std::to_string(blocks.size()) +
                " free blocks",
            head);
    if (rover != head && !seen.count(rover)) fault(std::string(what) + ": rover off the list", rover);
  }

  // The object list holds every used block of the main pool once.
  void checkObjectList() {
    std::set<uint32_t> seen;
    uint16_t head = m_.objectHead;
    uint16_t prev = head;
    for (uint16_t link = word(head); link != head; prev = link, link = word(link)) {
      uint32_t b = static_cast<uint16_t>(link - 3);
      if (!objects_.count(b)) return (void)fault("object list links a block that is no object", link);
      if (!seen.insert(b).second) return (void)fault("object list runs in a loop", link);
      if (word(link + 2u) != prev) fault("object list: broken back link", link);
    }
    if (word(head + 2u) != prev) fault("object list: head's back link is not the last object", head);
    if (seen.size() != objects_.size())
      fault("object list holds " + std::to_string(seen.size()) + " of " + std::to_string(objects_.size()) + " objects",
            head);
  }

  // Data offsets of the objects of one kind.
  std::set<uint32_t> dataOfKind(uint8_t kind) const {
    std::set<uint32_t> out;
    for (auto [b, k] : objects_)
      if (k == kind) out.insert(b + kObjectData);
    return out;
  }

  // A circular list of objects of one kind through links at next/prev.
  void checkKindList(const char* what, uint16_t head, uint16_t next, uint16_t prev, uint8_t kind) {
    std::set<uint32_t> want = dataOfKind(kind);
    std::set<uint32_t> seen;
    uint16_t before = head;
    for (uint16_t d = word(head + next); d != head; before = d, d = word(d + next)) {
      if (!want.count(d)) return (void)fault(std::string(what) + " links something that is not its object", d);
      if (!seen.insert(d).second) return (void)fault(std::string(what) + " runs in a loop", d);
      if (word(d + prev) != before) fault(std::string(what) + ": broken back link", d);
    }
    if (word(head + prev) != before) fault(std::string(what) + ": head's back link is not the last one", head);
    if (seen.size() != want.size())
      fault(std::string(what) + " holds " + std::to_string(seen.size()) + " of " + std::to_string(want.size()), head);
  }

  void checkRoutineList() {
    checkKindList("routine list", m_.rt.home, 11, 13, 'R');
    std::set<uint32_t> routines = dataOfKind('R');
    if (m_.rt.current != m_.rt.home && !routines.count(m_.rt.current))
      fault("current routine is neither the routine area's nor cached", m_.rt.current);
    if (m_.rt.pinned != 0 && !routines.count(m_.rt.pinned)) fault("pinned routine is not cached", m_.rt.pinned);
  }

  void checkCacheList() { checkKindList("block-cache list", m_.cacheHead, 4, 6, 'G'); }

  // The routine area's text stays below the symbol index.
  void checkHomeRoutine() {
    uint16_t size = word(m_.rt.home + 9u);
    checkLines(m_.routineBuf, size, "routine area");
    if (static_cast<uint32_t>(m_.routineBuf) + size - 1 >= m_.sym.indexStart)
      fault("routine area's text reaches the symbol index", m_.routineBuf);
  }

  // Every entry of a chunk listed once in the index, each well formed, the
  // keys in strictly ascending order.
  void checkIndex() {
    uint32_t start = m_.sym.indexStart;
    uint32_t end = m_.routineEndTag;
    if (start > end || (end - start) != 2u * m_.sym.count)
      return (void)fault("symbol index bounds disagree with its count " + std::to_string(m_.sym.count), start);
    std::set<uint32_t> listed;
    uint32_t prevKey = 0;
    for (uint32_t s = start; s < end; s += 2) {
      uint32_t block = static_cast<uint16_t>(word(s) - 1);
      auto it = usedSub_.find(block);
      if (it == usedSub_.end()) {
        fault("index slot points at no entry", s);
        continue;
      }
      if (!listed.insert(block).second) fault("entry listed twice in the index", s);
      uint32_t key = block + 3;
      if (!checkEntry(block, it->second)) continue;
      if (prevKey && compareKeys(m_.mem + prevKey + 1, byte(prevKey), m_.mem + key + 1, byte(key)) >= 0)
        fault("index out of order", s);
      prevKey = key;
    }
    if (listed.size() != usedSub_.size())
      fault("index lists " + std::to_string(listed.size()) + " of " + std::to_string(usedSub_.size()) + " entries",
            start);
  }

  // The key and value record of an entry fit its block.
  bool checkEntry(uint32_t block, uint16_t size) {
    uint32_t key = block + 3;
    uint32_t limit = block + size - 1;  // the end tag
    uint8_t count = byte(key);
    if (count & kMarkBit) fault("entry still marked", block);
    count &= static_cast<uint8_t>(~kMarkBit);
    uint8_t nameLen = byte(key + 1);
    if (nameLen < 1 || nameLen > 8) return fault("entry with a bad name length", block);
    uint32_t p = key + 2 + nameLen;
    for (int i = 0; i < count && p < limit; ++i) p += 1u + byte(p);
    if (p >= limit) return fault("entry key runs past its block", block);
    if (p - key > 253) fault("entry key longer than 253 bytes", block);
    uint8_t type = byte(p);
    uint32_t rec = 5;
    if (type < 1 || type > 5) return fault("entry with value type " + std::to_string(type), block);
    if (type != 4) rec = 2u + byte(p + 1);
    if (type == 1 && byte(p + 1) == 0) fault("numeric text record of length 0", block);
    if (type == 5 && (byte(p + 1) < 4 || byte(p + 1) > 17)) fault("decimal record of a bad length", block);
    if (p + rec > limit) return fault("entry value runs past its block", block);
    return true;
  }
};

}  // namespace

std::string checkPool(const Machine& m) { return Checker(m).run(); }

}  // namespace tessera::testing
