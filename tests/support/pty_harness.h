// Runs a program on a pseudo-terminal: start it in a working directory,
// type bytes, read what it writes with timeouts, and look at the terminal
// settings while it runs and after it has ended (the harness keeps the
// terminal side open, so its settings outlive the program).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>

namespace tessera::testing {

class PtyProcess {
 public:
  struct Options {
    std::string exe;
    std::string cwd;
    // The terminal starts in raw mode instead of the usual line mode, so
    // that keys typed before the program starts stay queued as they are.
    bool rawTerminal = false;
    // Bytes typed before the program starts.
    std::string typedAhead;
  };

  explicit PtyProcess(const Options& o);
  ~PtyProcess();  // a program still running is killed
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Types bytes at the terminal.
  void send(const std::string& bytes);
  // Reads output until `needle` occurs at or after `from`; false on timeout.
  bool waitFor(const std::string& needle, int timeoutMs, size_t from = 0);
  // Reads whatever arrives within ms milliseconds.
  void drain(int ms);
  // Everything read so far.
  const std::string& output() const { return out_; }

  // Waits for the program to end; false on timeout.
  bool waitExit(int timeoutMs);
  bool exited() const { return exited_; }
  // The wait status (see waitpid) once exited.
  int status() const { return status_; }
  // The terminal's current settings.
  termios settings() const;

 private:
  bool readSome(int timeoutMs);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string out_;
};

}  // namespace tessera::testing
