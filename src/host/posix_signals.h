// Signals and terminal restoration for the POSIX host.
//
// SIGTERM, SIGHUP and SIGINT ask for an orderly end: a flag is set and a
// byte written to a self-pipe, so that every wait of the host returns at
// once.  Terminals put into raw mode are registered here and are restored
// at every exit: normal exit (atexit), the end signals, and fatal signals
// (which then take their previous action).
#pragma once

#include <signal.h>
#include <termios.h>

namespace tessera {

// Installs the handlers (once per process; later calls do nothing).
void installSignalHandlers();
// True once an end signal has arrived (or requestEnd was called).
bool endSignalled();
// The flag endSignalled reads.
const volatile sig_atomic_t* endSignalFlag();
// Asks for an orderly end as an end signal would (the console is gone).
void requestEnd();
// Read end of the self-pipe: readable once an end has been asked for.
int wakeFd();

// Remembers the settings of terminal `fd` so that they are put back at exit.
void rememberTerminal(int fd, const termios& saved);
// Puts back every remembered terminal (async-signal-safe; idempotent).
void restoreTerminals();
// Forgets terminal `fd` after putting its settings back.
void releaseTerminal(int fd);

}  // namespace tessera
