// The helpers with which every command handler parses its arguments, the same
// way whether or not it executes (skip mode).
//
// Indirection frame, on the value stack, lowest first:
//   indirect text, CR, text length + 1 (1 byte), saved current line (2),
//   saved text pointer (2), saved indirection kind (1), saved context (1).
// In routine context the saved current line is an offset from the start of
// the routine text and the saved text pointer an offset from the current line.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Argument forms left in m.argForm by openArgs.
enum : uint8_t { kArgsPresent = 1, kArgsNoneEol = 2, kArgsNoneSpaces = 3, kArgsSkipIndirect = 4 };

// ":" and a truth-valued expression; m.argForm 1 or 0; a false condition
// sets bit 0 of skip mode.
inline void postconditional(Machine& m);
// The space or line end after the command word; m.argForm as above.
inline void openArgs(Machine& m);
// After an argument: true when the list has ended.
inline bool argSeparator(Machine& m);
// The general forms of the three above, which their inline parts call for
// all but the usual cases.
void postconditionalGeneral(Machine& m);
void openArgsGeneral(Machine& m);
bool argSeparatorGeneral(Machine& m);
// The ":" and truth value after a DO, GOTO or XECUTE argument; true without
// one.  Unlike a command's postconditional it does not set skip mode.
bool argumentCondition(Machine& m);
// Postconditional then openArgs, raising error 14 unless arguments follow
// (argForm 1 or 4).
inline void requireArgs(Machine& m);
// Postconditional then openArgs, raising error 14 if arguments follow.
inline void requireNoArgs(Machine& m);
// Sets bit 0 of the command status: the command finished normally.
inline void commandDone(Machine& m);

// ":" and a number of seconds; true when a timeout was given.  Sets $TEST
// unless in skip mode (inLock: always 1).  *seconds gets the value.
bool timeoutArg(Machine& m, int32_t* seconds, bool inLock = false);

// Name indirection in a name position: with the text pointer on "@", reads
// the name from the indirect text (pushes an indirection frame of kind 1).
// Returns false in skip mode (the name is then to be passed over).
bool nameIndirectionStart(Machine& m);
// After the name has been read: the indirect text must be used up (error 24);
// pops the frame(s).  `afterReference` pops enclosing argument-indirection
// frames whose text has ended too.
void nameIndirectionEnd(Machine& m, bool afterReference);
// Pops the innermost indirection frame, keeping values pushed above it.
void popIndirection(Machine& m);

// A name (letter or "%", then letters and digits); copies up to 8 characters
// as a counted string into `out` (9 bytes); false when no name starts here.
bool parseName(Machine& m, uint8_t* out);

// Entry reference (DO, GOTO): pushes label (string), offset (binary), routine
// (string) as the form requires, then the form byte (0 label, 1 routine,
// 2 both).  Nothing is pushed in skip mode.
void entryReference(Machine& m);
// Line reference: label and optional offset; pushes label and offset.
void lineReference(Machine& m);

}  // namespace tessera

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
namespace tessera {
inline void commandDone(Machine& m) { m.status |= 1; }

// No ":" after the command word: no condition.
inline void postconditional(Machine& m) {
  if (m.cc != kClsColon) {
    m.argForm = 1;
    return;
  }
  postconditionalGeneral(m);
}

// The line end, or one space and an argument that is no indirection, here;
// two spaces, "@" and the errors in the general form.
[[gnu::always_inline]] inline void openArgs(Machine& m) {
  if (m.cc == kClsEnd) {
    m.status |= 2;
    m.argForm = kArgsNoneEol;
    return;
  }
  if (m.cc == kClsSpace) {
    uint8_t next = kCharClass[m.mem[static_cast<uint16_t>(m.tp + 1)]];
    if (next != kClsSpace && next != kClsAt) {
      advance(m);
      m.argForm = kArgsPresent;
      return;
    }
  }
  openArgsGeneral(m);
}

// A comma before an argument that is no indirection, and the list ended by
// the line end or a space outside argument indirection, here; all else in
// the general form.
inline bool argSeparator(Machine& m) {
  if (m.cc == kClsComma && kCharClass[m.mem[static_cast<uint16_t>(m.tp + 1)]] != kClsAt) {
    advance(m);
    m.match = 0;
    return false;
  }
  if (m.indKind != 2 && (m.cc == kClsEnd || m.cc == kClsSpace)) {
    while (m.cc == kClsSpace) advance(m);
    if (m.cc == kClsSemicolon || m.cc == kClsEnd) m.status |= 2;
    m.match = 1;
    return true;
  }
  return argSeparatorGeneral(m);
}

[[gnu::always_inline]] inline void requireArgs(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsNoneEol || m.argForm == kArgsNoneSpaces) raise(m, kErrSpace);
}

inline void requireNoArgs(Machine& m) {
  postconditional(m);
  openArgs(m);
  if (m.argForm == kArgsPresent || m.argForm == kArgsSkipIndirect) raise(m, kErrSpace);
}
}  // namespace tessera
