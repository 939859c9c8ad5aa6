// Pushing and popping the DO and XECUTE frames and their shared fields.
#include "core/frames.h"

#include "core/char_class.h"
#include "core/errors.h"
#include "core/partition.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// A frame's fields written at the stack top after one check that all of
// them fit: the byte-by-byte pushes would meet the machine stack (error 1)
// exactly when the whole frame does not fit.
class FrameWriter {
 public:
  FrameWriter(Machine& m, uint16_t size) : m_(m) {
    if (static_cast<uint32_t>(m.vsp) + size > m.msp) raise(m, kErrStack);
    p_ = m.mem + m.vsp;
    m.vsp = static_cast<uint16_t>(m.vsp + size);
  }
  void byte(uint8_t b) { *p_++ = b; }
  void word(uint16_t w) {
    byte(static_cast<uint8_t>(w));
    byte(static_cast<uint8_t>(w >> 8));
  }
  // A string value: the characters, the length, type 3.
  void string(const uint8_t* s, uint8_t n) {
    for (uint8_t i = 0; i < n; ++i) byte(s[i]);
    byte(n);
    byte(kTypeString);
  }
  void binary(int32_t v) {
    writeBinary(p_, v);
    p_ += 4;
    byte(kTypeBinary);
  }
  // The current position, as pushPosition keeps it.
  void position() {
    uint16_t line = m_.curLine, tp = m_.tp;
    if (m_.context == kCtxRoutine) {
      line = static_cast<uint16_t>(m_.curLine - m_.rt.textStart);
      tp = static_cast<uint16_t>(m_.tp - m_.curLine);
    }
    word(line);
    word(tp);
  }
  // The current label, line offset and routine name (at most 8 characters).
  void location() {
    string(m_.curLabel + 1, m_.curLabel[0]);
    binary(m_.lineOffset);
    const uint8_t* name = m_.mem + m_.rt.current;
    string(name + 1, routineNameLength(m_));
  }
  static uint8_t routineNameLength(const Machine& m) {
    uint8_t len = m.mem[m.rt.current];
    return len > 8 ? 8 : len;
  }
  static uint16_t locationSize(const Machine& m) {
    return static_cast<uint16_t>(m.curLabel[0] + 2 + 5 + routineNameLength(m) + 2);
  }

 private:
  Machine& m_;
  uint8_t* p_;
};

constexpr uint16_t kPositionSize = 4;

}  // namespace

void pushPosition(Machine& m) {
  FrameWriter w(m, kPositionSize);
  w.position();
}

void restorePosition(Machine& m, uint16_t at, uint8_t context) {
  uint16_t line = m.word(at);
  uint16_t tp = m.word(static_cast<uint16_t>(at + 2));
  if (context == kCtxRoutine) {
    line = static_cast<uint16_t>(line + m.rt.textStart);
    tp = static_cast<uint16_t>(tp + line);
  }
  m.curLine = line;
  m.tp = tp;
}

void pushLocation(Machine& m) {
  FrameWriter w(m, FrameWriter::locationSize(m));
  w.location();
}

void popLocation(Machine& m) {
  // routine name
  uint8_t len = m.mem[static_cast<uint16_t>(m.vsp - 2)];
  m.vsp = static_cast<uint16_t>(m.vsp - 2 - len);
  uint8_t name[9];
  name[0] = len > 8 ? 8 : len;
  std::memcpy(name + 1, m.mem + m.vsp, name[0]);
  reestablishRoutine(m, name);
  m.lineOffset = popBinary(m);
  len = m.mem[static_cast<uint16_t>(m.vsp - 2)];
  m.vsp = static_cast<uint16_t>(m.vsp - 2 - len);
  m.curLabel[0] = len > 8 ? 8 : len;
  std::memcpy(m.curLabel + 1, m.mem + m.vsp, m.curLabel[0]);
}

// Pops the location and the position below it, which were saved in
// `context`, and makes that context current again.
static void popLocationAndPosition(Machine& m, uint8_t context) {
  popLocation(m);
  m.vsp = static_cast<uint16_t>(m.vsp - 4);
  restorePosition(m, m.vsp, context);
  m.context = context;
}

void noteFrame(Machine& m, uint8_t kind) {
  if (m.frameCount >= Machine::kMaxFrames) raise(m, kErrStack);
  m.frameTop[m.frameCount] = m.vsp;
  m.frameKind[m.frameCount] = kind;
  ++m.frameCount;
}

void forgetFrame(Machine& m) {
  if (m.frameCount) --m.frameCount;
}

void pushXecuteFrame(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t text = static_cast<uint16_t>(m.vsp - 2 - len);
  // The length byte becomes CR, the type byte the length + 1.
  m.mem[static_cast<uint16_t>(m.vsp - 2)] = 13;
  m.mem[static_cast<uint16_t>(m.vsp - 1)] = static_cast<uint8_t>(len + 1);
  {
    FrameWriter w(m, static_cast<uint16_t>(kPositionSize + FrameWriter::locationSize(m) + 3));
    w.position();
    w.location();
    w.byte(m.forScope);
    w.byte(m.indKind);
    w.byte(m.context);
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
  uint8_t context = popByte(m);
  m.indKind = popByte(m);
  m.forScope = popByte(m);
  popLocationAndPosition(m, context);
  uint8_t lenPlus = popByte(m);
  m.vsp = static_cast<uint16_t>(m.vsp - lenPlus);  // the text and its CR
  forgetFrame(m);
  --m.xDepth;
  m.status = 0;
  m.gotoInXecute = false;
  rescan(m);
}

void pushDoFrame(Machine& m, uint16_t savedLine, uint16_t savedTp, uint16_t savedTextStart,
                 const uint8_t* savedRoutine, const uint8_t* savedLabel, int32_t savedOffset) {
  uint16_t line = savedLine, tp = savedTp;
  if (m.context == kCtxRoutine) {
    line = static_cast<uint16_t>(savedLine - savedTextStart);
    tp = static_cast<uint16_t>(savedTp - savedLine);
  }
  FrameWriter w(m, static_cast<uint16_t>(kPositionSize + savedLabel[0] + 2 + 5 + savedRoutine[0] + 2 + 4));
  w.word(line);
  w.word(tp);
  w.string(savedLabel + 1, savedLabel[0]);
  w.binary(savedOffset);
  w.string(savedRoutine + 1, savedRoutine[0]);
  w.byte(m.forScope);
  w.byte(static_cast<uint8_t>(m.xDepth));
  w.byte(m.indKind);
  w.byte(m.context);
  ++m.doDepth;
  m.forScope = 0;
  m.xDepth = 0;
  m.indKind = 0;
  m.context = kCtxRoutine;
  m.linePositioned = true;
}

void pushBreakFrame(Machine& m) {
  FrameWriter w(m, static_cast<uint16_t>(kPositionSize + FrameWriter::locationSize(m) + 6));
  w.position();
  w.location();
  w.byte(m.indKind);
  w.byte(m.forScope);
  w.byte(static_cast<uint8_t>(m.xDepth));
  w.byte(static_cast<uint8_t>(m.doDepth));
  w.byte(m.context);
  w.byte(m.io);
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
  uint8_t context = popByte(m);
  m.indKind = popByte(m);
  m.xDepth = popByte(m);
  m.forScope = popByte(m);
  popLocationAndPosition(m, context);
  --m.doDepth;
  m.status = 0;
  rescan(m);
}

}  // namespace tessera
