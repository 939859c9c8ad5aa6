// Frames on the value stack: the saved contexts of DO, XECUTE, break and
// indirection (lowest field first; a string value is characters, length,
// type 3; a position is the current line then the text pointer, both 16-bit,
// as offsets from the routine text start and from the current line when the
// context is a routine line):
//   DO frame        position, current label (string), line offset (binary
//                   integer), routine name (string), FOR scope flag, XECUTE
//                   depth, indirection kind, execution context
//   XECUTE frame    XECUTE text, CR, text length + 1, position, current
//                   label, line offset, routine name, FOR scope flag,
//                   indirection kind, execution context
//   break frame     position, current label, line offset, routine name,
//                   indirection kind, FOR scope flag, XECUTE depth, DO depth,
//                   execution context, $IO
//   indirection     indirect text, CR, text length + 1, position,
//                   indirection kind, execution context
//   FOR frame       control variable reference, body start, and per running
//                   parameter: increment, limit, kind, saved text pointer
// The open XECUTE and indirection frames are also noted in Machine::frameTop
// so that an error report can walk them.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

enum : uint8_t { kFrameXecute = 1, kFrameIndirect = 2 };

// The saved position fields of a frame.
void pushPosition(Machine& m);
// Restores the current line and text pointer from the two words at `at`.
void restorePosition(Machine& m, uint16_t at, uint8_t context);
// Pushes the current label, line offset and routine name.
void pushLocation(Machine& m);
// Pops the routine name (re-establishing the routine), line offset, label.
void popLocation(Machine& m);

// Notes an open XECUTE or indirection frame whose top is the stack top.
void noteFrame(Machine& m, uint8_t kind);
// Forgets the innermost noted frame.
void forgetFrame(Machine& m);
// True when the innermost XECUTE level of the current DO level has been
// moved into the routine by a GOTO in its text: its lines come from the
// routine, not from its text.
bool xecuteInRoutine(const Machine& m);
// Records that a GOTO moved the innermost XECUTE level into the routine.
void moveXecuteIntoRoutine(Machine& m);

// Turns the string on top of the stack into XECUTE text and pushes the rest
// of the XECUTE frame; the text becomes the current line.
void pushXecuteFrame(Machine& m);
void popXecuteFrame(Machine& m);

// A frame's bytes assembled off the stack: the largest frame is the break
// frame (4 + 10 + 5 + 10 + 6 bytes).
struct FrameImage {
  static constexpr int kMax = 36;
  uint8_t bytes[kMax + 8];  // names are copied 8 bytes at a time
  uint8_t size = 0;
};
// The DO frame of the current state.  A DO assembles it before its target is
// located (which changes the current label and routine) and pushes it once
// the target is known.
void saveDoFrame(const Machine& m, FrameImage& f);
// Pushes a DO frame saved by saveDoFrame and enters the called level's state.
void pushDoFrame(Machine& m, const FrameImage& f);
// The same in two steps where nothing is on the stack to be popped first:
// writes the DO frame of the current state above the stack top and returns
// its size, or 0 (nothing written) when the stack has less room than the
// largest frame and 8 bytes; then pushes the frame written and enters the
// called level's state.
uint8_t placeDoFrame(Machine& m);
// Puts back the position, label, line offset and routine saved in a DO frame
// image that was not pushed, undoing the target's location: an error then
// shows at the DO.
void restoreDoCaller(Machine& m, const FrameImage& f);
void pushPlacedDoFrame(Machine& m, uint8_t size);
void popDoFrame(Machine& m);
// The break frame: pushes it over the current state, or pops it and restores
// that state (the routine re-established, the device not yet selected).
void pushBreakFrame(Machine& m);
void popBreakFrame(Machine& m);

// Makes the routine with this counted name current again (the routine may
// have to be found in the cache or read from its file).
void reestablishRoutine(Machine& m, const uint8_t* name);
// The same for a name of `len` characters at `chars` (eight bytes are read
// there) when it names the current routine, which is made current again;
// false (nothing done) when it does not.
bool reestablishCurrent(Machine& m, const uint8_t* chars, uint8_t len);

}  // namespace tessera
