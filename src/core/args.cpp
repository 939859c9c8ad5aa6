// Argument syntax shared by the command handlers: postconditionals, the
// argument list, argument and name indirection, timeouts, entry and line
// references.
#include "core/args.h"

#include "base/char_class.h"
#include "base/errors.h"
#include "core/frames.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "engine/decoded.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Pushes the indirection frame over the string value on top of the stack
// and makes the text current.
void pushIndirection(Machine& m, uint8_t kind) {
  uint8_t len = topLen(m);
  uint16_t text = static_cast<uint16_t>(m.vsp - 2 - len);
  m.mem[static_cast<uint16_t>(m.vsp - 2)] = 13;
  m.mem[static_cast<uint16_t>(m.vsp - 1)] = static_cast<uint8_t>(len + 1);
  pushPosition(m);
  pushByte(m, m.indKind);
  pushByte(m, m.context);
  noteFrame(m, kFrameIndirect);
  m.indKind = kind;
  m.context = kCtxIndirect;
  m.curLine = text;
  m.tp = text;
  rescan(m);
}

// The value on top of the stack as indirect text: a string of at most 254
// characters.
void indirectValue(Machine& m) {
  toString(m);
  if (topLen(m) == 255) raise(m, kErrTooLong);
}

// True when an argument indirection value holds a CR, or a space outside a
// string literal (scanned from its last character to its first).
bool badArgumentText(Machine& m) {
  uint8_t len = topLen(m);
  uint16_t start = static_cast<uint16_t>(m.vsp - 2 - len);
  bool inLiteral = false;
  for (int i = len - 1; i >= 0; --i) {
    uint8_t c = m.mem[static_cast<uint16_t>(start + i)];
    if (c == '"') inLiteral = !inLiteral;
    if (c == 13 || (c == ' ' && !inLiteral)) return true;
  }
  return false;
}

bool isNameStart(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '%' ||
         c == '^' || c == '@';
}

// With the text pointer on "@" at the start of an argument: argument or name
// indirection.  Returns the argument form.
uint8_t argumentIndirection(Machine& m) {
  for (;;) {
    advance(m);
    evalAtom(m);
    uint8_t kind = (m.cc == kClsComma || m.cc == kClsSpace || m.cc == kClsEnd) ? 2 : 1;
    if (m.skip) {
      if (kind == 2) return kArgsSkipIndirect;
      m.cc = kClsAt;  // the name parser passes over the name
      m.passName = true;
      return kArgsNoneSpaces;
    }
    indirectValue(m);
    if (kind == 2 && badArgumentText(m)) raise(m, kErrIndirection);
    pushIndirection(m, kind);
    if (kind == 1) {
      if (!isNameStart(cur(m))) raise(m, kErrIndirection);
      return kArgsNoneEol;
    }
    if (m.cc != kClsAt) return kArgsPresent;
  }
}

}  // namespace

void postconditionalGeneral(Machine& m) {
  if (m.cc != kClsColon) {
    m.argForm = 1;
    return;
  }
  advance(m);
  // The condition runs from its decoded form when the decoded engine has
  // one, as an IF argument does.
  bool truth;
  if (!engine::runDecodedIfArgument(m, &truth)) truth = evalTruth(m);
  m.argForm = truth ? 1 : 0;
  if (!truth && m.skip == 0) m.skip |= 1;
}

bool argumentCondition(Machine& m) {
  if (m.cc != kClsColon) return true;
  advance(m);
  return evalTruth(m);
}

void openArgsGeneral(Machine& m) {
  if (m.cc == kClsEnd) {
    m.status |= 2;
    m.argForm = kArgsNoneEol;
    return;
  }
  if (m.cc != kClsSpace) raise(m, kErrSpace);
  advance(m);
  if (m.cc == kClsSpace) {
    advance(m);
    m.argForm = kArgsNoneSpaces;
    return;
  }
  if (m.cc == kClsAt) {
    uint8_t form = argumentIndirection(m);
    m.argForm = form == kArgsSkipIndirect ? kArgsSkipIndirect : kArgsPresent;
    return;
  }
  m.argForm = kArgsPresent;
}

bool argSeparatorGeneral(Machine& m) {
  for (;;) {
    if (m.cc == kClsComma) {
      advance(m);
      if (m.cc == kClsAt && argumentIndirection(m) == kArgsSkipIndirect) continue;
      m.match = 0;
      return false;
    }
    if (m.indKind == 2) {
      if (m.cc != kClsEnd) raise(m, kErrIndirection);
      popIndirection(m);
      continue;
    }
    while (m.cc == kClsSpace) advance(m);
    if (m.cc == kClsSemicolon || m.cc == kClsEnd) m.status |= 2;
    m.match = 1;
    return true;
  }
}

bool timeoutArg(Machine& m, int32_t* seconds, bool inLock) {
  *seconds = 0;
  if (m.cc != kClsColon) return false;
  advance(m);
  evalNumber(m);
  if (m.skip) return true;
  toInteger(m);
  int32_t v = popBinary(m);
  *seconds = v;
  m.test = inLock ? kTestTrue : (v > 0 ? kTestTrue : kTestFalse);
  return true;
}

bool nameIndirectionStart(Machine& m) {
  if (m.passName) {
    // An argument indirection in skip mode marked the name to be passed over.
    m.passName = false;
    rescan(m);
    m.argForm = kArgsSkipIndirect;
    return false;
  }
  for (;;) {
    advance(m);
    evalAtom(m);
    if (m.skip) {
      m.argForm = kArgsSkipIndirect;
      return false;
    }
    indirectValue(m);
    pushIndirection(m, 1);
    if (m.cc != kClsAt) return true;
  }
}

void nameIndirectionEnd(Machine& m, bool afterReference) {
  if (m.cc != kClsEnd) raise(m, kErrIndirection);
  popIndirection(m);
  while (m.indKind != 0 && m.cc == kClsEnd) {
    if (m.indKind == 2 && !afterReference) break;
    popIndirection(m);
  }
}

void popIndirection(Machine& m) {
  if (m.frameCount == 0) raise(m, kErrType);
  uint16_t top = m.frameTop[m.frameCount - 1];
  uint8_t context = m.mem[static_cast<uint16_t>(top - 1)];
  uint8_t kind = m.mem[static_cast<uint16_t>(top - 2)];
  uint16_t pos = static_cast<uint16_t>(top - 6);
  uint8_t lenPlus = m.mem[static_cast<uint16_t>(top - 7)];
  uint16_t start = static_cast<uint16_t>(top - 7 - lenPlus);
  m.context = context;
  restorePosition(m, pos, context);
  m.indKind = kind;
  forgetFrame(m);
  if (m.vsp > top) {
    moveDown(m, top, start, static_cast<uint16_t>(m.vsp - top));
  } else {
    m.vsp = start;
  }
  rescan(m);
}

bool parseName(Machine& m, uint8_t* out) {
  if (!(isLetterClass(m.cc) || m.cc == kClsPercent)) return false;
  int n = 0;
  do {
    if (n < 8) out[1 + n] = cur(m);
    ++n;
    advance(m);
  } while (isLetterClass(m.cc) || m.cc == kClsDigit);
  out[0] = static_cast<uint8_t>(n < 8 ? n : 8);
  return true;
}

namespace {

// A label: a name or a run of digits (first 8 kept), possibly by name
// indirection.  Pushes it as a string unless in skip mode; false if absent.
bool parseLabel(Machine& m) {
  bool indirect = false;
  if (m.cc == kClsAt) {
    if (!nameIndirectionStart(m)) return true;  // skip mode: passed over
    indirect = true;
  }
  uint8_t name[9];
  bool found;
  if (m.cc == kClsDigit) {
    int n = 0;
    do {
      if (n < 8) name[1 + n] = cur(m);
      ++n;
      advance(m);
    } while (m.cc == kClsDigit);
    name[0] = static_cast<uint8_t>(n < 8 ? n : 8);
    found = true;
  } else {
    found = parseName(m, name);
  }
  if (indirect) {
    if (!found) raise(m, kErrEntryRef);
    nameIndirectionEnd(m, false);
  }
  if (found && !m.skip) pushString(m, name + 1, name[0]);
  return found;
}

// "^" and a routine name; pushes the name.
void parseRoutineName(Machine& m) {
  advance(m);
  bool indirect = false;
  if (m.cc == kClsAt) {
    if (!nameIndirectionStart(m)) return;
    indirect = true;
  }
  uint8_t name[9];
  if (!parseName(m, name)) raise(m, kErrEntryRef);
  if (indirect) nameIndirectionEnd(m, false);
  if (!m.skip) pushString(m, name + 1, name[0]);
}

// Optional "+" and an integer expression; pushes the offset.
void parseOffset(Machine& m) {
  int32_t offset = 0;
  if (m.cc == kClsPlus) {
    advance(m);
    offset = evalIntValue(m);
  }
  if (!m.skip) pushBinary(m, offset);
}

}  // namespace

void entryReference(Machine& m) {
  if (m.cc == kClsCaret) {
    parseRoutineName(m);
    if (!m.skip) pushByte(m, 1);
    return;
  }
  if (!parseLabel(m)) raise(m, kErrEntryRef);
  parseOffset(m);
  if (m.cc == kClsCaret) {
    parseRoutineName(m);
    if (!m.skip) pushByte(m, 2);
    return;
  }
  if (!m.skip) pushByte(m, 0);
}

void lineReference(Machine& m) {
  if (!parseLabel(m)) raise(m, kErrEntryRef);
  parseOffset(m);
}

}  // namespace tessera
