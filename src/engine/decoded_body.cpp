// FOR bodies of SET, QUIT, IF, XECUTE and DO commands whose arguments are
// all decoded or remembered: the body is checked against its text once, then its commands run
// straight from their forms (see decoded.h), each leaving what the text
// interpreter's command leaves: the text pointer, the command status, skip
// mode, $TEST.
#include "core/args.h"
#include "base/char_class.h"
#include "core/for_control.h"
#include "core/interpreter.h"
#include "base/partition.h"
#include "engine/decoded.h"
#include "routines/call_sites.h"
#include "engine/decoded_forms.h"

namespace tessera::engine {

namespace {

inline uint8_t classAt(const uint8_t* t, uint16_t p) { return kCharClass[t[p]]; }

// The decoded form of the given kind for the text at p, or null.
ArgForm* formAt(DecodedCache& c, const uint8_t* t, uint16_t p, Kind kind) {
  if (p > kPartitionTop - kMaxText) return nullptr;
  ArgForm& f = slotFor(c, p);
  if (f.at != p || f.state != kDecoded || f.kind != kind || !sameText(t + p, f, f.len)) return nullptr;
  return &f;
}

// Notes argument k of b at p, with its form; the character after it.
inline uint16_t noteArgument(DecodedBody* b, int k, uint16_t p, ArgForm* f) {
  b->at[k] = p;
  b->form[k] = f;
  return static_cast<uint16_t>(p + f->len - 1);
}

// Checks the command at p as command n of b, its arguments from *k on; the
// character after its last argument (0 when it is no such command).  The
// command word is one letter, as the text interpreter's quick way through
// the command word and openArgs takes it.
uint16_t prepareCommand(Machine& m, DecodedCache& c, const uint8_t* t, uint16_t p, DecodedBody* b, int n,
                        int* k) {
  BodyCommand& cmd = b->cmd[n];
  cmd.start = p;
  cmd.first = static_cast<uint8_t>(*k);
  uint8_t letter = t[p] | 0x20;
  uint16_t e = 0;
  cmd.condition = nullptr;
  if (letter == 's' && t[p + 1] == ':') {
    // S:cond then one space before an argument that is no indirection (as
    // openArgs takes it), then the arguments as below.
    ArgForm* f = formAt(c, t, static_cast<uint16_t>(p + 2), kIfArgument);
    if (!f) return 0;
    uint16_t q = static_cast<uint16_t>(p + 2 + f->len - 1);
    if (t[q] != ' ' || classAt(t, q + 1) == kClsSpace || classAt(t, q + 1) == kClsAt) return 0;
    cmd.condition = f;
    p = static_cast<uint16_t>(q - 1);  // where "S " would have put it
  }
  if (letter == 's' && t[p + 1] == ' ') {
    cmd.kind = kBodySet;
    p = static_cast<uint16_t>(p + 2);
    for (;;) {
      ArgForm* f = *k < kMaxBodyArguments ? formAt(c, t, p, kSetArgument) : nullptr;
      if (!f) return 0;
      e = noteArgument(b, (*k)++, p, f);
      // A comma before an argument that is no indirection, or the list's end.
      if (classAt(t, e) != kClsComma) break;
      if (classAt(t, e + 1) == kClsAt) return 0;
      p = static_cast<uint16_t>(e + 1);
    }
  } else if ((letter == 'q' && t[p + 1] == ':') || (letter == 'i' && t[p + 1] == ' ')) {
    cmd.kind = letter == 'q' ? kBodyQuit : kBodyIf;
    p = static_cast<uint16_t>(p + 2);
    ArgForm* f = *k < kMaxBodyArguments ? formAt(c, t, p, kIfArgument) : nullptr;
    if (!f) return 0;
    e = noteArgument(b, (*k)++, p, f);
    // A QUIT without an argument: two spaces or the line end after the
    // condition.
    if (cmd.kind == kBodyQuit && classAt(t, e) == kClsSpace && classAt(t, e + 1) != kClsSpace) return 0;
  } else if (letter == 'x' && t[p + 1] == ' ' && t[p + 2] == '"') {
    // One literal the decoded XECUTE has decoded, no condition after it.
    cmd.kind = kBodyXecute;
    p = static_cast<uint16_t>(p + 2);
    XecuteForm* x = *k < kMaxBodyArguments ? decodedXecuteAt(m, p) : nullptr;
    if (!x) return 0;
    e = static_cast<uint16_t>(p + x->len - 1);
    if (classAt(t, e) != kClsSpace && classAt(t, e) != kClsEnd) return 0;
    cmd.xecute = x;
    // The literal counts as an argument of the body (it has no ArgForm).
    b->at[*k] = p;
    b->form[(*k)++] = nullptr;
  } else if (letter == 'd' && t[p + 1] == ' ') {
    // One argument of a routine line whose call site is remembered (so it
    // is plain names, no condition after it), then a space or the line end.
    cmd.kind = kBodyDo;
    p = static_cast<uint16_t>(p + 2);
    if (*k >= kMaxBodyArguments || m.context != kCtxRoutine) return 0;
    const CallSite& s = callSiteSlot(m, p);
    if (s.gen != m.rt.textGen || s.site != p || s.from != m.rt.current) return 0;
    e = s.end;
    if (classAt(t, e) != kClsSpace && classAt(t, e) != kClsEnd) return 0;
    b->at[*k] = p;
    b->form[(*k)++] = nullptr;
  } else {
    return 0;
  }
  cmd.end = static_cast<uint8_t>(*k);
  return e;
}

// True while every form b was readied with is still in its slot (a called
// level may have given a slot to another text) and the routines are as they
// were when `gen` was read.  A slot that holds a form for the same place
// again holds that text's form, of the same kind: routine text stays while
// textGen does.
bool stillReadied(const Machine& m, const DecodedBody& b, uint32_t gen) {
  if (m.rt.textGen != gen) return false;
  for (int k = 0; k < b.count; ++k) {
    const ArgForm* f = b.form[k];
    if (f && (f->at != b.at[k] || f->state != kDecoded)) return false;
  }
  return true;
}

// Runs the DO command cmd as cmdDo runs it once openArgs has found its
// argument: kCommandRan, kCommandLeft (the body is to be checked again) or
// kCommandText with nothing changed (the call site is no longer
// remembered).
[[gnu::noinline]] int runBodyDo(Machine& m, const DecodedBody& b, const BodyCommand& cmd) {
  // openArgs leaves the text pointer on the argument (the call passes over
  // it; a miss sends the text back to the command letter).
  m.argForm = kArgsPresent;
  m.tp = b.at[cmd.first];
  uint32_t gen = m.rt.textGen, readied = b.readied;
  if (!doRememberedArgument(m)) return kCommandText;
  doRemainingArguments(m);
  return b.readied == readied && stillReadied(m, b, gen) ? kCommandRan : kCommandLeft;
}

// Leaves the text pointer on the command after cmd, or on the line end.
inline void passCommand(Machine& m, const BodyCommand& cmd) {
  m.tp = cmd.next;
  m.cc = kCharClass[m.mem[m.tp]];
}

// The end of an argument list, as argSeparator and commandDone leave it.
inline void endArguments(Machine& m, const BodyCommand& cmd) {
  passCommand(m, cmd);
  m.match = 1;
  m.status |= cmd.lineEnd ? 3 : 1;
}

// Runs the XECUTE command cmd from its literal's form: kCommandRan,
// kCommandLeft or kCommandText.
[[gnu::noinline]] int runBodyXecute(Machine& m, const BodyCommand& cmd) {
  // The postconditional and openArgs find none and one argument; the
  // decoded XECUTE leaves the text pointer after the literal.
  m.argForm = kArgsPresent;
  int ran = runXecuteForm(m, *cmd.xecute);
  if (ran == kCommandRan) {
    endArguments(m, cmd);
  } else if (ran == kCommandLeft) {
    // Other text ran at the break prompt: the command goes on as the text
    // interpreter's from where that left the text pointer.
    xecuteRemainingArguments(m);
  }
  return ran;
}

}  // namespace

namespace {

// The kinds of command a routine line's body may hold: a QUIT there ends
// the level, not a FOR, and an XECUTE's form is not looked at again.
constexpr uint8_t kLineKinds = (1u << kBodySet) | (1u << kBodyIf) | (1u << kBodyDo);
constexpr uint8_t kAllKinds = 0xff;

// prepareBody for commands of the kinds in `allowed`.
[[gnu::noinline]] bool prepare(Machine& m, uint16_t start, DecodedBody* b, uint8_t allowed) {
  b->count = 0;
  if (b->tries == 0) return false;
  --b->tries;
  DecodedCache* c = m.decoded;
  if (!c || m.reference || m.context == kCtxIndirect) return false;
  const uint8_t* t = m.mem;
  uint16_t p = start;
  int k = 0;
  uint8_t kinds = 0;  // a bit for each kind of command met
  for (int n = 0; n < kMaxBodyCommands; ++n) {
    if (p > kPartitionTop - kMaxText) return false;
    uint16_t e = prepareCommand(m, *c, t, p, b, n, &k);
    if (e == 0) return false;
    BodyCommand& cmd = b->cmd[n];
    // An XECUTE's form is not looked at again after a DO's called level.
    kinds |= static_cast<uint8_t>(1u << cmd.kind);
    if ((kinds & (1u << kBodyDo)) && (kinds & (1u << kBodyXecute))) return false;
    if (kinds & ~allowed) return false;
    uint8_t after = classAt(t, e);
    if (after == kClsEnd) {
      cmd.lineEnd = true;
      cmd.next = e;
      b->commands = static_cast<uint8_t>(n + 1);
      b->count = static_cast<uint8_t>(k);
      b->tries = kBodyTries;
      ++b->readied;
      return true;
    }
    if (after != kClsSpace) return false;
    // Spaces, then the next command (trailing spaces and comments are the
    // text interpreter's).  The line's CR ends the scan.
    while (classAt(t, e) == kClsSpace) ++e;
    if (classAt(t, e) == kClsEnd || classAt(t, e) == kClsSemicolon) return false;
    cmd.lineEnd = false;
    cmd.next = e;
    p = e;
  }
  return false;
}

}  // namespace

bool prepareBody(Machine& m, uint16_t start, DecodedBody* b) { return prepare(m, start, b, kAllKinds); }

DecodedBody* lineBody(Machine& m, uint16_t start) {
  DecodedCache* c = m.decoded;
  if (!c || m.reference || start == 0) return nullptr;
  DecodedCache::LineBody& l = c->lineBodies[start % DecodedCache::kLineBodies];
  DecodedBody& b = l.body;
  if (l.start != start || l.gen != m.rt.textGen) {
    l.start = start;
    l.gen = m.rt.textGen;
    b.count = 0;
    b.tries = kBodyTries;
  } else if (b.count != 0 && stillReadied(m, b, l.gen)) {
    return &b;
  }
  return prepare(m, start, &b, kLineKinds) ? &b : nullptr;
}

namespace {

// The condition of a SET of a body: true when it holds (its arguments
// are to run), false when it does not and the command ran whole as the
// text interpreter runs it, passing over its arguments in skip mode.
// *text: nothing changed, the text is to run the command.
[[gnu::noinline]] bool setCondition(Machine& m, const BodyCommand& cmd, bool* text) {
  bool truth;
  // (runConditionForm checks the room that the text's pass over the arguments in
  // skip mode needs too: every decoded argument nests but a few levels.)
  if (!runConditionForm(m, *cmd.condition, &truth)) {
    *text = true;
    return false;
  }
  if (truth) return true;
  // postconditional's skip mode; openArgs; the arguments passed over;
  // argSeparator at the list's end; commandDone.  Skip mode ends at the
  // next command's start.
  if (m.skip == 0) m.skip |= 1;
  m.argForm = kArgsPresent;
  endArguments(m, cmd);
  return false;
}

// A SET's arguments from their forms, once its condition (if any) holds:
// kCommandRan or the index of the first argument the text has to run.
[[gnu::always_inline]] inline int runSet(Machine& m, const DecodedBody& b, const BodyCommand& cmd) {
  m.argForm = kArgsPresent;
  for (int k = cmd.first; k < cmd.end; ++k)
    if (!runSetForm(m, *b.form[k])) return k;
  endArguments(m, cmd);
  return kCommandRan;
}

// runBodyCommand, written once for the FOR's body and for a routine line.
[[gnu::always_inline]] inline int runCommand(Machine& m, const DecodedBody& b, int c) {
  const BodyCommand& cmd = b.cmd[c];
  if (cmd.kind == kBodySet) {
    if (cmd.condition) [[unlikely]] {
      bool text = false;
      if (!setCondition(m, cmd, &text)) return text ? kCommandText : kCommandRan;
    }
    return runSet(m, b, cmd);
  }
  if (cmd.kind == kBodyXecute) return runBodyXecute(m, cmd);
  if (cmd.kind == kBodyDo) return runBodyDo(m, b, cmd);
  bool truth;
  if (!runConditionForm(m, *b.form[cmd.first], &truth)) return kCommandText;
  if (cmd.kind == kBodyIf) {
    m.test = truth ? kTestTrue : kTestFalse;
    if (!truth) m.skip |= 2;
    endArguments(m, cmd);
    return kCommandRan;
  }
  // QUIT: the postconditional, openArgs finding no argument, then the end
  // of the innermost FOR when the condition holds.
  if (!truth && m.skip == 0) m.skip |= 1;
  passCommand(m, cmd);
  if (cmd.lineEnd) {
    m.status |= 2;
    m.argForm = kArgsNoneEol;
  } else {
    m.argForm = kArgsNoneSpaces;
  }
  if (!m.skip) quitInnermostFor(m);
  commandDone(m);
  return kCommandRan;
}

}  // namespace

// (Copies kept apart, each inlined where it is called.)
[[gnu::no_icf]] int runBodyCommand(Machine& m, const DecodedBody& b, int c) { return runCommand(m, b, c); }

[[gnu::no_icf]] int runBodySet(Machine& m, const DecodedBody& b, int c) { return runSet(m, b, b.cmd[c]); }

[[gnu::no_icf]] int runLineCommand(Machine& m, const DecodedBody& b, int c) { return runCommand(m, b, c); }

int runBodyArguments(Machine& m, const DecodedBody& b) {
  for (int k = 0; k < b.count; ++k)
    if (!runSetForm(m, *b.form[k])) return k;
  return b.count;
}

void noteDecodedBody(Machine& m) { ++m.decoded->bodies; }

uint64_t decodedBodies(const Machine& m) { return m.decoded ? m.decoded->bodies : 0; }

}  // namespace tessera::engine
