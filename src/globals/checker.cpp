// The global file checker: walks block 0, the directory chain and every
// tree once, each block claimed by exactly one owner, and reports every
// fault it meets without ever trusting a count, a size or a pointer.
#include "globals/checker.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "globals/block_format.h"
#include "globals/change_mark.h"

namespace tessera::globals {

FileBlockSource::FileBlockSource(const std::string& path) { fd_ = ::open(path.c_str(), O_RDONLY); }

FileBlockSource::~FileBlockSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileBlockSource::read(uint16_t b, uint8_t* out) {
  // A failed open leaves fd_ at -1, so reading block 0 fails too and the check ends with that one
  // fault.
  if (fd_ < 0 || b > kMaxBlock) return false;
  ssize_t got = ::pread(fd_, out, kBlockSize, static_cast<off_t>(b) * kBlockSize);
  // At least one byte of the sixth record must exist; a block that stops at the end of its fifth
  // record counts as unreadable.
  if (got <= 5 * kRecordSize) return false;
  if (got < kBlockSize) std::memset(out + got, 0, kBlockSize - static_cast<size_t>(got));
  return true;
}

namespace {

using Bytes = std::array<uint8_t, kBlockSize>;
using KeyText = std::vector<uint8_t>;  // empty: unbounded

// Once this many faults are held, further ones are dropped, but the walk goes on and the counts
// are still completed.
constexpr size_t kMaxFaults = 1000;

// Who has claimed a block. kFree means not reached so far in this check, whatever the map says
// about the block.
enum : uint8_t { kFree = 0, kUseMap, kUseDir, kUseTree };

// One block of a level as met in the tree walk, left to right.
struct LevelBlock {
  uint16_t block;
  uint16_t sibling;
  uint8_t flags;
  uint8_t kind;
};

class Checker {
 public:
  // One slot for each block number up to kMaxBlock. claim() indexes it without a range test, so
  // callers must pass no larger number.
  Checker(BlockSource& src, CheckReport& rep) : src_(src), rep_(rep), use_(kMaxBlock + 1, kFree) {}

  // The order matters: claim() consults the map bytes that loadMap() reads, and walkDirectory()
  // collects the roots. Directory blocks are claimed before the trees, so a tree pointer into the
  // directory is reported as a second use.
  void run() {
    if (!loadMap()) return;
    walkDirectory();
    for (auto& [stats, root] : roots_) checkTree(stats, root);
  }

 private:
  BlockSource& src_;
  CheckReport& rep_;
  std::vector<uint8_t> use_;
  Bytes b0_{}, b1_{};
  bool map1_ = false;
  // An index is kept because rep_.globals still grows while the directory is walked, which could
  // leave a pointer or reference to an element dangling.
  std::vector<std::pair<size_t, uint16_t>> roots_;  // index into rep_.globals, root
  // Per tree walk.
  std::vector<std::vector<LevelBlock>> levels_;
  int leafDepth_ = -1;
  std::string where_;

  // The message is cut to the buffer and prefixed with where_, which each phase sets before its
  // first fault.
  void fault(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (rep_.faults.size() >= kMaxFaults) return;
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    rep_.faults.push_back(where_ + buf);
  }

  // True when the map says block b is free.
  bool mapFree(uint16_t b) const {
    // The byte index runs on from block 0 into block 1: with 768-byte blocks, index 768 is byte 0
    // of b1_. Without a map block 1, blocks beyond block 0's map count as not free.
    uint32_t i = mapByteOf(b);
    if (i < kBlockSize) return (b0_[i] & mapMaskOf(b)) != 0;
    if (!map1_ || i >= 2 * kBlockSize) return false;
    return (b1_[i - kBlockSize] & mapMaskOf(b)) != 0;
  }

  // Records the one owner of block b; false when it already has one.
  bool claim(uint16_t b, uint8_t what) {
    // This test also ends every walk: a chain or tree that loops comes back to a claimed block and
    // goes no further. A block that is merely marked free is reported but still walked.
    if (use_[b] != kFree) {
      fault("block %u is reached a second time", b);
      return false;
    }
    use_[b] = what;
    if (mapFree(b)) fault("block %u is in use but marked free in the map", b);
    return true;
  }

  // Block 0, the optional map block 1, and the free count against the map.
  bool loadMap() {
    where_ = "header: ";
    if (!src_.read(0, b0_.data())) {
      fault("block 0 cannot be read");
      return false;
    }
    use_[0] = kUseMap;
    if (hasChangeMark(b0_.data()))
      fault("the file was not closed after its last changes (the interpreter was killed or its disk failed): "
            "blocks changed since may be missing or old; tessera-gdb repair keeps what can still be read");
    if (b0_[kMapStart] & 0x80) fault("block 0 is marked free in the map");
    if (readPointer(b0_.data() + kHdrFirstDir) == kBadPointer) fault("bad first-directory pointer");
    rep_.freeCount = get16(b0_.data() + kHdrFreeCount);
    uint32_t bits = countBits(b0_.data() + kMapStart, kBlockSize - kMapStart);
    // Block 1 is a map block only if block 0 says it is in use and its contents look like one.
    // Otherwise it stays unclaimed, since a directory or tree may own it.
    if ((b0_[kMapStart] & 0x40) == 0 && src_.read(1, b1_.data()) && looksLikeMapBlock1(b1_.data())) {
      map1_ = true;
      use_[1] = kUseMap;
      bits += countBits(b1_.data(), kBlockSize);
    }
    rep_.mapFree = bits;
    if (bits != rep_.freeCount)
      fault("free block count %u but the map has %u free blocks", rep_.freeCount, bits);
    return true;
  }

  // The directory chain: sound blocks, valid and distinct names.
  void walkDirectory() {
    where_ = "directory: ";
    std::set<std::string> names;
    int p = readPointer(b0_.data() + kHdrFirstDir);
    for (uint16_t b = p > 0 ? static_cast<uint16_t>(p) : kNone; b != kNone;) {
      if (!claim(b, kUseDir)) return;
      Bytes d;
      if (!src_.read(b, d.data())) {
        fault("directory block %u cannot be read", b);
        return;
      }
      rep_.dirBlocks++;
      // This must pass before the count, the entries and the next pointer are used; after a fault
      // the rest of the chain is given up, but the globals already listed are still checked.
      if (const char* f = dirBlockFault(d.data())) {
        fault("directory block %u: %s", b, f);
        return;
      }
      if (d[kDirCount] == 0) fault("directory block %u has no entries", b);
      for (uint8_t i = 0; i < d[kDirCount]; i++) addGlobal(b, d.data() + kDirEntries + i * kDirEntrySize, names);
      b = static_cast<uint16_t>(readPointer(d.data() + kDirNext));
    }
  }

  void addGlobal(uint16_t b, const uint8_t* e, std::set<std::string>& names) {
    std::string name(reinterpret_cast<const char*>(e + kDeName), e[kDeNameLen]);
    // A global with an invalid or repeated name is still listed and its tree still walked, so that
    // its blocks are claimed and counted.
    if (!validGlobalName(e + kDeName, e[kDeNameLen])) fault("block %u: invalid global name", b);
    if (!names.insert(name).second) fault("global ^%s has two directory entries", name.c_str());
    GlobalStats s;
    s.name = name;
    rep_.globals.push_back(s);
    int root = readPointer(e + kDeRoot);
    if (root > 0) roots_.push_back({rep_.globals.size() - 1, static_cast<uint16_t>(root)});
  }


  static KeyText keyOf(const uint8_t* k) { return KeyText(k, k + keyLength(k)); }

  // lo <= k < hi, an empty bound being open.
  static bool inRange(const uint8_t* k, const KeyText& lo, const KeyText& hi) {
    if (!lo.empty() && compareKeys(k, lo.data()) < 0) return false;
    if (!hi.empty() && compareKeys(k, hi.data()) >= 0) return false;
    return true;
  }

  void checkTree(size_t gi, uint16_t root) {
    GlobalStats& s = rep_.globals[gi];
    where_ = "^" + s.name + ": ";
    // walk() admits depths 0 to kMaxDepth, hence one more list than kMaxDepth.
    levels_.assign(kMaxDepth + 1, {});
    leafDepth_ = -1;
    walk(s, root, 0, kNone, KeyText(), KeyText());
    // The levels are compared only after the whole walk, when each block's right neighbour is
    // known. An empty level ends the loop, because deeper blocks are reached only through a
    // recorded parent.
    for (int d = 0; d <= kMaxDepth && !levels_[d].empty(); d++) {
      checkLevel(levels_[d], d);
      s.depth = d + 1;
    }
  }

  // Sibling chain and rightmost flags of one level, left to right.
  void checkLevel(const std::vector<LevelBlock>& level, int d) {
    for (size_t j = 0; j < level.size(); j++) {
      const LevelBlock& x = level[j];
      // The expected sibling is the next block met on this level, even under another parent. For
      // blocks 5, 9, 12, block 5 must point to 9, 9 to 12 and 12 to none; if 9 could not be read,
      // 5 is reported as well.
      uint16_t want = j + 1 < level.size() ? level[j + 1].block : kNone;
      if (x.sibling != want) fault("block %u: right sibling %u, expected %u", x.block, x.sibling, want);
      if ((x.flags & kFlagRightmost) && j + 1 < level.size())
        fault("block %u: rightmost flag on a block that is not last of level %d", x.block, d);
      if (x.flags & ~kFlagRightmost) fault("block %u: unknown flag bits", x.block);
      // Catches an index block on the level of the data blocks, which walk() does not compare.
      bool leaf = d == leafDepth_;
      if (leaf != (x.kind == kKindData)) fault("block %u: %s block on level %d", x.block, leaf ? "index" : "data", d);
    }
  }

  // Checks block b of a tree and its subtree; keys must lie in [lo, hi).
  void walk(GlobalStats& s, uint16_t b, int depth, uint16_t parent, const KeyText& lo, const KeyText& hi) {
    // Keeps levels_[depth] below within its bounds as well as limiting the recursion.
    if (depth > kMaxDepth) {
      fault("tree deeper than %d levels", kMaxDepth);
      return;
    }
    if (!claim(b, kUseTree)) return;
    Bytes blk;
    if (!src_.read(b, blk.data())) {
      fault("block %u cannot be read", b);
      return;
    }
    if (const char* f = treeBlockFault(blk.data())) {
      fault("block %u: %s", b, f);
      return;
    }
    s.blocks++;
    if (blk[kTNameLen] != s.name.size() || std::memcmp(blk.data() + kTName, s.name.data(), s.name.size()) != 0)
      fault("block %u: name bytes are not the global's name", b);
    if (tParent(blk.data()) != parent) fault("block %u: parent %u, expected %u", b, tParent(blk.data()), parent);
    // A block is recorded before its children are visited, and those go in entry order, so each
    // level list fills from left to right.
    levels_[depth].push_back({b, tSibling(blk.data()), blk[kTFlags], tKind(blk.data())});
    uint8_t n = tCount(blk.data());
    if (n == 0) fault("block %u has no entries", b);
    bool data = tKind(blk.data()) == kKindData;
    if (data) {
      // The first data block met, the leftmost, sets the level that all others must share.
      if (leafDepth_ < 0) leafDepth_ = depth;
      if (depth != leafDepth_) fault("block %u: data block on level %d, others on %d", b, depth, leafDepth_);
      s.dataBlocks++;
      s.nodes += n;
    }
    std::vector<uint16_t> offs;
    // Entries vary in length, so their offsets are collected first; the later loops need the
    // neighbouring entry too. Each key starts 2 bytes into its entry.
    for (uint16_t i = 0, off = kTEntries; i < n; i++) {
      offs.push_back(off);
      off = static_cast<uint16_t>(off + entrySize(blk.data(), off));
    }
    for (uint16_t i = 0; i < n; i++) {
      const uint8_t* k = blk.data() + offs[i] + 2;
      if (!validStoredKey(k)) fault("block %u entry %u: badly encoded subscript", b, i);
      if (i > 0 && compareKeys(blk.data() + offs[i - 1] + 2, k) >= 0)
        fault("block %u entry %u: keys out of order", b, i);
      // The first key of an index block is exempt, because it bounds nothing: child 0 takes over
      // lo instead.
      if ((data || i > 0) && !inRange(k, lo, hi)) fault("block %u entry %u: key outside its parent's range", b, i);
    }
    if (data) return;
    for (uint16_t i = 0; i < n; i++) {
      // With keys k0, k1, k2 the children get [lo, k1), [k1, k2) and [k2, hi), so together they
      // cover exactly the parent's range.
      KeyText clo = i == 0 ? lo : keyOf(blk.data() + offs[i] + 2);
      KeyText chi = i + 1 < n ? keyOf(blk.data() + offs[i + 1] + 2) : hi;
      walk(s, entryChild(blk.data(), offs[i]), depth + 1, b, clo, chi);
    }
  }
};

}  // namespace

CheckReport checkGlobalFile(BlockSource& src) {
  CheckReport rep;
  Checker(src, rep).run();
  return rep;
}

}  // namespace tessera::globals
