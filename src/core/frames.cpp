// Pushing and popping the DO and XECUTE frames and their shared fields.
#include "core/frames.h"

#include "core/char_class.h"
#include "core/errors.h"
#include "core/partition.h"
#include "values/value_stack.h"

namespace tessera {

void pushPosition(Machine& m) {
  uint16_t line = m.curLine, tp = m.tp;
  if (m.context == kCtxRoutine) {
    line = static_cast<uint16_t>(m.curLine - m.rt.textStart);
    tp = static_cast<uint16_t>(m.tp - m.curLine);
  }
  pushByte(m, static_cast<uint8_t>(line));
  pushByte(m, static_cast<uint8_t>(line >> 8));
  pushByte(m, static_cast<uint8_t>(tp));
  pushByte(m, static_cast<uint8_t>(tp >> 8));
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
  pushString(m, m.curLabel + 1, m.curLabel[0]);
  pushBinary(m, m.lineOffset);
  const uint8_t* name = m.mem + m.rt.current;
  uint8_t len = name[0] > 8 ? 8 : name[0];
  pushString(m, name + 1, len);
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
  pushPosition(m);
  pushLocation(m);
  pushByte(m, m.forScope);
  pushByte(m, m.indKind);
  pushByte(m, m.context);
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
  popLocation(m);
  m.vsp = static_cast<uint16_t>(m.vsp - 4);
  restorePosition(m, m.vsp, context);
  m.context = context;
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
  pushByte(m, static_cast<uint8_t>(line));
  pushByte(m, static_cast<uint8_t>(line >> 8));
  pushByte(m, static_cast<uint8_t>(tp));
  pushByte(m, static_cast<uint8_t>(tp >> 8));
  pushString(m, savedLabel + 1, savedLabel[0]);
  pushBinary(m, savedOffset);
  pushString(m, savedRoutine + 1, savedRoutine[0]);
  pushByte(m, m.forScope);
  pushByte(m, static_cast<uint8_t>(m.xDepth));
  pushByte(m, m.indKind);
  pushByte(m, m.context);
  ++m.doDepth;
  m.forScope = 0;
  m.xDepth = 0;
  m.indKind = 0;
  m.context = kCtxRoutine;
  m.linePositioned = true;
}

void pushBreakFrame(Machine& m) {
  pushPosition(m);
  pushLocation(m);
  pushByte(m, m.indKind);
  pushByte(m, m.forScope);
  pushByte(m, static_cast<uint8_t>(m.xDepth));
  pushByte(m, static_cast<uint8_t>(m.doDepth));
  pushByte(m, m.context);
  pushByte(m, m.io);
}

void popBreakFrame(Machine& m) {
  m.io = popByte(m);
  uint8_t context = popByte(m);
  m.doDepth = popByte(m);
  m.xDepth = popByte(m);
  m.forScope = popByte(m);
  m.indKind = popByte(m);
  popLocation(m);
  m.vsp = static_cast<uint16_t>(m.vsp - 4);
  restorePosition(m, m.vsp, context);
  m.context = context;
}

void popDoFrame(Machine& m) {
  uint8_t context = popByte(m);
  m.indKind = popByte(m);
  m.xDepth = popByte(m);
  m.forScope = popByte(m);
  popLocation(m);
  m.vsp = static_cast<uint16_t>(m.vsp - 4);
  restorePosition(m, m.vsp, context);
  m.context = context;
  --m.doDepth;
  m.status = 0;
  rescan(m);
}

}  // namespace tessera
