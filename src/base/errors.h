// Raising errors.  Every fault is an error number 0..55, raised where it is
// found; raising never returns.  The number travels in an MError exception to
// the command loop that takes the error trap, or to the top-level reset that
// reports it.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

struct MError {
  int code;
};

// Ctrl-C at the prompt, HALT inside DO or XECUTE: back to direct mode, no message.
struct Abort {};

// The end of the interpreter (HALT, the end of a start-up run, EOF, a signal).
struct Exit {
  int status = 0;
};

// Error numbers used by name in the code.
enum ErrorCode : int {
  kErrLabelNoSpace = 0,
  kErrStack = 1,
  kErrOverflow = 2,
  kErrUndefLocal = 3,
  kErrCommand = 5,
  kErrUndefGlobal = 7,
  kErrCreate = 9,
  kErrRoutineFull = 10,
  kErrTooLong = 11,
  kErrParen = 12,
  kErrApostrophe = 13,
  kErrSpace = 14,
  kErrKeyLong = 15,
  kErrDivZero = 17,
  kErrLiteral = 18,
  kErrOperand = 20,
  kErrPattern = 21,
  kErrComma = 22,
  kErrName = 23,
  kErrIndirection = 24,
  kErrNumber = 26,
  kErrEquals = 27,
  kErrEntryRef = 28,
  kErrArgument = 30,
  kErrSymbols = 31,
  kErrType = 32,
  kErrLabelExists = 33,
  kErrLabel = 34,
  kErrSelect = 35,
  kErrNaked = 36,
  kErrGlobalsFile = 37,
  kErrFileOpen = 38,
  kErrDisk = 39,
  kErrNoName = 40,
  kErrExists = 41,
  kErrUnsaved = 42,
  kErrInBreak = 44,
  kErrUnsubscripted = 46,
  kErrSubscript = 47,
  kErrDeviceParam = 48,
  kErrNotOpen = 49,
  kErrGlobalsFull = 50,
  kErrNoRead = 51,
  kErrDevice = 52,
  kErrRepeat = 54,
  kErrReadCount = 55,
};

// Raises error `code`: unwinds to the error trap or to the report.
[[noreturn]] void raise(Machine& m, int code);

}  // namespace tessera
