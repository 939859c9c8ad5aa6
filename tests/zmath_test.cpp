// Square root, logarithm and exponential of $ZMATH, and the checksums of
// $ZADD and $ZCHECK.
#include <string>

#include "decimal/arith.h"
#include "decimal/zmath.h"
#include "decimal_fixture.h"

namespace tessera {
namespace {

using testing::decimalOf;
using testing::errorOf;
using testing::newMachine;
using testing::pushText;
using testing::textOf;

// One row of the table: n is the function code handed to zmathCompute, x the argument as decimal
// text, and result the exact text expected back, so a change in the last digit fails.
struct Case {
  int n;
  const char* x;
  const char* result;
};

TEST(ZMath, Values) {
  // Code 1 is the square root, 2 the natural logarithm and 3 the exponential. Some rows hold the
  // approximation's own last digits: the root of .01 is expected as .100000447 and the logarithm
  // of 1 as .000000001975, so a more exact algorithm would need new rows.
  const Case cases[] = {
      {1, "2", "1.41421356"},
      {1, "2.25", "1.5"},
      {1, "123.456", "11.1110756"},
      {1, "10000", "100"},
      {1, "100000000000000000000", "10000000000"},
      {1, "0", "0"},
      {1, ".338412", ".581731897"},
      {1, ".25", ".5"},
      {1, ".001", ".0316227766"},
      {1, ".01", ".100000447"},
      {1, ".0001", ".0100000447"},
      {2, "2", ".69314718"},
      {2, "100", "4.60517019"},
      {2, ".001", "-6.90775528"},
      {2, "100000000000", "25.328436"},
      {2, "1", ".000000001975"},
      {3, "1", "2.7182818"},
      {3, "2", "7.3890561"},
      {3, "-1", ".36787944"},
      {3, "10", "22026.466"},
      {3, "0", "1"},
  };
  for (const auto& c : cases) {
    auto m = newMachine();
    Decimal x = decimalOf(*m, c.x);
    EXPECT_EQ(textOf(*m, zmathCompute(*m, c.n, x)), c.result) << c.n << "," << c.x;
  }
}

TEST(ZMath, BinaryArgumentsGiveTheSameResults) {
  auto m = newMachine();
  Decimal x;
  // Builds the argument from an integer instead of parsing text; the results must match the rows
  // for "2" and "-1" in Values.
  decFromInt(x, 2);
  EXPECT_EQ(textOf(*m, zmathCompute(*m, 1, x)), "1.41421356");
  decFromInt(x, -1);
  EXPECT_EQ(textOf(*m, zmathCompute(*m, 3, x)), ".36787944");
}

TEST(ZMath, LargeArguments) {
  auto m = newMachine();
  // With 12 or more integer digits c is sqrt(10) * 10^k exactly, so the
  // logarithms of 10^12 and 10^11 differ by ln 10 up to the last digits.
  Decimal a = zmathCompute(*m, 2, decimalOf(*m, "1000000000000"));
  Decimal b = zmathCompute(*m, 2, decimalOf(*m, "100000000000"));
  Decimal diff;
  decSub(*m, a, b, diff);
  // The 6 counts significant digits: ln 10 = 2.302585... becomes 2.30259.
  decRound(*m, diff, 6);
  EXPECT_EQ(textOf(*m, diff), "2.30259");
  // The root of such a number is 10^m times the root of the reduced value.
  Decimal big = zmathCompute(*m, 1, decimalOf(*m, "2000000000000"));
  // 2000000000000 is 2 * 10^12, so its root is 1.41421356 * 10^6 = 1414213.56.
  Decimal small = zmathCompute(*m, 1, decimalOf(*m, "2"));
  EXPECT_EQ(textOf(*m, big), "1414213.56");
  EXPECT_EQ(textOf(*m, small), "1.41421356");
}

// Codes outside 1 to 3 raise kErrArgument; 257 would pass for 1 if the code were cut to a byte
// before the check.
TEST(ZMath, Errors) {
  struct ErrorCase {
    int n;
    const char* x;
    int error;
  } cases[] = {{1, "-1", kErrOperand},   {1, "-.0001", kErrOperand}, {2, "0", kErrOperand},
               {2, "-2", kErrOperand},   {3, "100", kErrOverflow},   {3, "-600", kErrOverflow},
               {4, "1", kErrArgument},   {0, "1", kErrArgument},     {-1, "1", kErrArgument},
               {257, "1", kErrArgument}};
  for (const auto& c : cases) {
    auto m = newMachine();
    // Converted outside the lambda, so only an error from zmathCompute is counted.
    Decimal x = decimalOf(*m, c.x);
    EXPECT_EQ(errorOf([&] { zmathCompute(*m, c.n, x); }), c.error) << c.n << "," << c.x;
  }
}

TEST(ZMath, FunctionCodeIsTakenAsInteger) {
  auto m = newMachine();
  pushText(*m, "1.9");
  // "1.9" must be cut to 1, the root; rounding to 2 would give the logarithm of 4.
  int32_t n = popInteger(*m);
  EXPECT_EQ(textOf(*m, zmathCompute(*m, n, decimalOf(*m, "4"))), "2");
}

TEST(ZAddZCheck, Checksums) {
  // The length is passed as one byte, so test strings can have at most 255 characters.
  auto sum = [](const std::string& s) {
    return zaddSum(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint8_t>(s.size()));
  };
  auto xr = [](const std::string& s) {
    return zcheckXor(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint8_t>(s.size()));
  };
  EXPECT_EQ(sum("AB"), 131);
  EXPECT_EQ(sum(""), 0);
  // 255 * 255 = 65025: bytes count as unsigned and the sum is wider than a byte.
  EXPECT_EQ(sum(std::string(255, '\xFF')), 65025);
  EXPECT_EQ(xr("A"), 65);
  // 49 xor 50 is 3, and 3 xor 51 is 48.
  EXPECT_EQ(xr("123"), 48);
  EXPECT_EQ(xr(""), 0);
  EXPECT_EQ(xr("AA"), 0);
}

}  // namespace
}  // namespace tessera
