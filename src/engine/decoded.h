// The decoded engine: command arguments met again are decoded once into a
// compact form held outside the partition and then run from that form with
// native integers, reading and writing the partition exactly where the text
// interpreter would leave something a program can observe.
//
// A decoded form is found by the place of its text and taken only when the
// same characters are found there (so a changed routine, a new direct-mode
// line or another XECUTE string is simply a miss).  A text is decoded on its
// second sight, so that text run once costs no decoding.  Whenever anything
// is unusual (little stack room, skip mode, indirection, an undefined name,
// a value that is not a whole number, an error about to happen) the engine
// does nothing and the text interpreter runs the argument from its start,
// which nothing has changed yet.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

namespace engine {

// The decoded forms of one machine.
struct DecodedCache;
DecodedCache* newDecodedCache();
void deleteDecodedCache(DecodedCache* c);

// Runs the SET argument at the text pointer from its decoded form; true
// when it did (the text pointer is then after the argument, as the text
// interpreter leaves it), false when the text interpreter has to.  A text
// that was refused costs one compare here.
inline bool runDecodedSetArgument(Machine& m);
bool runDecodedSetSlow(Machine& m);

// Evaluates the IF argument at the text pointer from its decoded form as a
// truth value into *truth (m.argForm too, as the text interpreter leaves
// it); false when the text interpreter has to.
inline bool runDecodedIfArgument(Machine& m, bool* truth);
bool runDecodedIfSlow(Machine& m, bool* truth);

// A FOR body of up to six commands, each one letter: SET (the letter S,
// one space, or a decoded condition after a colon and then one space)
// whose every argument has a decoded form, QUIT with a decoded
// condition and no argument (Q:, two spaces or the line end after it), IF
// with one decoded argument, XECUTE of one string literal that the decoded
// XECUTE has decoded (X, one space, the literal, then a space or the line
// end), DO of one argument whose call site is remembered (D, one space,
// the argument, then a space or the line end; not in a body with an
// XECUTE); spaces between them and the line ending after the last.  The
// places of its arguments and their forms are checked against the text once
// and then run without reading it.  Nothing but the body's own commands
// runs between two runs of the body (the step of the control variable reads
// no text), so the forms stay valid until a break prompt, an error or a
// fallback to the text interpreter lets other text run, after which the
// body is checked again.  A DO's called level runs other text: after it the
// forms' slots and the routines are looked at again.
constexpr int kMaxBodyArguments = 8;
constexpr int kMaxBodyCommands = 6;
// Checks of a body that may fail in a row: enough for the forms after an
// IF that is often false to be decoded by the runs of the text.
constexpr uint8_t kBodyTries = 16;
struct ArgForm;
struct XecuteForm;
enum BodyKind : uint8_t { kBodySet, kBodyQuit, kBodyIf, kBodyXecute, kBodyDo };
struct BodyCommand {
  BodyKind kind;
  uint8_t first, end;  // its arguments (a QUIT's condition is one, an XECUTE's literal or a DO's argument one without a form)
  bool lineEnd;        // the line ends after it
  uint16_t start;      // its command letter
  uint16_t next;       // the next command's letter, or the line end
  XecuteForm* xecute;  // an XECUTE's decoded literal
  ArgForm* condition;  // a SET's condition (S:cond), or null
};
struct DecodedBody {
  uint8_t count = 0;  // arguments; 0 until checked, and after anything unusual
  uint8_t tries = kBodyTries;  // checks left that may fail (the first runs decode)
  uint8_t commands = 0;
  uint32_t readied = 0;  // checks that succeeded (a line's body may be readied again inside its own DO)
  uint16_t at[kMaxBodyArguments];
  ArgForm* form[kMaxBodyArguments];
  BodyCommand cmd[kMaxBodyCommands];
};

// Checks the body whose text starts at `start` and readies b for it; false
// (one try used) when it is not such a body or an argument has no form yet.
bool prepareBody(Machine& m, uint16_t start, DecodedBody* b);

// The routine line whose commands start at `start` (the text pointer of a
// line just fetched in a routine) readied as a body of SET, IF and DO
// commands, or null when it is not such a line or an argument has no form
// yet (16 checks that fail in a row, then none while textGen stays).  Other
// text has run since its last run: the forms' slots are looked at again.
// A line's body is shared by every level that runs the line, so a DO in it
// may ready it again (DecodedBody::readied counts those).
DecodedBody* lineBody(Machine& m, uint16_t start);

// What running a command of a body from its forms came to.
constexpr int kCommandRan = -1;  // it ran whole, as the text interpreter runs it
constexpr int kCommandText = -2;  // nothing changed: the text runs it from its letter
// It ran whole, but other text ran inside it (a break prompt inside an
// XECUTE level): the body is to be checked again.
constexpr int kCommandLeft = -3;
// Runs command c of b from its forms: kCommandRan, kCommandText, or (a SET)
// the index of the first argument that the text interpreter has to run.
int runBodyCommand(Machine& m, const DecodedBody& b, int c);
// Runs command c of b, a SET without a condition, from its forms:
// kCommandRan or the index of the first argument the text has to run.
int runBodySet(Machine& m, const DecodedBody& b, int c);
// True when the readied body b is one SET without a condition (the usual
// FOR body, which runs from runBodySet).
inline bool oneSetBody(const DecodedBody& b) {
  return b.commands == 1 && b.cmd[0].kind == kBodySet && !b.cmd[0].condition;
}
// The same for a routine line's body (a copy of its own, so that each of
// the two callers may have it inlined).
int runLineCommand(Machine& m, const DecodedBody& b, int c);

// Runs b's SET arguments in order from their forms (a body that is one SET
// command, as a called line is); the index of the first that the text
// interpreter has to run (b.count when all ran).
int runBodyArguments(Machine& m, const DecodedBody& b);

// Counts a body run from its decoded arguments (for tests).
void noteDecodedBody(Machine& m);

// The line a DO placed, starting at `start`, when it is one SET command
// (the letter S, one space) whose every argument has a decoded form, then
// one space, a QUIT (Q or q alone) and the line end: its arguments readied
// as for a FOR body, and the place of the Q in *quit; nullptr when it is
// not such a line.  The check against the text is remembered while the
// routines stay as they are.
const DecodedBody* prepareCalledLine(Machine& m, uint16_t start, uint16_t* quit);

// Counts a called line or a routine line's body run from its decoded
// arguments (for tests).
void noteDecodedLine(Machine& m);
// Runs the XECUTE argument at the text pointer when it is a string literal
// (no condition after it) whose text is one SET command of up to four
// decoded arguments, none reading what one ahead of it stores: straight from its form, without the frame, the copied text and
// the nested level, leaving what they would leave; true when it did (the
// text pointer is then after the literal), false when the text interpreter
// has to (nothing has changed).  A literal that was refused costs one
// compare here.
inline bool runDecodedXecute(Machine& m);
bool runDecodedXecuteSlow(Machine& m);
// The decoded form of the XECUTE literal at `at` in m's text, or null: for
// a FOR body, which then runs it with runXecuteForm while the body stays
// readied (nothing but the body runs, so the form stays).
XecuteForm* decodedXecuteAt(Machine& m, uint16_t at);
// Runs the XECUTE of x's literal (the command's arguments opened, in a FOR
// body's usual state) as runDecodedXecute does: kCommandRan (the text
// pointer and its class left to the caller, which places them past the
// literal), kCommandLeft (the text pointer after the literal, the command to
// end from there as the text's does: the break key was found at a poll
// inside the level, which then ran as it runs from its text, or the
// routine was looked for by its name), or kCommandText with nothing
// changed.
int runXecuteForm(Machine& m, XecuteForm& x);
// How many XECUTE arguments the machine has run from their decoded text.
uint64_t decodedXecutes(const Machine& m);

// Forgets every decoded form (core/remembered.h).
void forgetDecoded(Machine& m);

// How many arguments the machine has run from their decoded form, and how
// many FOR bodies and called lines from their decoded arguments.
uint64_t decodedRuns(const Machine& m);
uint64_t decodedBodies(const Machine& m);
uint64_t decodedLines(const Machine& m);

}  // namespace engine
}  // namespace tessera

#include <cstring>

#include "base/char_class.h"
#include "base/partition.h"
#include "engine/decoded_forms.h"

namespace tessera::engine {

// True when the text at the text pointer was refused, or is another text
// at a refused place that is let pass (all but the last of the `retry`
// texts that pass before one is noted, counted here).
inline bool refusedHere(Machine& m) {
  if (DecodedCache* c = m.decoded) {
    ArgForm& f = slotFor(*c, m.tp);
    if (f.at != m.tp || f.state != kRefused) return false;
    uint64_t head;
    std::memcpy(&head, m.mem + m.tp, 8);  // a slot's place lies well below the partition top
    if (head == f.head) return true;
    if (f.retry <= 1) return false;
    --f.retry;
    return true;
  }
  return false;
}

inline bool runDecodedSetArgument(Machine& m) { return !refusedHere(m) && runDecodedSetSlow(m); }

inline bool runDecodedIfArgument(Machine& m, bool* truth) { return !refusedHere(m) && runDecodedIfSlow(m, truth); }

inline bool runDecodedXecute(Machine& m) {
  if (m.cc != kClsQuote) return false;
  if (DecodedCache* c = m.decoded) {
    const XecuteRefusal& r = c->xecuteRefused[m.tp % kXecuteSlots];
    if (r.at == m.tp && load8(m.mem + m.tp) == r.head) return false;
  }
  return runDecodedXecuteSlow(m);
}

}  // namespace tessera::engine
