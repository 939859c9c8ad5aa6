// READ, OPEN, USE and CLOSE on a Machine with the scripted test host, for
// what a piped transcript cannot show: the serial line, timed reads on the
// fake clock, the device state after a failure, and injected file faults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/char_class.h"
#include "base/config_block.h"
#include "base/errors.h"
#include "core/lookup.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "devices/output.h"
#include "host/test_host.h"
#include "values/eval.h"
#include "values/value_stack.h"
#include "variables/pool.h"

namespace tessera {
namespace {

// Runs command lines such as "O 5 U 5 R X" on an in-memory Machine whose console, serial line,
// printer, files and clock belong to a TestHost. A test scripts input or a fault on the host,
// passes a line to run(), which gives the error code or -1, then checks variables through eval()
// and device fields directly. Open devices, unread input and clock time carry over from one run()
// to the next within a test.
constexpr int kC = 2;

struct DeviceCommands : ::testing::Test {
  std::unique_ptr<Machine> mp = std::make_unique<Machine>();
  // Members are initialised in declaration order, so mp has to stay above this reference to it.
  Machine& m = *mp;
  TestHost host;

  DeviceCommands() {
    m.host = &host;
    for (int i = 0; i < kConfigSize; ++i) m.cfg()[i] = kConfigImage.block[i];
    m.top = kPartitionTop;
    m.routineSize = 8192;
    EXPECT_TRUE(poolInit(m));
    m.vsp = kStackArea;
    m.msp = kStackEnd;
    m.context = kCtxDirect;
    devicesInit(m);
    m.globalsDrive = m.routineDrive = m.errorDrive = kC;
    // Once the scripted keys run out the console stays silent instead of reporting its end, so a
    // timed read can reach its deadline.
    host.silentAtEnd = true;
  }

  // Runs the commands of a line (from a buffer that READ does not fill);
  // returns the error raised, or -1.
  int run(const std::string& line) {
    std::memcpy(m.mem + kRoutineXfer, line.data(), line.size());
    m.mem[kRoutineXfer + line.size()] = '\r';
    m.tp = m.curLine = kRoutineXfer;
    rescan(m);
    m.skip = 0;
    uint16_t base = m.vsp;
    try {
      for (;;) {
        while (m.cc == kClsSpace) advance(m);
        if (m.cc == kClsEnd) break;
        // Only bit 0 is cleared before each command; the other skip bits last for the whole line.
        m.skip &= static_cast<uint8_t>(~1);
        m.status = 0;
        Handler h = lookupCommand(m);
        h(m);
        // A handler that leaves status at anything but 1 ends the line early, and run() still
        // returns -1.
        if (m.status != 1) break;
      }
    } catch (const MError& e) {
      // An error can leave values on the stack; dropping them lets a test go on with another
      // run().
      m.vsp = base;
      return e.code;
    }
    EXPECT_EQ(m.vsp, base) << line;
    return -1;
  }

  // The value of an expression as text.
  std::string eval(const std::string& expr) {
    // This overwrites the line run() used. An MError raised here is not caught and fails the test.
    std::memcpy(m.mem + kRoutineXfer, expr.data(), expr.size());
    m.mem[kRoutineXfer + expr.size()] = '\r';
    m.tp = m.curLine = kRoutineXfer;
    rescan(m);
    evaluate(m);
    toString(m);
    uint8_t len = topLen(m);
    std::string s(reinterpret_cast<char*>(m.mem + topStart(m)), len);
    dropValue(m);
    return s;
  }
};

TEST_F(DeviceCommands, TimedConsoleReadEndsWithWhatWasTyped) {
  host.type("AB");
  ASSERT_EQ(run("R X:5"), -1);
  EXPECT_EQ(eval("X"), "AB");
  EXPECT_EQ(m.test, kTestFalse);
  // The 5 second timeout is 5000 ms on the fake clock; the upper bound lets the wait overshoot
  // slightly.
  EXPECT_GE(host.now, 5000);
  EXPECT_LT(host.now, 5100);
  EXPECT_EQ(m.dev[0].x, 2);
  EXPECT_FALSE(m.timedRead);

  // A line ended in time leaves $TEST 1.
  host.typeAt(host.now + 1000, "OK\n");
  ASSERT_EQ(run("R Y:3"), -1);
  EXPECT_EQ(eval("Y"), "OK");
  EXPECT_EQ(m.test, kTestTrue);

  // READ * that runs out stores -1 and leaves $X alone.
  int64_t start = host.now;
  m.dev[0].x = 0;
  ASSERT_EQ(run("R *Z:2"), -1);
  EXPECT_EQ(eval("Z"), "-1");
  EXPECT_EQ(m.test, kTestFalse);
  EXPECT_EQ(host.now - start, 2000);
  EXPECT_EQ(m.dev[0].x, 0);
  EXPECT_FALSE(m.timedRead);
}

TEST_F(DeviceCommands, ReadStarOnTheConsoleTakesControlKeys) {
  host.type(std::string("\x03\x08\x1a", 3));
  m.breakEnable = true;
  ASSERT_EQ(run("R *A,*B,*C"), -1);
  EXPECT_EQ(eval("A_\",\"_B_\",\"_C"), "3,8,26");
  // $X counts one for each key taken, although none is echoed.
  EXPECT_EQ(m.dev[0].x, 3);
  EXPECT_EQ(host.out, "");  // no echo
}

TEST_F(DeviceCommands, SerialLinesEndAtCrOrLfAndCtrlZIsData) {
  // The literal is split because B is a hex digit and would otherwise join the \x1a escape.
  host.serialFeed(std::string("ONE\r\nTWO\nA\x1a" "B\r\n", 15));
  ASSERT_EQ(run("O 5 U 5 R A,B,C"), -1);
  EXPECT_EQ(eval("A"), "ONE");
  EXPECT_EQ(eval("B"), "TWO");
  EXPECT_EQ(eval("C"), std::string("A\x1a" "B", 3));
  // Three lines of three characters: $X adds up across reads and leaves out the line ends.
  EXPECT_EQ(m.dev[5].x, 9);
}

TEST_F(DeviceCommands, SerialReadWithACountDiscardsTheRestOfItsLine) {
  host.serialFeed("ABCDE\r\nNEXT\r\n");
  // X takes AB, then CDE and its line end are dropped, so Y starts at NEXT.
  ASSERT_EQ(run("O 5 U 5 R X#2,Y"), -1);
  EXPECT_EQ(eval("X"), "AB");
  EXPECT_EQ(eval("Y"), "NEXT");
  // The rest of the line arrives later: the discard waits for it.
  host.serialFeed("XY");
  host.serialFeed("Z\r\nLAST\r\n", 3000);
  ASSERT_EQ(run("R X#1,Y"), -1);
  EXPECT_EQ(eval("X"), "X");
  EXPECT_EQ(eval("Y"), "LAST");
}

TEST_F(DeviceCommands, SerialTimeouts) {
  host.serialFeed("PART");
  ASSERT_EQ(run("O 5 U 5 R X:2"), -1);
  EXPECT_EQ(eval("X"), "PART");
  EXPECT_EQ(m.test, kTestFalse);
  ASSERT_EQ(run("R *Y:1"), -1);
  EXPECT_EQ(eval("Y"), "-1");
  EXPECT_EQ(m.test, kTestFalse);
  ASSERT_EQ(run("R Z:0"), -1);
  EXPECT_EQ(eval("Z"), "");
  // The discard after a count keeps the read's time and its $TEST.
  host.serialFeed("ABC");
  // C has no line end after it, so the discard can only time out; $TEST stays 1 because the count
  // of 2 was met.
  ASSERT_EQ(run("R W#2:3"), -1);
  EXPECT_EQ(eval("W"), "AB");
  EXPECT_EQ(m.test, kTestTrue);
  EXPECT_FALSE(m.timedRead);
}

TEST_F(DeviceCommands, SerialAndPrinterOutput) {
  ASSERT_EQ(run("O 5,1 U 5 W \"HI\",! U 1 W \"P\",# C 1,5"), -1);
  EXPECT_EQ(host.serialOut, "HI\r\n");
  EXPECT_EQ(host.printer, "P\r\f");
  // Closing the current device, 1, makes the console current again.
  EXPECT_EQ(m.io, 0);
  EXPECT_EQ(run("U 5"), kErrNotOpen);
}

TEST_F(DeviceCommands, ReadOnThePrinterHasNoInput) {
  ASSERT_EQ(run("O 1 U 1"), -1);
  EXPECT_EQ(run("R X"), kErrNoRead);
  EXPECT_EQ(run("R *X"), kErrNoRead);
  // A READ * that may not wait gives -1 before anything is read.
  EXPECT_EQ(run("R *X:0"), -1);
  EXPECT_EQ(eval("X"), "-1");
}

TEST_F(DeviceCommands, AFailedUseKeepsTheCurrentDevice) {
  ASSERT_EQ(run("O 2 U 2"), -1);
  EXPECT_EQ(run("U 3"), kErrNotOpen);
  EXPECT_EQ(m.io, 2);
  EXPECT_EQ(m.selected, 2);
  EXPECT_EQ(run("U 2:(1:2:3)"), kErrDeviceParam);
  EXPECT_EQ(m.io, 2);
  // Device 3 was never opened, yet the bad parameter is what gets reported.
  EXPECT_EQ(run("C 3:\"00\""), kErrDeviceParam);
  EXPECT_EQ(m.selected, 2);
}

TEST_F(DeviceCommands, SkipModeOnlyParses) {
  m.readLimit = 255;
  // A false postcondition still needs its arguments scanned, or the next command could not be
  // found.
  ASSERT_EQ(run("O:0 2:(:\"SKIP.TXT\") U:0 2 R:0 X#0 C:0 2:\"X\""), -1);
  EXPECT_FALSE(host.hostFileExists(kC, "SKIP.TXT"));
  EXPECT_EQ(m.io, 0);
  EXPECT_EQ(m.dev[2].flags, 0);
}

TEST_F(DeviceCommands, AFailedRecordReadPutsTheLimitBack) {
  host.writeFile(kC, "IN.TXT", "ABCDEF\r\n\x1a");
  ASSERT_EQ(run("O 2:(:\"IN.TXT\") U 2"), -1);
  // Set after OPEN and USE, so the fault hits the first read that READ itself makes.
  host.faults.failReadAt = host.faults.reads + 1;
  EXPECT_EQ(run("R X#3"), kErrDisk);
  // Left at 3, the limit would cut later reads short.
  EXPECT_EQ(m.readLimit, 255);
  EXPECT_FALSE(m.timedRead);
}

TEST_F(DeviceCommands, AFailedRecordWriteAtCloseIsError39) {
  ASSERT_EQ(run("O 2:(:\"OUT.TXT\") U 2 W \"data\""), -1);
  // Four characters do not fill a 128-byte record, so they are still buffered and CLOSE makes the
  // failing write.
  host.faults.failWriteAt = host.faults.writes + 1;
  EXPECT_EQ(run("C 2"), kErrDisk);
}

TEST_F(DeviceCommands, AnOffsetPastAFullRecordAppendsAfterIt) {
  host.writeFile(kC, "FULL.TXT", std::string(126, 'A') + "\r\n");
  // The 126 letters and CR LF fill record 0 with no end mark. Offset 200 lies beyond it, so Z
  // lands at byte 128 and Ctrl-Z pads the second record.
  ASSERT_EQ(run("O 2:(:\"FULL.TXT\":0:200) U 2 W \"Z\" C 2"), -1);
  EXPECT_EQ(host.readFile(kC, "FULL.TXT"), std::string(126, 'A') + "\r\nZ" + std::string(127, '\x1a'));
}

TEST_F(DeviceCommands, RepositioningWritesTheBufferWithItsEndMark) {
  // USE 2:0 has to write the buffered abc before it loads record 0, or READ would find nothing.
  ASSERT_EQ(run("O 2:(:\"NEW.TXT\") U 2 W \"abc\" U 2:0 R X"), -1);
  EXPECT_EQ(eval("X"), "abc");
  EXPECT_EQ(host.readFile(kC, "NEW.TXT"), "abc" + std::string(125, '\x1a'));
  ASSERT_EQ(run("C 2"), -1);
  // CLOSE must not append the same record a second time.
  EXPECT_EQ(host.readFile(kC, "NEW.TXT"), "abc" + std::string(125, '\x1a'));
}

}  // namespace
}  // namespace tessera
