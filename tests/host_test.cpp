// The host layer: 8.3 names, the drive directories, the POSIX console in
// pipe and terminal mode, signals, printer and serial path, the test host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/dos_names.h"
#include "host/posix_console.h"
#include "host/posix_host.h"
#include "host/posix_signals.h"
#include "host/test_host.h"

namespace tessera {
namespace {

// Drive numbers count from A as 0, so 2 is C; the tests below use 1 for B, 3 for D and 26 as the
// first number past Z.
constexpr int kC = 2;  // the current drive

// ---- names ----

TEST(DosNames, WhichNamesFit) {
  struct Case {
    const char* name;
    bool fits;
  } cases[] = {
      {"A", true},           {"ABCDEFGH.TXT", true}, {"abc.txt", true},   {"GLOBALS.DAT", true},
      {"ABCDEFGHI", false},  {"A.TXTX", false},      {"", false},         {".TXT", false},
      {"A.", false},         {"A.B.C", false},       {".", false},        {"..", false},
      {"A/B", false},        {"A\\B", false},        {"A B", false},      {"A?B", false},
      {"A*", false},         {"A\x01", false},       {"A\x7f", false},    {"../ETC", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fitsDos83(c.name), c.fits) << '"' << c.name << '"';
  // The explicit length 3 keeps the NUL and the B. Built from the plain literal, the string would
  // end at the NUL and be "A", which fits.
  EXPECT_FALSE(fitsDos83(std::string("A\0B", 3)));
}

// A field is 11 bytes, eight for the name and three for the extension, padded with blanks and
// without a dot or a terminating NUL. That is why each std::string here is built with the length
// 11.
TEST(DosNames, FieldsAndPatterns) {
  char f[11];
  nameToField("abc.tx", f);
  EXPECT_EQ(std::string(f, 11), "ABC     TX ");
  EXPECT_EQ(fieldToName(f), "ABC.TX");
  nameToField("ROUTINE", f);
  EXPECT_EQ(std::string(f, 11), "ROUTINE    ");
  EXPECT_EQ(fieldToName(f), "ROUTINE");
  EXPECT_EQ(fieldToName("           "), "");
  EXPECT_EQ(fieldToName("A B        "), "A B");  // not a valid name

  // A question mark stands for any one character, the blank padding included: the eight here cover
  // "TM" and its six blanks.
  EXPECT_TRUE(fieldMatches("????????MMP", "TM      MMP"));
  EXPECT_FALSE(fieldMatches("????????MMP", "TM      DAT"));
  EXPECT_TRUE(fieldMatches("???????????", "X          "));
  EXPECT_TRUE(fieldMatches("A?C        ", "ABC        "));
  // Blanks in a pattern match nothing but blanks, so the pattern's fourth place rejects the D.
  EXPECT_FALSE(fieldMatches("A?C        ", "ABCD       "));
}

// ---- drive directories (through the test host, which shares them) ----

TEST(DriveFiles, LookupIgnoresCaseAndCreateIsUpperCase) {
  TestHost h;
  h.writeFile(kC, "abc.txt", "hello");
  int fh = h.fileOpen(kC, "ABC.TXT");
  ASSERT_GE(fh, 0);
  uint8_t buf[8];
  // Asking for 8 bytes of a 5-byte file gives the short count 5, not an error.
  EXPECT_EQ(h.fileRead(fh, 0, buf, 8), 5);
  h.fileClose(fh);
  EXPECT_TRUE(h.fileExists(kC, "Abc.Txt"));

  // Creating over a differently-cased file empties it; no second file appears.
  fh = h.fileCreate(kC, "ABC.TXT");
  ASSERT_GE(fh, 0);
  h.fileClose(fh);
  EXPECT_EQ(h.readFile(kC, "abc.txt"), "");
  // hostFileExists takes the host's exact spelling, so this shows that the file kept its
  // lower-case name on disk when it was emptied.
  EXPECT_FALSE(h.hostFileExists(kC, "ABC.TXT"));

  fh = h.fileCreate(kC, "new.dat");
  ASSERT_GE(fh, 0);
  EXPECT_TRUE(h.fileWrite(fh, 0, reinterpret_cast<const uint8_t*>("xy"), 2));
  EXPECT_EQ(h.fileSize(fh), 2);
  h.fileClose(fh);
  EXPECT_TRUE(h.hostFileExists(kC, "NEW.DAT"));
  EXPECT_EQ(h.readFile(kC, "NEW.DAT"), "xy");

  EXPECT_TRUE(h.fileDelete(kC, "new.DAT"));
  EXPECT_FALSE(h.fileExists(kC, "NEW.DAT"));
  EXPECT_FALSE(h.fileDelete(kC, "NEW.DAT"));
}

TEST(DriveFiles, OnlyRegular83FilesAreListed) {
  TestHost h;
  h.writeFile(kC, "b.mmp", "");
  h.writeFile(kC, "A.DAT", "");
  h.writeFile(kC, "README", "");
  // This name has 11 characters before the dot and the next one has two dots. Neither fits 8.3, so
  // both must be missing from the list.
  h.writeFile(kC, "toolongname.txt", "");
  h.writeFile(kC, "x.y.z", "");
  mkdir((h.dir() + "/SUB.DIR").c_str(), 0777);
  // The current drive is the temporary directory itself, so these entries stand beside the files
  // above. A link to a regular file is listed like one; the directory and the FIFO are not,
  // although their names fit.
  ASSERT_EQ(symlink((h.dir() + "/A.DAT").c_str(), (h.dir() + "/LINK.DAT").c_str()), 0);
  mkfifo((h.dir() + "/PIPE.DAT").c_str(), 0666);
  std::vector<std::string> want = {"A.DAT", "B.MMP", "LINK.DAT", "README"};
  // The comparison depends on order: the list must be sorted, with b.mmp shown in upper case.
  EXPECT_EQ(h.listFiles(kC), want);
  EXPECT_FALSE(h.fileExists(kC, "SUB.DIR"));
  EXPECT_FALSE(h.fileExists(kC, "PIPE.DAT"));
  // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
  EXPECT_LT(h.fileOpen(kC, "PIPE.DAT"), 0);  // and opening it does not hang
}

TEST(DriveFiles, DrivesAreSubdirectories) {
  TestHost h;
  h.writeFile(1, "ON.B", "b");  // drive B
  h.writeFile(kC, "ON.C", "c");
  EXPECT_TRUE(h.fileExists(1, "ON.B"));
  EXPECT_FALSE(h.fileExists(kC, "ON.B"));
  EXPECT_FALSE(h.fileExists(1, "ON.C"));
  EXPECT_EQ(h.listFiles(1), std::vector<std::string>{"ON.B"});
  // Drive D has no directory: nothing exists there and nothing can be made.
  EXPECT_FALSE(h.fileExists(3, "ON.C"));
  EXPECT_LT(h.fileCreate(3, "NEW.TXT"), 0);
  EXPECT_TRUE(h.listFiles(3).empty());
  // Numbers that are no drive letter.
  EXPECT_LT(h.fileCreate(26, "NEW.TXT"), 0);
  EXPECT_LT(h.fileCreate(-1, "NEW.TXT"), 0);
  EXPECT_LT(h.fileCreate(200, "NEW.TXT"), 0);
}

TEST(DriveFiles, NothingLeavesTheDriveDirectory) {
  TestHost h;
  // Called for its effect: the directory B must exist before links are put into it. Without it the
  // refusals below would prove nothing, as creating on a drive without a directory fails anyway.
  h.driveDir(1);
  // The file lies in the parent of drive B's directory, so "../OUTSIDE.TXT" simply appended to
  // that directory would reach it.
  std::string outside = h.dir() + "/OUTSIDE.TXT";
  { std::ofstream(outside) << "secret"; }
  // Names that would climb out, or name a path, never exist.
  for (const char* n : {"../OUTSIDE.TXT", "..", "B/../OUTSIDE.TXT", "/etc/passwd", "..\\OUTSIDE.TXT"}) {
    EXPECT_LT(h.fileOpen(1, n), 0) << n;
    EXPECT_LT(h.fileCreate(1, n), 0) << n;
    EXPECT_FALSE(h.fileDelete(1, n)) << n;
  }
  // A symbolic link the user put into the drive is followed; deleting it
  // removes the link, not the file.
  ASSERT_EQ(symlink(outside.c_str(), (h.dir() + "/B/LINK.TXT").c_str()), 0);
  EXPECT_TRUE(h.fileExists(1, "LINK.TXT"));
  int lh = h.fileOpen(1, "LINK.TXT");
  ASSERT_GE(lh, 0);
  uint8_t six[6];
  EXPECT_EQ(h.fileRead(lh, 0, six, 6), 6);
  h.fileClose(lh);
  EXPECT_TRUE(h.fileDelete(1, "LINK.TXT"));
  EXPECT_TRUE(std::filesystem::exists(outside));
  // A dangling link is not created through either.
  ASSERT_EQ(symlink((h.dir() + "/MADE.TXT").c_str(), (h.dir() + "/B/DANGLE.TXT").c_str()), 0);
  // An ordinary creating open follows a dangling link and makes its target, which would put a new
  // file outside the drive.
  EXPECT_LT(h.fileCreate(1, "DANGLE.TXT"), 0);
  EXPECT_FALSE(std::filesystem::exists(h.dir() + "/MADE.TXT"));
  // Read after all the attempts, so a create that had slipped through and emptied the file would
  // show here.
  std::ifstream f(outside);
  std::string s;
  f >> s;
  EXPECT_EQ(s, "secret");
}

TEST(TestHostFaults, NthOperationAndDiskFull) {
  TestHost h;
  h.writeFile(kC, "F.DAT", std::string(10, 'x'));
  // The fault hits the second read alone: the first and third of the same four bytes succeed, so
  // the handle stays usable after a failure.
  h.faults.failReadAt = 2;
  int fh = h.fileOpen(kC, "F.DAT");
  uint8_t buf[4];
  EXPECT_EQ(h.fileRead(fh, 0, buf, 4), 4);
  EXPECT_EQ(h.fileRead(fh, 0, buf, 4), -1);
  EXPECT_EQ(h.fileRead(fh, 0, buf, 4), 4);
  h.faults.diskFull = true;
  EXPECT_TRUE(h.fileWrite(fh, 0, buf, 4));    // inside the file: no new space
  // Offset 8 plus 4 bytes ends at 12, past the file's 10 bytes. The write before it ends at 4 and
  // needs no room on the full disk.
  EXPECT_FALSE(h.fileWrite(fh, 8, buf, 4));   // grows it
  EXPECT_LT(h.fileCreate(kC, "G.DAT"), 0);
  h.fileClose(fh);
}

// ---- the test host's console ----

TEST(TestHostConsole, PipeLikeAndTerminalLikePolls) {
  TestHost pipe;
  pipe.type("A\nB\r\nC");
  EXPECT_EQ(pipe.pollKey(), kNoKey);  // type-ahead stays for reads that wait
  EXPECT_TRUE(pipe.keyWaiting());
  // A lone LF and a CR LF pair each become one 13. The last line has no line end, so C is followed
  // directly by the end of input.
  int want[] = {'A', 13, 'B', 13, 'C', kKeyEof};
  for (int w : want) EXPECT_EQ(pipe.waitKey(-1), w);

  TestHost term(true);
  // The key becomes available when the host's own clock reaches 100. Waits move that clock instead
  // of sleeping: 50 ms leads to 50 without a key, then the unlimited wait jumps to 100.
  term.typeAt(100, "x");
  EXPECT_EQ(term.pollKey(), kNoKey);
  EXPECT_EQ(term.waitKey(50), kNoKey);
  EXPECT_EQ(term.now, 50);
  EXPECT_EQ(term.waitKey(-1), 'x');
  EXPECT_EQ(term.now, 100);
  // With this set, used-up input behaves like a silent keyboard: the wait runs out its 30 ms, from
  // 100 to 130, instead of returning kKeyEof.
  term.silentAtEnd = true;
  EXPECT_EQ(term.waitKey(30), kNoKey);
  EXPECT_EQ(term.now, 130);
}

// ---- the POSIX console ----

struct Pipe {
  // Owns both ends. closeWrite marks its end with -1 so that the destructor does not close the
  // same number twice.
  int fd[2];
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  // Nothing reads while this writes, so the text must fit the pipe's buffer or the test would
  // block.
  void put(const std::string& s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void closeWrite() {
    close(fd[1]);
    fd[1] = -1;
  }
};

TEST(PosixConsole, PipeKeysGoOnlyToWaitingReads) {
  Pipe p;
  ConsoleInput in;
  in.init(p.fd[0]);
  EXPECT_FALSE(in.terminal());
  // An empty pipe whose write end is still open means no key yet, not the end of input.
  EXPECT_EQ(in.wait(0), kNoKey);
  EXPECT_FALSE(in.waiting());
  p.put("W 1\nX\r\nY\r\r\n");
  EXPECT_EQ(in.poll(), kNoKey);
  EXPECT_TRUE(in.waiting());
  // In "Y\r\r\n" the first CR is a key of its own and the second joins the LF, which gives 13
  // twice, not three times.
  int want[] = {'W', ' ', '1', 13, 'X', 13, 'Y', 13, 13};
  for (int w : want) EXPECT_EQ(in.wait(-1), w);
  EXPECT_EQ(in.wait(0), kNoKey);
  p.closeWrite();
  EXPECT_TRUE(in.waiting());  // at the end of input: waiting, so a seed wait ends
  EXPECT_EQ(in.wait(-1), kKeyEof);
  // The end of input is lasting: later waits report it again.
  EXPECT_EQ(in.wait(100), kKeyEof);
}

// A pseudo-terminal pair for the terminal-mode tests.
struct Pty {
  // The console under test gets the slave; the test writes to the master as the keyboard.
  int master = -1, slave = -1;
  Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    close(master);
    close(slave);
  }
  void type(const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

TEST(PosixConsole, TerminalRawModeAndRestore) {
  Pty t;
  termios before;
  tcgetattr(t.slave, &before);
  ConsoleInput in;
  in.init(t.slave);
  ASSERT_TRUE(in.terminal());
  termios raw;
  tcgetattr(t.slave, &raw);
  // With ISIG off, Ctrl-C arrives as byte 3 instead of raising a signal, and with ICANON off keys
  // arrive without waiting for a line end.
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  // IXON would swallow Ctrl-S (19) as flow control, and ICRNL would turn Enter's 13 into 10.
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // Control keys arrive as bytes; Enter as CR.
  t.type("\x03\x13\x10\r");
  int want[] = {3, 19, 16, 13};
  for (int w : want) EXPECT_EQ(in.wait(1000), w);
  in.restore();
  termios after;
  tcgetattr(t.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(PosixConsole, SpecialKeySequencesAreDropped) {
  Pty t;
  ConsoleInput in;
  in.init(t.slave);
  // Up arrow, Home, F5, Linux-console F1, SS3 F1, then a, ESC b, ESC alone.
  t.type("\x1b[A\x1b[1~\x1b[15;2~\x1b[[A\x1bOPa\x1b" "b");
  // The five key sequences before the a must vanish whole; a leftover byte such as "~" would be
  // returned here instead.
  EXPECT_EQ(in.wait(1000), 'a');
  // ESC followed by b starts no key sequence, so both come through as separate keys.
  EXPECT_EQ(in.wait(1000), 27);
  EXPECT_EQ(in.wait(1000), 'b');
  t.type("\x1b");
  // Nothing follows this ESC, so the console has to stop waiting for the rest of a sequence and
  // deliver it as a key.
  EXPECT_EQ(in.wait(1000), 27);
  EXPECT_EQ(in.poll(), kNoKey);
  t.type("\x1b[B" "z");
  // A poll does not wait, so the bytes get time to pass through the pseudo-terminal first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(in.poll(), 'z');  // polls see waiting keys in terminal mode
  in.restore();
}

TEST(PosixConsoleDeathTest, EndSignalWakesAWaitAndIsReported) {
  // The body runs in a child process, which keeps its handlers and the signal away from the test
  // runner. The threadsafe style starts the test program afresh for that child instead of just
  // forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installSignalHandlers();
        int fd[2];
        if (pipe(fd) != 0) _exit(3);
        ConsoleInput in;
        in.init(fd[0]);
        std::thread t([] {
          // The delay lets the main thread enter its wait first. The pipe's write end stays open,
          // so kKeyEof cannot come from the pipe and must come from the signal.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          // A signal sent to the process may be handled on either thread, so the wait must wake
          // even when the handler runs on this one.
          kill(getpid(), SIGTERM);
        });
        int k = in.wait(-1);  // nothing ever arrives
        t.join();
        _exit(k == kKeyEof && endSignalled() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Runs f in a child whose working directory is a fresh temporary directory
// and whose stdin is a pipe holding `input`; exits 0 when f returns true.
template <class F>
void inPipeChild(const std::string& input, F f) {
  // The input is written before anything reads it, so it must fit the pipe's buffer; closing the
  // write end then gives f an end of input. The child leaves through _exit, which runs no
  // destructors, so it removes the directory itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestHost dirs;  // only for its temporary directory
        if (chdir(dirs.dir().c_str()) != 0) _exit(3);
        int fd[2];
        if (pipe(fd) != 0) _exit(3);
        if (write(fd[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) _exit(3);
        close(fd[1]);
        dup2(fd[0], 0);
        int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        bool ok = f(dirs);
        std::error_code ec;
        std::filesystem::remove_all(dirs.dir(), ec);
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PosixHostDeathTest, PipeModeDeliversKeysToWaitsOnly) {
  inPipeChild("AB\r\nC", [](TestHost&) {
    PosixHost h;
    bool ok = !h.interactive() && h.pollKey() == kNoKey && h.keyWaiting();
    ok = ok && h.waitKey(-1) == 'A' && h.pollKey() == kNoKey && h.waitKey(-1) == 'B';
    ok = ok && h.waitKey(-1) == 13 && h.waitKey(-1) == 'C' && h.waitKey(-1) == kKeyEof;
    // Running out of piped input gives kKeyEof but does not count as a request to end.
    return ok && !h.endRequested();
  });
}

TEST(PosixHostDeathTest, PrinterFileAndAbsentSerialLine) {
  inPipeChild("", [](TestHost& dirs) {
    {
      // The blocks make the first host's lifetime end before the second begins. The expected
      // "P1\r\n2" shows that a new host appends to the printer file rather than emptying it.
      PosixHost h;
      for (char c : std::string("P1\r\n")) h.printerWrite(static_cast<uint8_t>(c));
      h.consoleFlush();
      h.serialWrite('x');  // no COM1: dropped
      if (h.serialReady() || h.serialRead() != kNoKey) return false;
    }
    {
      PosixHost h;
      h.printerWrite('2');
    }  // flushed at the end
    return dirs.readFile(kC, "PRINTER.TXT") == "P1\r\n2";
  });
}

TEST(PosixHostDeathTest, SerialLineOnAPseudoTerminal) {
  inPipeChild("", [](TestHost& dirs) {
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    // Non-blocking, so that the read loop below can retry for about a second (100 times 10 ms) and
    // then fail instead of hanging.
    fcntl(master, F_SETFL, O_NONBLOCK);
    if (symlink(ttyname(slave), (dirs.dir() + "/COM1").c_str()) != 0) return false;
    // Constructed after the link exists: COM1 in the child's working directory is the host's
    // serial line.
    PosixHost h;
    h.serialWrite('A');
    h.serialWrite(0);
    char got[2] = {};
    for (int i = 0; i < 100 && read(master, got, 2) <= 0; ++i) usleep(10000);
    if (got[0] != 'A') return false;
    // The byte has its top bit set and no line end after it. It must arrive at once and come back
    // as 138, neither cut to seven bits nor negative.
    if (write(master, "\x8a", 1) != 1) return false;
    for (int i = 0; i < 100 && !h.serialReady(); ++i) usleep(10000);
    return h.serialRead() == 0x8a && !h.serialReady();
  });
}

TEST(PosixHostDeathTest, SleepEndsEarlyOnASignal) {
  inPipeChild("", [](TestHost&) {
    // The host must exist before the signal is sent: nothing else in this child catches SIGHUP,
    // whose default action ends the process.
    PosixHost h;
    std::thread t([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      kill(getpid(), SIGHUP);
    });
    int64_t start = h.monotonicMs();
    h.sleepMs(10000);
    t.join();
    // The 5000 ms limit lies far from both the signal at about 30 ms and the full 10000 ms sleep,
    // so a slow machine does not blur the result.
    return h.endRequested() && h.monotonicMs() - start < 5000 && h.waitKey(-1) == kKeyEof;
  });
}

}  // namespace
}  // namespace tessera
