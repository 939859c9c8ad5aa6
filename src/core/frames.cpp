// Pushing and popping the DO and XECUTE frames and their shared fields.
#include "core/frames.h"

#include <bit>
#include <cstring>

#include "base/bytes.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "routines/routine_area.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// The position and location every frame saves, read from the machine
// before anything is written (a byte written anywhere could otherwise force
// the fields to be read again).
struct Snapshot {
  uint16_t line, tp;
  uint64_t label, name;  // the characters, read eight bytes at a time
  uint8_t labelLen, nameLen;
  int32_t offset;
};

// The current position (relative to the routine text for a routine line),
// label, line offset and routine name (at most 8 characters).
Snapshot snapshot(const Machine& m) {
  Snapshot s;
  s.line = m.curLine;
  s.tp = m.tp;
  if (m.context == kCtxRoutine) {
    s.line = static_cast<uint16_t>(m.curLine - m.rt.textStart);
    s.tp = static_cast<uint16_t>(m.tp - m.curLine);
  }
  s.labelLen = m.curLabel[0] > 8 ? 8 : m.curLabel[0];
  std::memcpy(&s.label, m.curLabel + 1, 8);
  s.offset = m.lineOffset;
  const uint8_t* name = m.mem + m.rt.current;  // a header has room for 8
  s.nameLen = name[0] > 8 ? 8 : name[0];
  std::memcpy(&s.name, name + 1, 8);
  return s;
}

// A string value of at most 8 characters at p: the characters, the length,
// type 3.  All eight bytes are written; those past the characters are
// overwritten by what follows.
inline uint8_t* putString(uint8_t* p, uint64_t chars, uint8_t n) {
  std::memcpy(p, &chars, 8);
  p[n] = n;
  p[n + 1] = kTypeString;
  return p + n + 2;
}

// A 16-bit word at p, low byte first.
inline uint8_t* putWord(uint8_t* p, uint16_t w) {
  store16(p, w);
  return p + 2;
}

// The position, then the label, line offset and routine name.
uint8_t* putSnapshot(uint8_t* p, const Snapshot& s) {
  p = putWord(p, s.line);
  p = putWord(p, s.tp);
  p = putString(p, s.label, s.labelLen);
  writeBinary(p, s.offset);
  p[4] = kTypeBinary;
  p = putString(p + 5, s.name, s.nameLen);
  return p;
}

// Completes an image whose fields end before `p`.
inline void closeImage(FrameImage& f, uint8_t* p) { f.size = static_cast<uint8_t>(p - f.bytes); }

// Copies a frame image onto the stack top after one check that all of it
// fits: the byte-by-byte pushes would meet the machine stack (error 1)
// exactly when the whole frame does not fit.  Where the free part of the
// stack allows, the whole buffer is copied (a fixed-size copy costs less);
// what lands above the new top is free space.
void pushImage(Machine& m, const FrameImage& f) {
  if (static_cast<uint32_t>(m.vsp) + f.size > m.msp) raise(m, kErrStack);
  if (static_cast<uint32_t>(m.vsp) + sizeof f.bytes <= m.msp) {
    std::memcpy(m.mem + m.vsp, f.bytes, sizeof f.bytes);
  } else {
    std::memcpy(m.mem + m.vsp, f.bytes, f.size);
  }
  m.vsp = static_cast<uint16_t>(m.vsp + f.size);
}

}  // namespace

namespace {

// Makes a saved position current: in routine context it is turned back from
// offsets into the routine text (which may have moved) into addresses.
inline void setPosition(Machine& m, uint16_t line, uint16_t tp, uint8_t context) {
  if (context == kCtxRoutine) {
    line = static_cast<uint16_t>(line + m.rt.textStart);
    tp = static_cast<uint16_t>(tp + line);
  }
  m.curLine = line;
  m.tp = tp;
}

}  // namespace

void pushPosition(Machine& m) {
  Snapshot s = snapshot(m);
  FrameImage f;
  uint8_t* p = putWord(f.bytes, s.line);
  closeImage(f, putWord(p, s.tp));
  pushImage(m, f);
}

void restorePosition(Machine& m, uint16_t at, uint8_t context) {
  setPosition(m, m.word(at), m.word(static_cast<uint16_t>(at + 2)), context);
}

void pushLocation(Machine& m) {
  Snapshot s = snapshot(m);
  FrameImage f;
  uint8_t* p = putString(f.bytes, s.label, s.labelLen);
  writeBinary(p, s.offset);
  p[4] = kTypeBinary;
  closeImage(f, putString(p + 5, s.name, s.nameLen));
  pushImage(m, f);
}

namespace {

// The bytes of the first n characters of eight read as one word, n = 0..8.
constexpr uint64_t nameMask(int n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}
static_assert(kNameMax <= 8);
constexpr uint64_t kNameMask[9] = {nameMask(0), nameMask(1), nameMask(2), nameMask(3), nameMask(4),
                                   nameMask(5), nameMask(6), nameMask(7), nameMask(8)};

}  // namespace

bool reestablishCurrent(Machine& m, const uint8_t* chars, uint8_t len) {
  const uint8_t* have = m.mem + m.rt.current;
  if (len == 0 || have[0] != len || len > kNameMax) return false;
  // Both names are read eight bytes at a time (a header has room for eight
  // characters; the partition array has slack past its top).
  uint64_t a, b;
  std::memcpy(&a, have + 1, 8);
  std::memcpy(&b, chars, 8);
  if (((a ^ b) & kNameMask[len]) != 0) return false;
  pinCurrent(m);
  return true;
}

namespace {

// The 16-bit word at `at`, low byte first, read as one load where both
// bytes lie in the array.
inline uint16_t wordAt(const Machine& m, uint16_t at) {
  if (at == 0xFFFF) return m.word(at);
  return load16(m.mem + at);
}

// Makes the routine of a popped name current again when it is not the
// current one.
[[gnu::noinline]] void reestablishOther(Machine& m, const uint8_t* chars, uint8_t n) {
  uint8_t name[9];
  name[0] = n;
  std::memcpy(name + 1, chars, n);
  reestablishRoutine(m, name);
}

// popLocation, inlined into the frame pops.  The stack top is kept aside
// and stored where a routine is made current.
[[gnu::always_inline]] inline void popLocationFields(Machine& m) {
  // routine name: read in place when it names the current routine
  uint16_t sp = m.vsp;
  uint8_t len = m.mem[static_cast<uint16_t>(sp - 2)];
  sp = static_cast<uint16_t>(sp - 2 - len);
  m.vsp = sp;
  uint8_t n = len > 8 ? 8 : len;
  if (!reestablishCurrent(m, m.mem + sp, n)) {
    reestablishOther(m, m.mem + sp, n);
    sp = m.vsp;
  }
  sp = static_cast<uint16_t>(sp - 5);
  m.lineOffset = readBinary(m.mem + sp);
  len = m.mem[static_cast<uint16_t>(sp - 2)];
  sp = static_cast<uint16_t>(sp - 2 - len);
  // The label: eight bytes are copied (a frame holds at least eight from
  // its label's first character on); only the counted ones are the label.
  m.curLabel[0] = len > 8 ? 8 : len;
  std::memcpy(m.curLabel + 1, m.mem + sp, 8);
  m.vsp = sp;
}

}  // namespace

void popLocation(Machine& m) { popLocationFields(m); }

// Pops the location and the position below it, which were saved in
// `context`, and makes that context current again.
[[gnu::always_inline]] static inline void popLocationAndPosition(Machine& m, uint8_t context) {
  popLocationFields(m);
  uint16_t at = static_cast<uint16_t>(m.vsp - 4);
  m.vsp = at;
  uint16_t line, tp;
  if (at <= kPartitionArray - 4) {
    // Both words lie in the array: one load.
    uint32_t both = load32(m.mem + at);
    line = static_cast<uint16_t>(both);
    tp = static_cast<uint16_t>(both >> 16);
  } else {
    line = wordAt(m, at);
    tp = wordAt(m, static_cast<uint16_t>(at + 2));
  }
  setPosition(m, line, tp, context);
  m.context = context;
}

void noteFrame(Machine& m, uint8_t kind) {
  if (m.frameCount >= Machine::kMaxFrames) raise(m, kErrStack);
  m.frameTop[m.frameCount] = m.vsp;
  m.frameKind[m.frameCount] = kind;
  m.frameInRoutine[m.frameCount] = false;
  ++m.frameCount;
}

namespace {

// The index of the innermost noted XECUTE frame, or -1.
int innermostXecute(const Machine& m) {
  int i = m.frameCount - 1;
  while (i >= 0 && m.frameKind[i] != kFrameXecute) --i;
  return i;
}

}  // namespace

bool xecuteInRoutine(const Machine& m) {
  // Outside XECUTE text at this DO level the innermost XECUTE frame, if
  // any, belongs to a calling level.
  if (m.xDepth == 0) return false;
  int i = innermostXecute(m);
  return i >= 0 && m.frameInRoutine[i];
}

void moveXecuteIntoRoutine(Machine& m) {
  int i = innermostXecute(m);
  if (i >= 0) m.frameInRoutine[i] = true;
}

void forgetFrame(Machine& m) {
  if (m.frameCount) --m.frameCount;
}

namespace {

// Writes the XECUTE frame fields of the current state (those above the
// text) at p; returns the byte after them (up to 8 bytes past are written).
uint8_t* putXecuteFields(uint8_t* p, const Machine& m) {
  Snapshot s = snapshot(m);
  uint8_t forScope = m.forScope, indKind = m.indKind, context = m.context;
  p = putSnapshot(p, s);
  p[0] = forScope;
  p[1] = indKind;
  p[2] = context;
  return p + 3;
}

}  // namespace

void pushXecuteFrame(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t text = static_cast<uint16_t>(m.vsp - 2 - len);
  // The length byte becomes CR, the type byte the length + 1.
  m.mem[static_cast<uint16_t>(m.vsp - 2)] = 13;
  m.mem[static_cast<uint16_t>(m.vsp - 1)] = static_cast<uint8_t>(len + 1);
  if (static_cast<uint32_t>(m.vsp) + sizeof FrameImage::bytes <= m.msp) {
    uint8_t* at = m.mem + m.vsp;
    m.vsp = static_cast<uint16_t>(m.vsp + (putXecuteFields(at, m) - at));
  } else {
    FrameImage f;
    closeImage(f, putXecuteFields(f.bytes, m));
    pushImage(m, f);
  }
  noteFrame(m, kFrameXecute);
  ++m.xDepth;
  m.context = kCtxXecute;
  m.forScope = 0;
  m.indKind = 0;
  m.curLine = text;
  m.tp = text;
  rescan(m);
}

void popXecuteFrame(Machine& m) {
  const uint8_t* top = m.mem + m.vsp;
  uint8_t context = top[-1], indKind = top[-2], forScope = top[-3];
  m.vsp = static_cast<uint16_t>(m.vsp - 3);
  m.indKind = indKind;
  m.forScope = forScope;
  popLocationAndPosition(m, context);
  uint8_t lenPlus = popByte(m);
  m.vsp = static_cast<uint16_t>(m.vsp - lenPlus);  // the text and its CR
  forgetFrame(m);
  --m.xDepth;
  m.status = 0;
  rescan(m);
}

namespace {

// Writes the DO frame of the current state at p; returns the byte after it
// (up to 8 bytes past it are written too).
[[gnu::always_inline]] inline uint8_t* putDoFrame(uint8_t* p, const Machine& m) {
  Snapshot s = snapshot(m);
  uint8_t forScope = m.forScope, xDepth = static_cast<uint8_t>(m.xDepth), indKind = m.indKind,
          context = m.context;
  p = putSnapshot(p, s);
  p[0] = forScope;
  p[1] = xDepth;
  p[2] = indKind;
  p[3] = context;
  return p + 4;
}

// The state of a called level.
void enterCalledLevel(Machine& m) {
  ++m.doDepth;
  m.forScope = 0;
  m.xDepth = 0;
  m.indKind = 0;
  m.context = kCtxRoutine;
  m.linePositioned = true;
}

}  // namespace

void saveDoFrame(const Machine& m, FrameImage& f) { closeImage(f, putDoFrame(f.bytes, m)); }

void pushDoFrame(Machine& m, const FrameImage& f) {
  pushImage(m, f);
  enterCalledLevel(m);
}

uint8_t placeDoFrame(Machine& m) {
  if (static_cast<uint32_t>(m.vsp) + sizeof FrameImage::bytes > m.msp) return 0;
  uint8_t* at = m.mem + m.vsp;
  return static_cast<uint8_t>(putDoFrame(at, m) - at);
}

void restoreDoCaller(Machine& m, const FrameImage& f) {
  // Read from the top down, as a pop reads the frame: the four state bytes,
  // then the routine name, line offset, label and position.
  const uint8_t* b = f.bytes;
  uint8_t context = b[f.size - 1];
  int p = f.size - 4;
  uint8_t nameLen = b[p - 2];
  p -= 2 + nameLen;
  uint8_t name[9] = {0};
  name[0] = nameLen > 8 ? 8 : nameLen;
  std::memcpy(name + 1, b + p, name[0]);
  p -= 5;
  int32_t offset = readBinary(b + p);
  uint8_t labelLen = b[p - 2];
  p -= 2 + labelLen;
  if (!reestablishCurrent(m, name + 1, name[0])) reestablishRoutine(m, name);
  m.curLabel[0] = labelLen > 8 ? 8 : labelLen;
  std::memcpy(m.curLabel + 1, b + p, m.curLabel[0]);
  m.lineOffset = offset;
  setPosition(m, static_cast<uint16_t>(b[0] | (b[1] << 8)), static_cast<uint16_t>(b[2] | (b[3] << 8)), context);
  m.linePositioned = false;
  rescan(m);
}

void pushPlacedDoFrame(Machine& m, uint8_t size) {
  m.vsp = static_cast<uint16_t>(m.vsp + size);
  enterCalledLevel(m);
}

void pushBreakFrame(Machine& m) {
  Snapshot s = snapshot(m);
  uint8_t tail[6] = {m.indKind, m.forScope, static_cast<uint8_t>(m.xDepth),
                     static_cast<uint8_t>(m.doDepth), m.context, m.io};
  FrameImage f;
  uint8_t* p = putSnapshot(f.bytes, s);
  std::memcpy(p, tail, sizeof tail);
  closeImage(f, p + sizeof tail);
  pushImage(m, f);
}

void popBreakFrame(Machine& m) {
  m.io = popByte(m);
  uint8_t context = popByte(m);
  m.doDepth = popByte(m);
  m.xDepth = popByte(m);
  m.forScope = popByte(m);
  m.indKind = popByte(m);
  popLocationAndPosition(m, context);
}

void popDoFrame(Machine& m) {
  const uint8_t* top = m.mem + m.vsp;
  uint8_t context = top[-1], indKind = top[-2], xDepth = top[-3], forScope = top[-4];
  m.vsp = static_cast<uint16_t>(m.vsp - 4);
  m.indKind = indKind;
  m.xDepth = xDepth;
  m.forScope = forScope;
  popLocationAndPosition(m, context);
  --m.doDepth;
  m.status = 0;
  rescan(m);
}

}  // namespace tessera
