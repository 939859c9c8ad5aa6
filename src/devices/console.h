// The console: output with the pause and printer-echo keys, the line editor
// and key input with timeouts.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

// Writes one character to the console whatever the current device: polls the
// keyboard first (Ctrl-S pause, Ctrl-P printer echo, other keys dropped),
// honours the pause, echoes to the printer when printer echo is on.
// Ctrl-C ending a pause aborts when break is enabled.
void consoleOut(Machine& m, uint8_t c);
// Writes the echo of a typed key: to the console (and the printer when
// printer echo is on) without polling the keyboard, so that keys typed
// ahead of the echo are kept for the line being read.
void consoleEcho(Machine& m, uint8_t c);
// CR LF through consoleOut.
void consoleNewLine(Machine& m);
// A run of characters through consoleOut.
void consoleText(Machine& m, const uint8_t* s, uint16_t n);
void consoleCString(Machine& m, const char* s);
// The counted string at offset off of the partition through consoleOut.
void consoleCounted(Machine& m, uint16_t off);
// BS, space, BS through consoleEcho: removes one echoed character.
void consoleErase(Machine& m);
// Clears the console screen (the config block's clear sequence, then ESC [H).
void consoleClear(Machine& m);

// Fills the console line buffer from the keyboard with editing; returns the
// count of characters kept (the closing CR is stored after them, not counted,
// unless the line ended by reaching 255 or the READ length limit).
// Clears the timed-read flag at the end.
int consoleLineInput(Machine& m);
// One key, no echo, honouring the timed-read flag (CR on timeout, $TEST := 0).
// Ctrl-G enters terminal pass-through to the serial line.
uint8_t consoleKeyInput(Machine& m);

// Reads one waiting key without waiting; -1 when none (the poll between
// commands uses this).  An end asked for by the host (a signal) throws Exit.
int pollKeyRaw(Machine& m);
// Acts on Ctrl-S (pause) and Ctrl-P (printer echo); returns true when the key
// was one of them.
bool handlePauseEchoKey(Machine& m, int key);
// Waits up to timeoutMs (< 0: for ever) for a key; -1 on timeout.  The end
// of console input, or an end asked for by the host, throws Exit{0}.
int waitKeyOrExit(Machine& m, int64_t timeoutMs);

}  // namespace tessera
