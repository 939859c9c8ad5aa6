// SET and KILL.
#include <cstring>

#include "core/args.h"
#include "base/char_class.h"
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/global_access.h"
#include "variables/naked.h"
#include "variables/reference.h"
#include "variables/set_store.h"
#include "variables/set_targets.h"
#include "variables/simple_name.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"

namespace tessera {

namespace {

// addTarget for every target but a plain local name.
[[gnu::noinline]] void addReference(Machine& m, uint16_t* list, uint16_t* count) {
  uint8_t kind = parseReference(m);
  if (m.skip) return;
  uint16_t ref = refStartBelow(m, static_cast<uint16_t>(m.vsp - 1));
  m.vsp = static_cast<uint16_t>(m.vsp - 3);
  if (kind == kRefGlobal) m.mem[static_cast<uint16_t>(ref + 1)] |= kRefGlobalBit;
  if ((*count)++ == 0) *list = ref;
}

// Parses one SET target onto the target list (reference fields only, the
// name length's top bit set for a global).
[[gnu::always_inline]] inline void addTarget(Machine& m, uint16_t* list, uint16_t* count) {
  if (!m.skip && (isLetterClass(m.cc) || m.cc == kClsPercent)) {
    if (int n = simpleNameLength(m)) {
      // The reference's length word and marker are not kept in the list,
      // but their room is checked as when they are pushed.
      uint16_t ref = m.vsp;
      m.vsp = static_cast<uint16_t>(m.vsp + takeSimpleName(m, n, ref, 3));
      m.match = 1;
      if ((*count)++ == 0) *list = ref;
      return;
    }
  }
  addReference(m, list, count);
}

// Stores the value on top into each of `count` targets from `list` on.
void storeTargets(Machine& m, uint16_t list, uint16_t count) {
  uint16_t ref = list;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t& nameLen = m.mem[static_cast<uint16_t>(ref + 1)];
    uint8_t kind = (nameLen & kRefGlobalBit) ? kRefGlobal : kRefLocal;
    nameLen &= ~kRefGlobalBit;
    uint16_t next = i + 1 < count ? static_cast<uint16_t>(ref + 1 + keyBodySize(m.mem + ref + 1, m.mem[ref])) : 0;
    storeVariable(m, ref, kind);
    ref = next;
  }
}

// The key of a SET target taken with the stack nearly full.
[[gnu::noinline]] void takeTargetNearFull(Machine& m, int n, uint16_t list) {
  m.vsp = static_cast<uint16_t>(list + takeSimpleName(m, n, list, 3));
}

}  // namespace

void storeOneTarget(Machine& m, uint16_t list) { storeTargets(m, list, 1); }

namespace {

// A SET argument whose one target is the plain name of n (1..6)
// characters at the text pointer: as setGeneral, but the name's key, read
// back as one word, finds the node by its hint for the store.
[[gnu::noinline]] void setShortName(Machine& m, int n) {
  uint16_t list = m.vsp;
  if (static_cast<uint32_t>(list) + 16 <= m.msp) {
    // Room for the key, the reference's length word and marker (not kept,
    // but checked as when they are pushed) and the key written as a word.
    uint64_t text;
    std::memcpy(&text, m.mem + m.tp, 8);
    uint16_t head = static_cast<uint16_t>(n << 8);
    std::memcpy(m.mem + list, &head, 2);
    std::memcpy(m.mem + list + 2, &text, 8);
    m.vsp = static_cast<uint16_t>(list + 2 + n);
    uint16_t at = static_cast<uint16_t>(m.tp + n);
    m.match = 1;
    if (m.mem[at] == '=') {
      // The "=" read from the text: the text pointer goes past both.
      m.tp = static_cast<uint16_t>(at + 1);
      m.cc = kCharClass[m.mem[m.tp]];
    } else {
      m.tp = at;
      m.cc = kCharClass[m.mem[at]];
      raise(m, kErrEquals);
    }
  } else {
    takeTargetNearFull(m, n, list);
    m.match = 1;
    if (m.cc != kClsEqual) raise(m, kErrEquals);
    advance(m);
  }
  evaluate(m);
  if (m.skip) return;
  storeShortTarget(m, list);
}

// A SET argument that is not one short plain name: targets, "=", the
// value, the stores.
[[gnu::noinline]] void setGeneral(Machine& m) {
  if (m.cc == kClsDollar) {
    advance(m);
    setSpecialTarget(m);
    return;
  }
  uint16_t list = m.vsp;
  uint16_t count = 0;
  if (m.cc == kClsLParen) {
    advance(m);
    for (;;) {
      addTarget(m, &list, &count);
      if (m.cc == kClsComma) {
        advance(m);
        continue;
      }
      if (m.cc != kClsRParen) raise(m, kErrParen);
      advance(m);
      break;
    }
  } else {
    addTarget(m, &list, &count);
  }
  if (m.cc != kClsEqual) raise(m, kErrEquals);
  advance(m);
  evaluate(m);
  if (m.skip) return;
  storeTargets(m, list, count);
  m.vsp = list;
}

// One SET argument: from its decoded form when the decoded engine has one,
// else read from the text (one short plain name target the quick way).
inline void setArgument(Machine& m) {
  if (engine::runDecodedSetArgument(m)) return;
  if (!m.skip && (isLetterClass(m.cc) || m.cc == kClsPercent) && m.tp <= kPartitionArray - 8) {
    int n = simpleNameLength(m);
    if (n > 0 && n <= 6) {
      setShortName(m, n);
      return;
    }
  }
  setGeneral(m);
}

// Clears the marks of an exclusive KILL that an error ends early.
struct MarkGuard {
  Machine& m;
  bool armed;
  ~MarkGuard() {
    if (armed) symClearMarks(m);
  }
};

// "(" names ")": kills every local variable but the named ones.
void exclusiveKill(Machine& m) {
  advance(m);
  MarkGuard guard{m, m.skip == 0};
  for (;;) {
    if (parseRef(m, kParseNameOnly) != kRefLocal) raise(m, kErrName);
    if (!m.skip) {
      uint16_t ref = refStartBelow(m, m.vsp);
      symMarkTree(m, ref);
      m.vsp = ref;
    }
    if (m.cc == kClsComma) {
      advance(m);
      continue;
    }
    if (m.cc != kClsRParen) raise(m, kErrParen);
    advance(m);
    break;
  }
  guard.armed = false;
  if (!m.skip) symKillUnmarked(m);
}

// One KILL argument.
void killArgument(Machine& m) {
  if (m.cc == kClsLParen) {
    exclusiveKill(m);
    return;
  }
  uint8_t kind = parseReference(m);
  if (m.skip) return;
  uint16_t ref = refStartBelow(m, static_cast<uint16_t>(m.vsp - 1));
  if (kind == kRefGlobal) {
    globalKill(m, resolveGlobalKey(m, ref));
  } else {
    symKillTree(m, ref);
  }
  m.vsp = ref;
}

// Runs `arg` for every argument of the list, as the argument helpers direct.
void eachArgument(Machine& m, void (*arg)(Machine&)) {
  bool first = true;
  do {
    if (!(first && m.argForm == kArgsSkipIndirect)) arg(m);
    first = false;
  } while (!argSeparator(m));
}

}  // namespace

void cmdSet(Machine& m) {
  requireArgs(m);
  if (m.argForm != kArgsSkipIndirect) setArgument(m);
  while (!argSeparator(m)) setArgument(m);
  commandDone(m);
}

[[gnu::cold, gnu::noinline]] void setRemainingArguments(Machine& m) {
  setArgument(m);
  while (!argSeparator(m)) setArgument(m);
  commandDone(m);
}

void cmdKill(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) {
    if (!m.skip) symKillAll(m);
  } else {
    eachArgument(m, killArgument);
  }
  commandDone(m);
}

}  // namespace tessera
