// Salvage: reads block 0, the directory chain and every tree of a damaged
// global file without trusting any count, size or pointer, and gathers the
// nodes it can still read.  Every block is taken at most once.
#include "globals/repair_salvage.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#include "globals/block_format.h"
#include "globals/change_mark.h"
#include "globals/file_create.h"
#include "globals/file_image.h"

namespace tessera::globals {

// The vector sizes are not passed on, so both vectors must hold a whole encoded key. The nodes of
// a global are kept under this order, which is why takeNodes and newNodes call validStoredKey
// before they hand a key to the container.
bool KeyOrder::operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
  return compareKeys(a.data(), b.data()) < 0;
}

namespace {

using Bytes = std::array<uint8_t, kBlockSize>;

constexpr size_t kMaxLines = 500;  // report lines of each kind

// Text beyond 255 characters is cut off by vsnprintf. The caller keeps ownership of ap and must
// call va_end itself.
std::string format(const char* fmt, va_list ap) {
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  return buf;
}


// The readable entries of a tree block, up to the zero word or the first
// entry that cannot be parsed.
struct Entries {
  // The views hold offsets into the block, not copies, so they mean something only together with
  // the block they were read from.
  std::vector<EntryView> list;
  bool cut = false;  // stopped at an entry that cannot be parsed
};

// A zero size word, or no room for another one before the sibling pointer, is a normal end and
// leaves cut false. Entries before an unparsable one are still returned.
Entries readEntries(const uint8_t* blk) {
  Entries r;
  uint16_t off = kTEntries;
  for (int i = 0; i < 255; i++) {
    // The room is tested first, so that the size word is not read from the bytes of the sibling
    // pointer.
    if (off + 2 > kTSibling || get16(blk + off) == 0) return r;
    EntryView e;
    if (!parseEntry(blk, off, blk[kTKind], e)) {
      r.cut = true;
      return r;
    }
    r.list.push_back(e);
    off = static_cast<uint16_t>(off + e.size);
  }
  return r;
}

// Works through one image once: run() moves the result out, so a second call would not start
// afresh. The image, options and report are held by reference and must outlive the object.
class Salvager {
 public:
  Salvager(const std::vector<uint8_t>& image, const RepairOptions& o, RepairReport& r)
      : img_(image), opt_(o), rep_(r), taken_(kMaxBlock + 1, 0) {}

  Salvage run() {
    readHeader();
    // The whole chain is walked before any tree, so its blocks are already marked in taken_ when a
    // stray tree pointer leads to one of them.
    std::vector<std::pair<std::string, uint16_t>> roots = walkDirectory();
    // A name listed twice in the directory gets both trees merged into one global. The reference
    // from globalNamed stays valid here because walkTree adds no global.
    for (auto& [name, root] : roots) walkTree(globalNamed(name), root);
    scanUnreached();
    return std::move(out_);
  }

 private:
  const std::vector<uint8_t>& img_;
  const RepairOptions& opt_;
  RepairReport& rep_;
  // Indexed by block number. It ends loops in damaged pointers and tells scanUnreached what is
  // left over.
  std::vector<uint8_t> taken_;  // 1: block already read as part of the file's structure
  Bytes b0_{}, b1_{};
  bool have0_ = false, map1_ = false;
  bool marked_ = false;  // block 0 carries the change mark
  int lastBlock_ = -1;  // highest block the image holds
  Salvage out_;

  // Lines past kMaxLines are dropped without a sign, so the number of lines is not a count of the
  // losses.
  void lost(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    if (rep_.lost.size() < kMaxLines) rep_.lost.push_back(format(fmt, ap));
    va_end(ap);
  }
  void note(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    if (rep_.notes.size() < kMaxLines) rep_.notes.push_back(format(fmt, ap));
    va_end(ap);
  }

  bool read(uint16_t b, Bytes& out) const { return readImageBlock(img_, b, out.data()); }

  // A set bit means free. The byte index runs on from block 0 into block 1, so index kBlockSize is
  // byte 0 of block 1. Where the map cannot be read the answer is false, and the block is then
  // treated as in use.
  bool mapFree(uint16_t b) const {
    if (!have0_) return false;
    uint32_t i = mapByteOf(b);
    if (i < kBlockSize) return (b0_[i] & mapMaskOf(b)) != 0;
    return map1_ && i < 2u * kBlockSize && (b1_[i - kBlockSize] & mapMaskOf(b)) != 0;
  }

  // The map and the size the file was made with: its highest block, free
  // or present, less the second map block.
  void readHeader() {
    // A last block that is incomplete still counts when the image reaches past its fifth record.
    // An image too short even for block 0 leaves lastBlock_ at -1.
    for (int b = 0; b <= kMaxBlock; b++)
      if (static_cast<size_t>(b) * kBlockSize + 5 * kRecordSize < img_.size()) lastBlock_ = b;
    have0_ = read(0, b0_);
    if (!have0_) {
      lost("block 0 cannot be read: the directory and the map are lost");
    } else {
      taken_[0] = 1;
      marked_ = hasChangeMark(b0_.data());
      if (marked_)
        note("the file was not closed after its last changes: its map may be older than its blocks, so blocks "
             "it marks free may hold the newest nodes (--all-blocks keeps them)");
      // Block 1 is a map block only in some files, so three tests must agree before it is claimed.
      // Otherwise it stays open to the trees and the scan as an ordinary block.
      map1_ = (b0_[kMapStart] & 0x40) == 0 && read(1, b1_) && looksLikeMapBlock1(b1_.data());
      if (map1_) taken_[1] = 1;
    }
    // Blocks the image holds count whatever the map says; beyond them, only those marked free
    // raise the number.
    int highest = lastBlock_;
    for (int b = highest + 1; b <= kMaxBlock; b++)
      if (mapFree(static_cast<uint16_t>(b))) highest = b;
    // Block 0 is left out because numbering starts at 0: with highest 300 there are 300 other
    // blocks, or 299 when one of them is the second map block. With highest -1 the result is
    // raised to 0.
    int n = highest - (map1_ || highest > kBlock0MaxFree ? 1 : 0);
    if (n < 0) n = 0;
    out_.capacity = static_cast<uint16_t>(n > kMaxFreeBlocks ? kMaxFreeBlocks : n);
  }

  // The (name, root) of every readable directory entry, in chain order.
  std::vector<std::pair<std::string, uint16_t>> walkDirectory() {
    std::vector<std::pair<std::string, uint16_t>> roots;
    if (!have0_) return roots;
    int p = readPointer(b0_.data() + kHdrFirstDir);
    if (p == kBadPointer) lost("block 0: bad first-directory pointer: the directory is lost");
    for (uint16_t b = p > 0 ? static_cast<uint16_t>(p) : kNone; b != kNone;) {
      // Without this test a chain that points back into itself would never end.
      if (taken_[b]) {
        lost("directory chain: block %u is reached a second time; the chain ends there", b);
        break;
      }
      taken_[b] = 1;
      Bytes d;
      if (!read(b, d)) {
        lost("directory block %u cannot be read: the globals it lists are lost", b);
        break;
      }
      // A fault here is only noted, since each entry is checked on its own below.
      if (const char* f = dirBlockFault(d.data())) note("directory block %u: %s", b, f);
      // The stored count may be damaged, so kDirMaxEntries bounds it as well.
      for (int i = 0; i < d[kDirCount] && i < kDirMaxEntries; i++) {
        const uint8_t* e = d.data() + kDirEntries + i * kDirEntrySize;
        if (e[kDeNameLen] == 0) break;
        if (!validGlobalName(e + kDeName, e[kDeNameLen])) {
          lost("directory block %u entry %d: bad name: that global is lost", b, i);
          continue;
        }
        std::string name(reinterpret_cast<const char*>(e + kDeName), e[kDeNameLen]);
        int root = readPointer(e + kDeRoot);
        if (root == kBadPointer) {
          lost("^%s: bad root pointer: its tree is lost", name.c_str());
          // The name is still kept: walkTree then does nothing, and the global stays empty unless
          // scanUnreached adds nodes to it.
          root = kNone;
        }
        roots.emplace_back(name, static_cast<uint16_t>(root));
      }
      int next = readPointer(d.data() + kDirNext);
      if (next == kBadPointer) lost("directory block %u: bad next pointer: the chain ends there", b);
      b = next > 0 ? static_cast<uint16_t>(next) : kNone;
    }
    return roots;
  }

  // The reference points into a vector and is invalid once another new name is added.
  SalvagedGlobal& globalNamed(const std::string& name) {
    for (SalvagedGlobal& g : out_.globals)
      if (g.name == name) return g;
    out_.globals.push_back(SalvagedGlobal{name, {}});
    return out_.globals.back();
  }

  static bool ownBlock(const Bytes& blk, const std::string& name) {
    return (blk[kTKind] == kKindData || blk[kTKind] == kKindIndex) && blk[kTNameLen] == name.size() &&
           std::memcmp(blk.data() + kTName, name.data(), name.size()) == 0;
  }

  // Adds the nodes of a data block (the first value of a key wins);
  // returns how many were new.
  unsigned takeNodes(SalvagedGlobal& g, const Bytes& blk, const Entries& es, uint16_t b) {
    unsigned added = 0;
    for (size_t i = 0; i < es.list.size(); i++) {
      const EntryView& e = es.list[i];
      const uint8_t* k = blk.data() + e.off + 2;
      // This must come before the emplace, because the container compares keys by their encoding.
      if (!validStoredKey(k)) {
        lost("block %u of ^%s entry %zu: badly encoded subscript: that node is lost", b, g.name.c_str(), i);
        continue;
      }
      std::vector<uint8_t> key(k, k + e.keyLen), rec(k + e.keyLen, k + e.keyLen + e.tailLen);
      // emplace leaves an existing key untouched, so the order in which blocks are read decides
      // which value is kept.
      if (g.nodes.emplace(std::move(key), std::move(rec)).second) added++;
    }
    return added;
  }

  // Every block reachable from the root through child and sibling pointers.
  void walkTree(SalvagedGlobal& g, uint16_t root) {
    // A queue instead of recursion keeps damaged pointers from using up the stack.
    std::deque<uint16_t> todo;
    if (root != kNone) todo.push_back(root);
    while (!todo.empty()) {
      uint16_t b = todo.front();
      todo.pop_front();
      if (taken_[b]) continue;
      Bytes blk;
      if (!read(b, blk)) {
        // Marked although nothing was read, so that a second pointer to it does not report the
        // loss again.
        taken_[b] = 1;
        lost("block %u of ^%s cannot be read: the nodes below it are lost", b, g.name.c_str());
        continue;
      }
      // The block is deliberately not marked as taken: the tree of the global it does belong to,
      // or scanUnreached, can still claim it.
      if (!ownBlock(blk, g.name)) {
        lost("block %u, pointed to in ^%s, is not a tree block of ^%s", b, g.name.c_str(), g.name.c_str());
        continue;
      }
      taken_[b] = 1;
      Entries es = readEntries(blk.data());
      if (es.cut)
        lost("block %u of ^%s: entries from %zu on cannot be read: they are lost", b, g.name.c_str(), es.list.size());
      else if (const char* f = treeBlockFault(blk.data()))
        note("block %u of ^%s: %s (its entries were read)", b, g.name.c_str(), f);
      // The sibling is followed even when the entries were cut short, as it is stored apart from
      // them.
      int sib = readPointer(blk.data() + kTSibling);
      if (sib > 0) todo.push_back(static_cast<uint16_t>(sib));
      if (blk[kTKind] == kKindData) {
        takeNodes(g, blk, es, b);
        continue;
      }
      for (const EntryView& e : es.list) todo.push_back(entryChild(blk.data(), e.off));
    }
  }

  // Data blocks no tree reached: taken when the options say so, else
  // reported when they hold nodes found nowhere else.
  void scanUnreached() {
    unsigned freeBlocks = 0, freeNodes = 0;
    // Runs in rising block number, so when two unreached blocks are taken and share a key, the
    // lower block's value stays.
    for (int i = 1; i <= lastBlock_; i++) {
      uint16_t b = static_cast<uint16_t>(i);
      Bytes blk;
      if (taken_[b] || !read(b, blk) || blk[kTKind] != kKindData || !validGlobalName(blk.data() + kTName, blk[kTNameLen]))
        continue;
      Entries es = readEntries(blk.data());
      if (es.list.empty()) continue;
      std::string name(reinterpret_cast<const char*>(blk.data() + kTName), blk[kTNameLen]);
      bool isFree = mapFree(b);
      // Each option governs its own kind of block: freeBlocks alone does not take blocks marked in
      // use.
      if (isFree ? opt_.freeBlocks : opt_.orphans) {
        taken_[b] = 1;
        unsigned n = takeNodes(globalNamed(name), blk, es, b);
        if (n) note("block %u (marked %s), reached by no tree: %u nodes of ^%s taken from it", b,
                    isFree ? "free" : "in use", n, name.c_str());
        continue;
      }
      // Blocks that are not taken add nothing to out_, so a key held by two such blocks is counted
      // in both.
      unsigned fresh = newNodes(name, blk, es);
      if (fresh == 0) continue;
      if (isFree) {
        freeBlocks++;
        freeNodes += fresh;
      } else {
        lost("block %u, marked in use but reached by no tree, holds %u nodes of ^%s found nowhere else "
             "(--orphans keeps them)", b, fresh, name.c_str());
      }
    }
    // The same finding is a loss when the change mark is set, because the map may then be out of
    // date, and otherwise only a note.
    if (freeBlocks && marked_)
      lost("%u blocks marked free hold %u nodes found nowhere else (--all-blocks keeps them)", freeBlocks, freeNodes);
    else if (freeBlocks)
      note("%u blocks marked free hold %u nodes found nowhere else, probably killed ones (--all-blocks keeps them)",
           freeBlocks, freeNodes);
  }

  // Nodes of a block whose keys no tree of that global gave.
  unsigned newNodes(const std::string& name, const Bytes& blk, const Entries& es) const {
    // Searched by hand because globalNamed would add an empty global for an unknown name. When g
    // stays null, every validly encoded key counts as new.
    const SalvagedGlobal* g = nullptr;
    for (const SalvagedGlobal& x : out_.globals)
      if (x.name == name) g = &x;
    unsigned n = 0;
    for (const EntryView& e : es.list) {
      const uint8_t* k = blk.data() + e.off + 2;
      if (validStoredKey(k) && (!g || !g->nodes.count(std::vector<uint8_t>(k, k + e.keyLen)))) n++;
    }
    return n;
  }
};

}  // namespace

// Lines are appended to the report, which is not cleared here; repairGlobalFile resets it
// beforehand.
Salvage salvageGlobalFile(const std::vector<uint8_t>& image, const RepairOptions& options, RepairReport& report) {
  return Salvager(image, options, report).run();
}

}  // namespace tessera::globals
