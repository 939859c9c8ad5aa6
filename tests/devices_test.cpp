// The device primitives on a Machine with the scripted test host: names and
// record services, the output and input entries, the console line editor
// and key input, the pause and printer-echo keys, the serial line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/config_block.h"
#include "base/errors.h"
#include "base/partition.h"
#include "devices/console.h"
#include "devices/file_services.h"
#include "devices/input.h"
#include "devices/output.h"
#include "devices/serial.h"
#include "host/test_host.h"

namespace tessera {
namespace {

constexpr int kC = 2;

struct Devices : ::testing::Test {
  std::unique_ptr<Machine> mp = std::make_unique<Machine>();
  Machine& m = *mp;
  TestHost host;

  Devices() {
    m.host = &host;
    for (int i = 0; i < kConfigSize; ++i) m.cfg()[i] = kConfigImage.block[i];
    devicesInit(m);
    m.globalsDrive = m.routineDrive = m.errorDrive = kC;
  }

  // The error number f raises, -1 when none.
  template <class F>
  int raised(F f) {
    try {
      f();
    } catch (MError& e) {
      return e.code;
    }
    return -1;
  }

  std::string line(int n) { return std::string(reinterpret_cast<char*>(m.mem + kConsoleLine), static_cast<size_t>(n)); }

  // Opens file device d on `name` as OPEN does: the existing file, or a new one.
  void openDevice(uint8_t d, const char* name) {
    selectDevice(m, d);
    m.dev[d].flags = 0;
    deviceSetName(m, kC, reinterpret_cast<const uint8_t*>(name), static_cast<uint16_t>(strlen(name)));
    if (deviceFileExists(m)) {
      deviceOpenFile(m);
      m.dev[d].input = kInputReadable;
    } else {
      deviceCreateFile(m);
      m.dev[d].input = kInputExhausted;
    }
    m.dev[d].flags = kDevOpen;
    m.dev[d].count = m.dev[d].limit;
  }
  void use(uint8_t d) {
    m.io = d;
    selectDevice(m, d);
  }
  std::string readChars(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(inputChar(m)));
    return s;
  }
};

// ---- names ----

TEST(FileNames, BuildingTheNameField) {
  struct Case {
    const char* text;
    int kind;
    const char* field;
  } cases[] = {
      {"abcdefghij.dat", kKindDevice, "ABCDEFGHDAT"}, {"abc.x", kKindRoutine, "ABC     MMP"},
      {"abc", kKindDevice, "ABC        "},            {"TM", kKindRoutine, "TM      MMP"},
      {"abcdefghij", kKindDevice, "ABCDEFGH   "},    {"x.toolong", kKindDevice, "X       TOO"},
      {"a.b.c", kKindDevice, "A       B.C"},          {"", kKindDevice, "           "},
      {".txt", kKindDevice, "        TXT"},           {"a?c.*", kKindDevice, "A?C     *  "},
      {"abcdefghijkl.m.n", kKindDevice, "ABCDEFGHM.N"},
  };
  for (const Case& c : cases) {
    char f[11];
    buildFileName(f, reinterpret_cast<const uint8_t*>(c.text), static_cast<uint16_t>(strlen(c.text)), c.kind);
    EXPECT_EQ(std::string(f, 11), c.field) << c.text;
  }
}

TEST_F(Devices, FindOpenCreateDeleteByField) {
  host.writeFile(kC, "tm.mmp", "x");
  char f[11];
  buildFileName(f, reinterpret_cast<const uint8_t*>("tm"), 2, kKindRoutine);
  EXPECT_TRUE(findFile(m, kC, f));
  EXPECT_TRUE(findFile(m, kC, "????????MMP"));
  EXPECT_FALSE(findFile(m, kC, "TM         "));  // no extension: another name
  EXPECT_FALSE(findFile(m, 1, f));              // drive B has no directory
  int h = openFile(m, kC, f, kErrFileOpen);
  closeFile(m, h);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(raised([&] { openFile(m, kC, "NONE    MMP", kErrFileOpen); }), kErrFileOpen);
  EXPECT_EQ(raised([&] { openFile(m, 1, f, kErrFileOpen); }), kErrFileOpen);
  // A name that cannot be a file cannot be created.
  EXPECT_EQ(raised([&] { createFile(m, kC, "A/B        "); }), kErrCreate);
  EXPECT_EQ(raised([&] { createFile(m, kC, "           "); }), kErrCreate);
  EXPECT_EQ(raised([&] { createFile(m, kC, "A?B        "); }), kErrCreate);
  host.faults.diskFull = true;
  EXPECT_EQ(raised([&] { createFile(m, kC, "NEW     DAT"); }), kErrCreate);
  host.faults.diskFull = false;

  DirSearch s;
  char found[11];
  host.writeFile(kC, "A.MMP", "");
  host.writeFile(kC, "B.DAT", "");
  ASSERT_TRUE(s.first(m, kC, "????????MMP", found));
  EXPECT_EQ(std::string(found, 11), "A       MMP");
  ASSERT_TRUE(s.next(found));
  EXPECT_EQ(std::string(found, 11), "TM      MMP");
  EXPECT_FALSE(s.next(found));

  deleteFile(m, kC, "????????MMP");
  EXPECT_FALSE(findFile(m, kC, "????????MMP"));
  EXPECT_TRUE(findFile(m, kC, "B       DAT"));
}

// ---- records ----

TEST_F(Devices, SequentialRecordsAndTheDataLength) {
  host.writeFile(kC, "R.DAT", std::string(128, 'a') + std::string(10, 'b') + "\x1a" + std::string(117, 'c') +
                                  std::string(44, 'd'));
  int h = openFile(m, kC, "R       DAT", kErrFileOpen);
  EXPECT_EQ(fileRecords(m, h), 3);
  uint32_t rec = 0;
  uint8_t buf[128];
  EXPECT_EQ(readNextRecord(m, h, rec, buf), 128);
  EXPECT_EQ(readNextRecord(m, h, rec, buf), 10);  // stops at the Ctrl-Z
  // A short last record holds its bytes and then Ctrl-Z.
  EXPECT_EQ(readNextRecord(m, h, rec, buf), 44);
  EXPECT_EQ(buf[43], 'd');
  EXPECT_EQ(buf[44], kCtrlZ);
  EXPECT_EQ(rec, 3u);
  // At the end: Ctrl-Z in the first byte, position kept.
  buf[0] = 0;
  EXPECT_EQ(readNextRecord(m, h, rec, buf), 0);
  EXPECT_EQ(buf[0], kCtrlZ);
  EXPECT_EQ(rec, 3u);
  host.faults.failReadAt = host.faults.reads + 1;
  EXPECT_EQ(raised([&] { readNextRecord(m, h, rec, buf); }), kErrDisk);
  closeFile(m, h);
}

TEST_F(Devices, NumberedRecordReads) {
  host.writeFile(kC, "N.DAT", std::string(128, 'a') + std::string(128, 'b') + "cc");
  int h = openFile(m, kC, "N       DAT", kErrFileOpen);
  uint32_t rec = 9;
  uint8_t buf[128];
  readRecordAt(m, h, 1, rec, buf);
  EXPECT_EQ(buf[0], 'b');
  EXPECT_EQ(rec, 1u);  // the current record, not advanced
  readRecordAt(m, h, 2, rec, buf);  // a partial last record is accepted
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "cc\x1a");
  for (int32_t n : {3, 65535, 65536, -1, INT32_MAX})
    EXPECT_EQ(raised([&] { readRecordAt(m, h, n, rec, buf); }), kErrDeviceParam) << n;
  EXPECT_EQ(rec, 2u);
  closeFile(m, h);
  int e = createFile(m, kC, "EMPTY   DAT");
  EXPECT_EQ(fileRecords(m, e), 0);
  EXPECT_EQ(raised([&] { readRecordAt(m, e, 0, rec, buf); }), kErrDeviceParam);
  closeFile(m, e);
}

TEST_F(Devices, RecordWritesAndFailures) {
  int h = createFile(m, kC, "W       DAT");
  uint32_t rec = 0;
  uint8_t buf[128];
  memset(buf, 'x', 128);
  writeNextRecord(m, h, rec, buf);
  memset(buf, 'y', 128);
  writeNextRecord(m, h, rec, buf);
  EXPECT_EQ(rec, 2u);
  EXPECT_EQ(host.readFile(kC, "W.DAT"), std::string(128, 'x') + std::string(128, 'y'));
  host.faults.diskFull = true;
  EXPECT_EQ(raised([&] { writeNextRecord(m, h, rec, buf); }), kErrDisk);
  EXPECT_EQ(rec, 2u);
  closeFile(m, h);
  EXPECT_EQ(raised([&] { writeNextRecord(m, h, rec, buf); }), kErrDisk);  // closed handle
}

TEST_F(Devices, GlobalBlocksAreSixRecords) {
  EXPECT_EQ(raised([&] { openGlobalFile(m); }), kErrGlobalsFile);
  host.writeFile(kC, "globals.dat", std::string(768 * 2, '\0'));
  openGlobalFile(m);
  uint8_t blk[768], back[768];
  for (int i = 0; i < 768; ++i) blk[i] = static_cast<uint8_t>(i * 7);
  writeGlobalBlock(m, 3, blk);  // extends the file
  readGlobalBlock(m, 3, back);
  EXPECT_EQ(memcmp(blk, back, 768), 0);
  EXPECT_EQ(host.readFile(kC, "globals.dat").size(), 768u * 4);
  EXPECT_EQ(raised([&] { readGlobalBlock(m, 4, back); }), kErrDisk);  // beyond the end
  EXPECT_EQ(raised([&] { readGlobalBlock(m, 60000, back); }), kErrDisk);
  host.faults.failWriteAt = host.faults.writes + 1;
  EXPECT_EQ(raised([&] { writeGlobalBlock(m, 1, blk); }), kErrDisk);
  closeGlobalFile(m);
  EXPECT_EQ(m.gf.handle, -1);
  // A block whose six records are not all there cannot be read.
  host.writeFile(kC, "GLOBALS.DAT", std::string(768 + 640, '\1'));
  openGlobalFile(m);
  EXPECT_EQ(raised([&] { readGlobalBlock(m, 1, back); }), kErrDisk);
  closeGlobalFile(m);
}

// ---- file devices: output and input entries ----

TEST_F(Devices, WritingExactly128CharactersWritesOneRecord) {
  openDevice(2, "out.txt");
  use(2);
  for (int i = 0; i < 127; ++i) outputChar(m, static_cast<uint8_t>('A' + i % 26));
  EXPECT_EQ(host.readFile(kC, "OUT.TXT"), "");
  outputChar(m, '!');
  std::string f = host.readFile(kC, "OUT.TXT");
  ASSERT_EQ(f.size(), 128u);
  EXPECT_EQ(f[0], 'A');
  EXPECT_EQ(f[127], '!');
  const Device& d = m.dev[2];
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(d.bufPos, d.bufStart);
  EXPECT_TRUE(d.flags & kDevActive);
  EXPECT_EQ(d.record, 1u);
  // The console's $X/$Y and buffer are untouched.
  EXPECT_EQ(host.out, "");
}

TEST_F(Devices, RecordWriteFailureOnOutput) {
  openDevice(3, "full.txt");
  use(3);
  host.faults.diskFull = true;
  for (int i = 0; i < 127; ++i) outputChar(m, 'x');
  EXPECT_EQ(raised([&] { outputChar(m, 'x'); }), kErrDisk);
}

TEST_F(Devices, OutputGoesToTheCurrentDevice) {
  use(1);
  outputChar(m, 'P');
  use(5);
  outputChar(m, 'S');
  use(0);
  outputChar(m, 'C');
  EXPECT_EQ(host.printer, "P");
  EXPECT_EQ(host.serialOut, "S");
  EXPECT_EQ(host.out, "C");
}

TEST_F(Devices, InputEntryReadsLinesAndStopsAtCtrlZ) {
  host.writeFile(kC, "IN.TXT", "ONE\r\nTWO\r\n\x1a");
  openDevice(4, "in.txt");
  use(4);
  EXPECT_EQ(readChars(10), "ONE\r\nTWO\r\n");
  EXPECT_EQ(readChars(3), "\x1a\x1a\x1a");  // returned again and again, never consumed
  EXPECT_EQ(m.dev[4].count, 10);
}

TEST_F(Devices, InputEntryAcrossRecordsToTheEnd) {
  // Exactly one record without an end mark: the next read finds the end of file.
  host.writeFile(kC, "ONE.TXT", std::string(128, 'q'));
  openDevice(2, "ONE.TXT");
  use(2);
  EXPECT_EQ(readChars(128), std::string(128, 'q'));
  EXPECT_EQ(inputChar(m), kCtrlZ);
  EXPECT_EQ(inputChar(m), kCtrlZ);
  // A file written elsewhere without an end mark: its data, then Ctrl-Z.
  host.writeFile(kC, "UNIX.TXT", "A\r\nB\r\n");
  openDevice(3, "UNIX.TXT");
  use(3);
  EXPECT_EQ(readChars(7), "A\r\nB\r\n\x1a");
}

TEST_F(Devices, PositionedReadStepsOverTheBufferedRecord) {
  host.writeFile(kC, "P.TXT", std::string(128, 'a') + std::string(128, 'b') + std::string(128, 'c'));
  openDevice(2, "P.TXT");
  use(2);
  Device& d = m.dev[2];
  deviceReadRecord(m, 1);  // as USE 2:1 positions
  d.count = 0;
  d.bufPos = d.bufStart;
  d.flags |= kDevActive | kDevStepOver;
  EXPECT_EQ(readChars(128), std::string(128, 'b'));
  EXPECT_EQ(inputChar(m), 'c');
}

TEST_F(Devices, WritingThenReadingAPositionedRecord) {
  host.writeFile(kC, "M.TXT", std::string(128, 'a') + std::string(128, 'b') + std::string(128, 'c'));
  openDevice(2, "M.TXT");
  use(2);
  Device& d = m.dev[2];
  deviceReadRecord(m, 0);
  d.count = 0;
  d.bufPos = d.bufStart;
  d.flags |= kDevActive | kDevStepOver;
  outputChar(m, 'X');
  EXPECT_EQ(readChars(127), std::string(127, 'a'));
  // The changed record goes back to its own place, and reading goes on with
  // the record after it: nothing skipped, nothing copied.
  EXPECT_EQ(inputChar(m), 'b');
  EXPECT_EQ(readChars(127), std::string(127, 'b'));
  EXPECT_EQ(inputChar(m), 'c');
  EXPECT_EQ(host.readFile(kC, "M.TXT"),
            "X" + std::string(127, 'a') + std::string(128, 'b') + std::string(128, 'c'));
}

TEST_F(Devices, DeviceOpenResolvesAPatternAndDeleteRemovesOnlyThatFile) {
  host.writeFile(kC, "ABC.TXT", "1");
  host.writeFile(kC, "AXC.TXT", "2");
  openDevice(2, "A?C.TXT");
  EXPECT_EQ(std::string(m.dev[2].name, 11), "ABC     TXT");
  deviceDeleteFile(m);
  EXPECT_FALSE(host.hostFileExists(kC, "ABC.TXT"));
  EXPECT_TRUE(host.hostFileExists(kC, "AXC.TXT"));
  EXPECT_EQ(m.dev[2].handle, -1);
  // Reopening a device closes the file it had.
  openDevice(3, "AXC.TXT");
  int first = m.dev[3].handle;
  deviceOpenFile(m);
  EXPECT_EQ(m.dev[3].handle, first);  // the old handle was released and reused
  selectDevice(m, 4);
  deviceSetName(m, kC, reinterpret_cast<const uint8_t*>("none"), 4);
  EXPECT_EQ(raised([&] { deviceOpenFile(m); }), kErrFileOpen);
  deviceSetName(m, kC, reinterpret_cast<const uint8_t*>("a\x01"), 2);
  EXPECT_FALSE(deviceFileExists(m));
  EXPECT_EQ(raised([&] { deviceCreateFile(m); }), kErrCreate);
}

// ---- the console line editor ----

TEST_F(Devices, LineEditorKeys) {
  struct Case {
    const char* keys;
    const char* line;  // the characters kept
    const char* echo;
  } cases[] = {
      {"W 1\r", "W 1", "W 1"},
      {"AB\bC\r", "AC", "AB\b \bC"},
      {"AB\x7f\x7f\x7fX\r", "X", "AB\b \b\b \bX"},
      {"\b\x7f\x18Q\r", "Q", "Q"},  // nothing typed: BS, DEL, Ctrl-X do nothing
      {"ABC\x18" "D\r", "D", "ABC\b \b\b \b\b \bD"},
      {"A\x01" "BC\r", "ABC", "A"},  // Ctrl-A hides the rest of the line
      {"A\x01" "BC\x18" "D\r", "D", "A"},  // and Ctrl-X keeps it hidden
      {"A\tB\r", "A\tB", "A B"},  // TAB is kept, echoed as a space
      {"A\x02\x1b\n" "B\r", "AB", "AB"},  // other control keys are ignored
      {"\xe9\xff\r", "\xe9\xff", "\xe9\xff"},
      {"\r", "", ""},
  };
  for (const Case& c : cases) {
    TestHost h(true);
    m.host = &h;
    h.type(c.keys);
    int n = -1;
    EXPECT_NO_THROW(n = consoleLineInput(m)) << c.keys;
    if (n < 0) continue;
    EXPECT_EQ(line(n), c.line) << c.keys;
    EXPECT_EQ(m.mem[kConsoleLine + n], 13) << c.keys;
    EXPECT_EQ(h.out, c.echo) << c.keys;
  }
  m.host = &host;
}

TEST_F(Devices, LineEditorLengthLimits) {
  host.type(std::string(300, 'z'));
  EXPECT_EQ(consoleLineInput(m), 255);  // ends by itself, no CR stored
  EXPECT_EQ(line(255), std::string(255, 'z'));
  EXPECT_EQ(host.keysLeft(), 45u);
  m.readLimit = 3;
  TestHost h;
  m.host = &h;
  h.type("ABCD\r");
  EXPECT_EQ(consoleLineInput(m), 3);
  EXPECT_EQ(line(3), "ABC");
  EXPECT_EQ(h.keysLeft(), 2u);
  m.host = &host;
}

TEST_F(Devices, LineEditorEchoPrinterAndBreak) {
  m.echoMask = 0;  // console echo off
  host.type("AB\bC\r");
  EXPECT_EQ(consoleLineInput(m), 2);
  EXPECT_EQ(host.out, "");
  m.echoMask = 0xFF;
  host.type("A\x10" "B\x10" "C\r");  // Ctrl-P toggles printer echo
  EXPECT_EQ(consoleLineInput(m), 3);
  EXPECT_EQ(line(3), "ABC");
  EXPECT_EQ(host.printer, "B");
  EXPECT_FALSE(m.printerEcho);

  host.type("W 1\x03" "X\r");
  m.breakEnable = false;  // Ctrl-C ignored
  EXPECT_EQ(consoleLineInput(m), 4);
  EXPECT_EQ(line(4), "W 1X");
  m.breakEnable = true;
  host.type("W 1\x03");
  EXPECT_THROW(consoleLineInput(m), Abort);
  // The end of console input ends the interpreter.
  host.type("W");
  EXPECT_THROW(consoleLineInput(m), Exit);
  host.end = true;
  host.type("abc\r");
  EXPECT_THROW(consoleLineInput(m), Exit);
}

// ---- timed reads on the fake clock ----

TEST_F(Devices, TimedLineInputEndsWithWhatWasTyped) {
  host.silentAtEnd = true;
  host.typeAt(1000, "A");
  host.typeAt(2000, "B");
  m.timedRead = true;
  m.timedDeadlineMs = host.now + 5000;
  m.test = kTestTrue;
  EXPECT_EQ(consoleLineInput(m), 2);
  EXPECT_EQ(line(2), "AB");
  EXPECT_EQ(m.mem[kConsoleLine + 2], 13);
  EXPECT_EQ(m.test, kTestFalse);
  EXPECT_FALSE(m.timedRead);
  EXPECT_EQ(host.now, 5000);
}

TEST_F(Devices, TimedKeyInput) {
  host.silentAtEnd = true;
  host.typeAt(300, "k");
  m.timedRead = true;
  m.timedDeadlineMs = 1000;
  m.test = kTestTrue;
  EXPECT_EQ(consoleKeyInput(m), 'k');
  EXPECT_EQ(m.test, kTestTrue);
  EXPECT_EQ(host.now, 300);
  EXPECT_EQ(consoleKeyInput(m), 13);  // timed out
  EXPECT_EQ(m.test, kTestFalse);
  EXPECT_EQ(host.now, 1000);
  // Without the timed-read flag a key is awaited for ever.
  m.timedRead = false;
  host.typeAt(90000, "\x03");
  EXPECT_EQ(consoleKeyInput(m), 3);  // every key is a character here
}

TEST_F(Devices, TerminalPassThrough) {
  host.silentAtEnd = true;
  host.type("\x07" "hi");
  host.serialFeed(std::string("o\xebk\0!", 5), 50);
  host.typeAt(400, "\x07" "Z");
  m.timedRead = true;
  m.timedDeadlineMs = 200;  // the time spent in pass-through does not count
  EXPECT_EQ(consoleKeyInput(m), 'Z');
  EXPECT_EQ(host.serialOut, std::string("\0hi", 3));
  EXPECT_EQ(host.out, "okk!");  // bit 7 cleared, NUL dropped
  EXPECT_NE(m.test, kTestFalse);
}

// ---- console output: pause, printer echo, clear ----

TEST_F(Devices, PauseKeyAndPrinterEcho) {
  host.terminalLike = true;
  host.type("\x13");  // Ctrl-S typed during output
  host.typeAt(500, "x");
  consoleOut(m, 'A');  // waits for the key that resumes, and consumes it
  EXPECT_EQ(host.out, "A");
  EXPECT_EQ(host.now, 500);
  EXPECT_EQ(host.keysLeft(), 0u);
  EXPECT_FALSE(m.pause);

  host.type("q\x10");  // an ordinary key is lost; Ctrl-P turns echo on
  consoleOut(m, 'B');
  consoleOut(m, 'C');
  EXPECT_EQ(host.out, "ABC");
  EXPECT_EQ(host.printer, "C");
  EXPECT_EQ(host.keysLeft(), 0u);
  host.type("\x10");
  consoleNewLine(m);
  EXPECT_EQ(host.printer, "C");

  host.type("\x13\x03");  // Ctrl-C ending a pause aborts when break is on
  EXPECT_THROW(consoleOut(m, 'D'), Abort);
  m.breakEnable = false;
  host.type("\x13\x03");
  consoleOut(m, 'E');
  EXPECT_EQ(host.out, "ABC\r\nE");
  host.type("\x03");  // a Ctrl-C during output is dropped
  consoleOut(m, 'F');
  EXPECT_EQ(host.keysLeft(), 0u);
}

TEST_F(Devices, PipeConsoleKeepsTypeAheadDuringOutput) {
  host.type("\x13" "W 1\r");
  consoleCString(m, "hello");
  EXPECT_EQ(host.out, "hello");
  EXPECT_EQ(host.keysLeft(), 5u);
  EXPECT_EQ(pollKeyRaw(m), -1);
}

TEST_F(Devices, ClearScreenUsesTheConfiguredSequence) {
  m.printerEcho = true;
  consoleClear(m);
  EXPECT_EQ(host.out, "\x1b[2J\x1b[H");
  EXPECT_EQ(host.printer, "");  // not echoed to the printer
  host.out.clear();
  m.cfg()[kCfgClearLen] = 1;
  m.cfg()[kCfgClearSeq] = 12;
  consoleClear(m);
  EXPECT_EQ(host.out, "\x0c\x1b[H");
  host.out.clear();
  m.cfg()[kCfgClearLen] = 200;  // longer than its field: the field is the limit
  consoleClear(m);
  EXPECT_EQ(host.out.size(), static_cast<size_t>(kCfgClearMax + 3));
}

TEST_F(Devices, PollAndHelpers) {
  host.terminalLike = true;
  host.type("\x13");
  int k = pollKeyRaw(m);
  EXPECT_EQ(k, 19);
  EXPECT_TRUE(handlePauseEchoKey(m, k));
  EXPECT_TRUE(m.pause);
  EXPECT_TRUE(handlePauseEchoKey(m, 16));
  EXPECT_TRUE(m.printerEcho);
  EXPECT_FALSE(handlePauseEchoKey(m, 'a'));
  EXPECT_EQ(pollKeyRaw(m), -1);
  host.end = true;  // a signal: every poll ends the interpreter
  EXPECT_THROW(pollKeyRaw(m), Exit);
  EXPECT_THROW(consoleOut(m, 'x'), Exit);
}

// ---- console input entry ----

TEST_F(Devices, ConsoleInputEntryReadsAFreshLine) {
  use(0);
  host.type("AB\r");
  forceRefill(m);
  EXPECT_EQ(readChars(3), "AB\r");
  EXPECT_EQ(host.out, "AB");
  selectDevice(m, 1);
  EXPECT_EQ(inputChar(m), kCtrlZ);  // the printer has no input
}

// ---- the serial line ----

TEST_F(Devices, SerialLineInput) {
  host.serialFeed("HELLO\r\nNEXT");
  EXPECT_EQ(serialLineInput(m), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.mem + kSerialBuf), 7), "HELLO\r\n");
  m.readLimit = 2;
  EXPECT_EQ(serialLineInput(m), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.mem + kSerialBuf), 2), "NE");
  m.readLimit = 255;
  host.serialFeed(std::string(300, 's'));
  EXPECT_EQ(serialLineInput(m), 255);  // the rest of the line, then 253 more
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.mem + kSerialBuf), 3), "XTs");
}

TEST_F(Devices, SerialTimeouts) {
  host.serialFeed("AB");
  m.timedRead = true;
  m.timedDeadlineMs = 3000;
  m.test = kTestTrue;
  EXPECT_EQ(serialLineInput(m), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.mem + kSerialBuf), 4), "AB\r\n");
  EXPECT_EQ(m.test, kTestFalse);
  EXPECT_FALSE(m.timedRead);
  EXPECT_GE(host.now, 3000);
  EXPECT_LT(host.now, 3100);

  m.timedRead = true;
  m.timedDeadlineMs = host.now + 1000;
  m.test = kTestTrue;
  host.serialFeed("z", host.now + 400);
  EXPECT_EQ(serialCharInput(m), 'z');
  EXPECT_EQ(m.test, kTestTrue);
  EXPECT_FALSE(serialStatus(m));
  EXPECT_EQ(serialCharInput(m), 10);
  EXPECT_EQ(m.test, kTestFalse);
}

TEST_F(Devices, SerialWaitHonoursBreakAndSignals) {
  host.terminalLike = true;
  host.typeAt(100, "\x03");
  m.context = kCtxDirect;
  EXPECT_THROW(serialCharInput(m), Abort);  // Ctrl-C in direct mode aborts
  host.end = true;
  EXPECT_THROW(serialCharInput(m), Exit);
}

}  // namespace
}  // namespace tessera
