// The partition: the one data area in which every run-time structure lives,
// and the interpreter state that points into it.
//
// Every pointer the interpreter keeps is a 16-bit offset into `mem`.  The
// partition proper is kPartitionTop (65,520) bytes; the array is 65,536 bytes
// long so that any 16-bit offset, however it was computed, still lands inside
// the array.  The 16 bytes above the top are a guard and never hold data.
//
// Fixed part (offsets in hex):
//   0000..007F  start-up machine stack (unused once the stack area exists)
//   0080..00FF  record buffer: one 128-byte record of ERRORS.DAT
//   0100..0268  copy of the 361-byte config block; its last 256 bytes
//               (0169..0268) are the console line buffer
//   0270..028F  $ZERROR: counted string, at most 30 characters
//   0290..040F  file device buffers: three 128-byte DOS records (devices 2..4)
//   0410..050F  serial line buffer: 255 characters and the closing LF
//   0510..0593  printer buffer (132 bytes, unused: the printer is output only)
//   05A0..061F  routine transfer buffer (128 bytes)
//   0620..069F  directory search transfer area (128 bytes)
//   06A0..06AF  routine name buffer (counted string, 8 characters)
//   06B0..07AF  naked indicator (last global reference, Part of variables)
//   07B0..07FF  scratch for short texts built by handlers
// Dynamic part, laid out at start-up:
//   0800        stack area, 2048 bytes: the value stack grows up from its low
//               end, the machine stack down from its high end
//   1000        permanent head block, 16 bytes (object list and block-cache
//               list heads)
//   1010        routine area, R + 20 bytes (R from the config block)
//   +R+20       storage-pool free-list head, 10 bytes
//   +10         symbol free-list head, 10 bytes
//   +10         free block: everything up to the top sentinel
//   top-1       top sentinel '+'
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/config_block.h"
#include "devices/device_table.h"

namespace tessera {

// True in a build made for reference runs (TESSERA_REFERENCE): every machine
// starts in reference mode (core/remembered.h).
#ifdef TESSERA_REFERENCE
constexpr bool kReferenceBuild = true;
#else
constexpr bool kReferenceBuild = false;
#endif

namespace globals {
struct Pager;
// Frees a pager (globals/pager.cpp).
struct PagerFree {
  void operator()(Pager* p) const;
};
}  // namespace globals

class Host;
namespace engine {
struct DecodedCache;
DecodedCache* newDecodedCache();
void deleteDecodedCache(DecodedCache* c);
}  // namespace engine

constexpr uint32_t kPartitionTop = 65520;  // 4095 paragraphs of 16 bytes
constexpr uint32_t kPartitionArray = 65536;

constexpr uint16_t kRecordBuffer = 0x0080;
constexpr uint16_t kConfigCopy = 0x0100;
constexpr uint16_t kConsoleLine = kConfigCopy + kCfgConsoleLine;  // 0x0169
constexpr uint16_t kZErrorBuf = 0x0270;
constexpr uint16_t kFileDeviceBuf = 0x0290;  // + 128 * (device - 2)
constexpr uint16_t kSerialBuf = 0x0410;
constexpr uint16_t kPrinterBuf = 0x0510;
constexpr uint16_t kRoutineXfer = 0x05A0;
constexpr uint16_t kSearchXfer = 0x0620;
constexpr uint16_t kNameBuf = 0x06A0;
constexpr uint16_t kNakedBuf = 0x06B0;
constexpr uint16_t kScratch = 0x07B0;

constexpr uint16_t kStackArea = 0x0800;
constexpr uint16_t kStackSize = 2048;
constexpr uint16_t kStackEnd = kStackArea + kStackSize;  // machine stack start
constexpr uint16_t kHeadBlock = kStackEnd;               // 16 bytes
constexpr uint16_t kRoutineArea = kHeadBlock + 16;       // R + 20 bytes
constexpr uint16_t kMinFreeBlock = 1570;

// Execution context.
enum : uint8_t { kCtxRoutine = 0, kCtxDirect = 1, kCtxXecute = 2, kCtxIndirect = 3 };

// $TEST values.
enum : uint8_t { kTestFalse = 0, kTestTrue = 1, kTestUndefined = 2 };

struct Machine {
  uint8_t mem[kPartitionArray];

  Host* host = nullptr;

  // Layout computed at start-up.
  uint16_t top = 0;               // bytes available to the partition
  uint16_t routineSize = 8192;    // R
  uint16_t routineBuf = 0;        // first byte of the routine buffer
  uint16_t routineEndTag = 0;     // the routine area's end tag (index fixed end)
  uint16_t freeHead = 0;          // storage-pool free-list head
  uint16_t symFreeHead = 0;       // symbol free-list head
  uint16_t freeRover = 0;         // storage-pool allocation rover
  uint16_t symRover = 0;          // symbol free-list rover
  uint16_t objectHead = 0;        // object list head (offset 3 of the head block)
  uint16_t cacheHead = 0;         // block-cache list head (offset 8 of the head block)

  // Text cursor.
  uint16_t tp = 0;                // text pointer
  uint8_t cc = 0;                 // char class of mem[tp]

  // Value stack and machine stack.
  uint16_t vsp = kStackArea;      // first free byte of the value stack
  uint16_t msp = kStackEnd;       // lower end of the machine stack
  uint16_t cmdMark = kStackArea;  // value stack top at the start of the command

  // Line interpreter.
  uint16_t curLine = 0;           // start of the line being executed
  uint8_t context = kCtxDirect;
  uint8_t status = 0;             // command status
  uint8_t skip = 0;               // skip mode bits
  uint8_t forScope = 0;           // running FOR bodies of the current line
  uint8_t indKind = 0;            // 0 none, 1 name, 2 argument indirection
  uint16_t doDepth = 0;
  uint16_t xDepth = 0;
  uint8_t startupFlag = 1;
  bool firstPrompt = false;
  bool linePositioned = false;
  uint8_t curLabel[9] = {0};      // counted string, at most 8 characters
  int32_t lineOffset = 0;

  // Shared result bytes.
  uint8_t match = 0;
  uint8_t argForm = 0;

  // Flags.
  uint8_t test = kTestUndefined;  // $TEST
  bool breakEnable = true;
  uint8_t breakRequest = 0;
  uint16_t breakDepth = 0;
  bool trapArmed = false;
  bool savedPosFlag = false;      // an error reports savedPos, not tp
  uint16_t savedPos = 0;
  bool undefinedReadsEmpty = false;
  bool passName = false;          // skip mode: the next name is given indirectly
  uint8_t setTarget = 0;          // SET-target lookup mode and flags
  bool lockInProgress = false;
  bool routineModified = false;

  // Devices.
  uint8_t io = 0;                 // $IO: the current device
  uint8_t selected = 0;           // the selected device-table entry
  Device dev[6];
  uint8_t echoMask = 0xFF;        // console echo setting
  bool printerEcho = false;
  bool pause = false;
  uint8_t readLimit = 255;
  bool timedRead = false;
  int64_t timedDeadlineMs = 0;    // timed reads end at this monotonic time
  uint8_t fileName[256] = {0};    // OPEN's file name buffer: counted string, shared by devices 2..4

  // $RANDOM seed: 28-digit packed decimal counter.
  uint8_t seed[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // initially 1

  // Drives (0 = A).
  uint8_t globalsDrive = 2;
  uint8_t routineDrive = 2;
  uint8_t errorDrive = 2;

  // Subsystem state that does not live in the partition bytes.
  struct Symbols {
    uint16_t count = 0;           // nodes in the symbol index
    uint16_t indexStart = 0;      // low end of the symbol index
    uint8_t emptySubscripts = 0;  // nonzero while a $ORDER/$ZORDER argument is parsed
    static constexpr int kHints = 64;
    uint16_t hint[kHints] = {0};  // last slot found per hashed name (a guess, checked before use)
    // Bumped by every node added or deleted and every entry given a new
    // block: while it stays, each slot holds the same entry at the same place.
    uint32_t shape = 0;
    // Bumped whenever an entry may leave its place (freed, moved to a
    // larger block, all killed, the partition laid out): an entry location
    // kept while it stays the same still holds the same node.  (Adding a
    // node moves slots, which `shape` counts, but no entry.)
    uint64_t gen = 1;
  } sym;
  struct GlobalFile {
    bool open = false;
    int handle = -1;
    char fileField[11] = {0};     // the name field of the file opened
    uint8_t firstDir[3] = {0xFF, 0xFF, 0xFF};
    uint16_t freeCount = 0;
    // The pager under the block transfers (globals/pager.h): the journal,
    // the read cache; made at the first open.
    std::unique_ptr<globals::Pager, globals::PagerFree> pager;
    bool unsaved = false;         // changes since the last checkpoint
    uint8_t refuse = 0;           // stores refused: 1 a write failed, 2 the file is read only
    bool lost = false;            // changes were given up: the run ends with error 39
    int64_t checkpointMs = 0;     // host clock at the last checkpoint
    uint8_t sinceTick = 0;        // commands since the clock was last asked
    // Where each cached block's buffer is (globals/block_cache.cpp): an open
    // hash of block number + 1 (0 = empty slot) to buffer offset.
    static constexpr int kCacheSlots = 128;
    uint16_t cacheBlock[kCacheSlots] = {0};
    uint16_t cacheBuffer[kCacheSlots] = {0};
    // The last look-up of a global and of a key in its tree, remembered so
    // that the next one can skip the directory walk and the descent
    // (globals/lookup_hint.h).  It holds while treeGen equals its gen;
    // treeGen is bumped by every change the look-up depends on.
    uint64_t treeGen = 1;
    // Bumped by every change to the links of the block-cache list or of the
    // object list, so that touchBuffers knows the lists still stand as it
    // left them (globals/block_cache.cpp): the buffers it last brought to
    // the front (touchedCount 0: none) at listChanges touchedAt.
    uint32_t listChanges = 0;
    const uint16_t* touchedBytes = nullptr;
    int touchedCount = 0;
    uint32_t touchedAt = 0;
    struct LookupHint {
      uint64_t gen = 0;             // treeGen when made; 0 none
      uint8_t nameLen = 0;
      uint8_t name[8] = {0};
      uint16_t root = 0;
      uint16_t dirBlock = 0;
      uint8_t dirIndex = 0;
      uint8_t dirSteps = 0;         // directory blocks walked to the entry (at most 4)
      uint8_t depth = 0;            // blocks of the search path, root first; 0 none
      uint16_t pathBlock[8] = {0};
      uint16_t bufs[12] = {0};      // buffers of the directory blocks walked, then of the path
      uint16_t leaf = 0xFFFF;       // the path's data block; 0xFFFF none
      uint16_t leafBuf = 0;         // its buffer
      uint16_t pos = 0;             // last position found in it: index,
      uint16_t posOff = 0;          // offset (0 unknown)
      uint16_t prevOff = 0;         // and offset of the entry before (0 unknown)
      bool hasLo = false, hasHi = false;
      uint8_t lo[128] = {0};        // keys k with lo <= k < hi take this path
      uint8_t hi[128] = {0};
    } hint;
  } gf;
  struct Routines {
    uint16_t current = 0;         // header of the current routine
    uint16_t home = 0;            // header of the routine area
    uint16_t textStart = 0;
    uint16_t textEnd = 0;         // the end mark of the current routine
    uint16_t homeTextEnd = 0;     // the end mark of the routine area's text
    uint16_t editPtr = 0;
    uint16_t pinned = 0;          // pool object of the running cached routine
    // Bumped by every change to any routine text or name or to the routine
    // list; a remembered label position holds only while it is unchanged.
    uint32_t textGen = 1;
    struct LabelSlot {
      uint32_t gen = 0;           // textGen when found (0: empty)
      uint16_t textStart = 0;     // the routine it was found in
      uint16_t textEnd = 0;
      uint16_t line = 0;
      uint8_t name[9] = {0};      // counted label name
    };
    static constexpr int kLabelSlots = 8;
    LabelSlot labels[kLabelSlots];  // recent label lookups (routines/labels.cpp)
    // A DO argument that is a plain entry reference (names only), with the
    // target it led to (routines/call_sites.cpp).
    struct CallSite {
      uint32_t gen = 0;           // textGen when found (0: empty)
      uint16_t site = 0;          // text pointer at the argument
      uint16_t from = 0;          // the routine the argument is in
      uint16_t mid = 0;           // text pointer after the label part
      uint16_t end = 0;           // text pointer after the argument
      uint16_t routine = 0;       // the target's routine
      uint16_t line = 0;          // the target line
      uint8_t labelBytes = 0;     // stack bytes of the label part (0: none)
      uint8_t refBytes = 0;       // stack bytes of the whole reference
      uint8_t label[9] = {0};     // the target's label (counted)
      uint16_t body = 0;          // the target line's first command (0: not known yet)
      uint8_t bodyLabelLen = 0;   // the length of the target line's own label
    };
    static constexpr int kCallSites = 16;
    CallSite calls[kCallSites];
    // Where the commands of a recently placed line start (routines/line_fetch.cpp).
    struct LineBody {
      uint32_t gen = 0;           // textGen when scanned (0: empty)
      uint16_t line = 0;
      uint16_t tp = 0;            // its first command
      uint8_t labelLen = 0;       // length of its label
    };
    static constexpr int kLineBodies = 8;
    LineBody bodies[kLineBodies];
    // The routine last found by name (routines/routine_area.cpp).
    uint32_t foundGen = 0;        // textGen when found (0: none)
    uint16_t foundHeader = 0;
    uint8_t foundName[9] = {0};
  } rt;
  uint8_t nakedLen = 0;           // length of the naked indicator, 0 = none

  // Nesting bookkeeping of the line interpreter (not part of the frames).
  uint16_t level = 0;             // nested line-interpreter levels (DO, XECUTE)
  uint8_t unwind = 0;             // 1: leave the current level's nested call
  uint16_t lineCopy = 0;          // start of the direct-mode line copy, 0 = none
  static constexpr int kMaxFrames = 256;
  uint16_t frameTop[kMaxFrames];  // top offsets of the open XECUTE and
  uint8_t frameKind[kMaxFrames];  // indirection frames, innermost last
  // Per open XECUTE frame: a GOTO in its text has moved that XECUTE level
  // into the routine, whose lines it now runs until a QUIT or their end.
  bool frameInRoutine[kMaxFrames];
  uint16_t frameCount = 0;
  static constexpr int kMaxFors = 64;
  uint16_t forBase[kMaxFors];     // start of each running FOR frame
  uint16_t forSaved[kMaxFors];    // its saved text pointer field, while the body runs
  static constexpr int kMaxBreaks = 128;
  uint16_t breakLevel[kMaxBreaks];  // the level that runs each break prompt
  uint16_t breakFrame[kMaxBreaks];  // top offset of each break frame

  // Reference mode: lines run on the text interpreter alone and every piece
  // of remembered state is forgotten before each command (core/remembered.h).
  bool reference = kReferenceBuild;
  // Tests: called at the start of every line run (a fetched line or an
  // XECUTE text), to compare two runs of the same input line by line.
  void (*lineHook)(Machine&, void*) = nullptr;
  void* lineHookData = nullptr;
  // The decoded engine's forms of text met again, made on first use
  // (engine/decoded.h); outside the partition, never seen by a program.
  engine::DecodedCache* decoded = nullptr;
  Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine() { engine::deleteDecodedCache(decoded); }

  // Value access helpers.
  uint8_t& at(uint16_t off) { return mem[off]; }
  uint16_t word(uint16_t off) const {
    return static_cast<uint16_t>(mem[off] | (mem[static_cast<uint16_t>(off + 1)] << 8));
  }
  void setWord(uint16_t off, uint16_t v) {
    mem[off] = static_cast<uint8_t>(v);
    mem[static_cast<uint16_t>(off + 1)] = static_cast<uint8_t>(v >> 8);
  }
  uint8_t* cfg() { return mem + kConfigCopy; }
};

}  // namespace tessera
