// The numeric operators against a plain digit-by-digit model of the decimal
// rules: many random operands of every size and scale, single operations and
// chains, run through the evaluator.  The result's exact form on the stack
// (binary integer, or the compact decimal with its scale and sign) and every
// error must agree with the model.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decimal_fixture.h"
#include "values/eval.h"

namespace tessera {
namespace {

using testing::newMachine;
using testing::setText;

// --- digit strings: least significant digit first, no leading zeros -------

using Digits = std::vector<int>;

// Zero becomes the empty vector. The functions below rely on that: they test for zero with empty()
// and compare numbers by length.
void trim(Digits& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// A longer number is larger only because neither has leading zeros; with equal lengths the highest
// differing digit decides.
int compare(const Digits& a, const Digits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Digits add(const Digits& a, const Digits& b) {
  Digits r;
  int carry = 0;
  // The carry keeps the loop going past both operands: 99 + 1 runs a third round for the leading
  // 1.
  for (size_t i = 0; i < a.size() || i < b.size() || carry; ++i) {
    int s = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r.push_back(s % 10);
    carry = s / 10;
  }
  trim(r);
  return r;
}

// a - b for a >= b.
Digits subtract(const Digits& a, const Digits& b) {
  // The last borrow is dropped, so a smaller `a` would give a wrong result without notice. The
  // trim matters here: 100 - 1 yields 9, 9, 0 and becomes 99.
  Digits r;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int s = a[i] - borrow - (i < b.size() ? b[i] : 0);
    borrow = s < 0;
    r.push_back(s < 0 ? s + 10 : s);
  }
  trim(r);
  return r;
}

Digits multiply(const Digits& a, const Digits& b) {
  if (a.empty() || b.empty()) return {};
  // A product has at most as many digits as both factors together, so the carry written beyond b's
  // digits stays inside r.
  Digits r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    int carry = 0;
    for (size_t j = 0; j < b.size() || carry; ++j) {
      int s = r[i + j] + carry + (j < b.size() ? a[i] * b[j] : 0);
      r[i + j] = s % 10;
      carry = s / 10;
    }
  }
  trim(r);
  return r;
}

// a times 10^k.
Digits shiftUp(const Digits& a, int k) {
  // Zero must stay empty; added zeros would break the rule against leading zeros.
  if (a.empty()) return a;
  Digits r(static_cast<size_t>(k), 0);
  r.insert(r.end(), a.begin(), a.end());
  return r;
}

// a divided by 10^k, the digits shifted out dropped.
Digits shiftDown(const Digits& a, int k) {
  if (static_cast<size_t>(k) >= a.size()) return {};
  return Digits(a.begin() + k, a.end());
}

// Long division, one quotient digit at a time by repeated subtraction.
void divide(const Digits& a, const Digits& b, Digits& q, Digits& r) {
  // `b` must not be zero, or the subtraction loop never ends; alignedDivision rejects that first.
  // `a` must not be the same object as `q` or `r`, since both are overwritten before `a` is read.
  q.assign(a.size(), 0);
  r.clear();
  for (size_t i = a.size(); i-- > 0;) {
    // Inserting at the front makes the remainder ten times itself plus the next digit. The trim
    // turns a zero inserted into an empty remainder back into empty.
    r.insert(r.begin(), a[i]);
    trim(r);
    // The remainder was below b before the digit came down, so this runs at most nine times.
    while (compare(r, b) >= 0) {
      r = subtract(r, b);
      ++q[i];
    }
  }
  trim(q);
}

Digits digitsOf(uint64_t v) {
  Digits d;
  for (; v; v /= 10) d.push_back(static_cast<int>(v % 10));
  return d;
}

Digits one() { return {1}; }

// --- the model's numbers ----------------------------------------------------

constexpr int kMaxDigits = 28;

// A binary number uses only `value`, a decimal one only the other fields. The mantissa can be
// shorter than `frac`: .05 is the single digit 5 with frac 2. Zero may keep fraction digits but
// not a sign.
struct Num {
  bool binary = false;
  int64_t value = 0;  // a binary integer
  Digits mant;        // a decimal number: value = mant / 10^frac
  int frac = 0;
  int sign = 0;       // 1 = negative
};

// Carries every error of the model, division by zero included; the tests turn its code into
// "E<code>" to compare it with the evaluator's.
struct Overflow {
  int code;
};

Num decimalOf(const Num& x) {
  if (!x.binary) return x;
  Num d;
  // Negating in unsigned arithmetic also works for the most negative 64-bit value, which has no
  // positive counterpart.
  d.mant = digitsOf(x.value < 0 ? 0 - static_cast<uint64_t>(x.value) : static_cast<uint64_t>(x.value));
  d.sign = x.value < 0;
  return d;
}

// Is 0 for a number such as .05, where one digit less two fraction digits would give -1.
int intDigitsOf(const Num& d) {
  int n = static_cast<int>(d.mant.size()) - d.frac;
  return n > 0 ? n : 0;
}

// Half-up rounding to 9 significant digits, then the trailing zero fraction
// digits removed in pairs.
Num finish(Num r) {
  // The digits rounded away are replaced by zeros, so the scale does not change: 1234567895
  // becomes 1234567900. A carry out of 28 nines makes a 29th digit, which is an error.
  if (r.mant.size() > 9) {
    int cut = static_cast<int>(r.mant.size()) - 9;
    bool up = r.mant[static_cast<size_t>(cut - 1)] >= 5;
    Digits kept = shiftDown(r.mant, cut);
    if (up) kept = add(kept, one());
    r.mant = shiftUp(kept, cut);
    if (static_cast<int>(r.mant.size()) > kMaxDigits) throw Overflow{kErrOverflow};
  }
  int zeros = 0;
  if (r.mant.empty()) {
    zeros = r.frac;
  } else {
    while (zeros < static_cast<int>(r.mant.size()) && r.mant[static_cast<size_t>(zeros)] == 0) ++zeros;
  }
  // Zeros left of the point belong to the value and must stay, so no more than `frac` are removed.
  if (zeros > r.frac) zeros = r.frac;
  // An odd zero stays behind: 1.500 becomes 1.5, but 1.50 keeps both fraction digits. That form is
  // visible on the stack and also steers later operators in apply.
  zeros &= ~1;
  r.mant = shiftDown(r.mant, zeros);
  r.frac -= zeros;
  // The stack form read by formOnStack has one byte for the fraction length.
  if (r.frac > 255) throw Overflow{kErrOverflow};
  if (r.mant.empty()) r.sign = 0;
  return r;
}

// Changes both operands in place; the callers pass copies.
void align(Num& a, Num& b) {
  if (a.frac == b.frac) return;
  Num& lo = a.frac < b.frac ? a : b;
  Num& hi = &lo == &a ? b : a;
  // Scaling up must keep the coarser number within 28 digits. If it does not fit, the finer number
  // is replaced by zero: a 27-digit integer can still take .5 (27 + 1), but with .55 (27 + 2) the
  // fraction is lost entirely.
  if (intDigitsOf(lo) + hi.frac <= kMaxDigits) {
    lo.mant = shiftUp(lo.mant, hi.frac - lo.frac);
    lo.frac = hi.frac;
  } else {
    hi = Num{};
    hi.frac = lo.frac;
  }
}

// Subtraction is addition with b's sign flipped. With unlike signs the smaller magnitude is taken
// from the larger, whose sign the result gets; this cannot add digits, so only the other branch
// checks the length.
Num addSub(Num a, Num b, bool minus) {
  align(a, b);
  int sb = b.sign ^ (minus ? 1 : 0);
  Num r;
  r.frac = a.frac;
  if (a.sign == sb) {
    r.mant = add(a.mant, b.mant);
    if (static_cast<int>(r.mant.size()) > kMaxDigits) throw Overflow{kErrOverflow};
    r.sign = a.sign;
  } else if (compare(a.mant, b.mant) >= 0) {
    r.mant = subtract(a.mant, b.mant);
    r.sign = a.sign;
  } else {
    r.mant = subtract(b.mant, a.mant);
    r.sign = sb;
  }
  if (r.mant.empty()) r.sign = 0;
  return r;
}

Num product(const Num& a, const Num& b) {
  Num r;
  r.mant = multiply(a.mant, b.mant);
  // The limit applies to the exact product, before finish rounds it.
  if (static_cast<int>(r.mant.size()) > kMaxDigits) throw Overflow{kErrOverflow};
  r.frac = a.frac + b.frac;
  r.sign = r.mant.empty() ? 0 : a.sign ^ b.sign;
  return r;
}

// The aligned dividend's quotient and remainder; *scale gets the surplus
// fraction digits of the dividend.
void alignedDivision(const Num& a, const Num& b, Digits& q, Digits& r, int* scale) {
  if (b.mant.empty()) throw Overflow{kErrDivZero};
  Digits x = a.mant;
  *scale = 0;
  // Makes a/b equal to x / b.mant, divided by 10^scale. For 7.5 / .25 the dividend 75 grows to 750
  // and 750 / 25 = 30 with scale 0; for 7.55 / .5, 755 / 5 = 151 with scale 1 means 15.1.
  if (a.frac < b.frac) {
    x = shiftUp(x, b.frac - a.frac);
    if (static_cast<int>(x.size()) > kMaxDigits) throw Overflow{kErrOverflow};
  } else {
    *scale = a.frac - b.frac;
  }
  divide(x, b.mant, q, r);
}

Num quotient(const Num& a, const Num& b) {
  Digits q, r;
  int scale;
  alignedDivision(a, b, q, r, &scale);
  // Goes on until the division comes out even or there are 12 digits, three more than finish
  // keeps. Leading zeros do not count, because an empty q stays empty while the new digits are 0.
  while (q.size() < 12 && !r.empty()) {
    Digits digit;
    // shiftUp returns a copy, which is what allows `r` to be both the source of the dividend and
    // the place for the new remainder.
    divide(shiftUp(r, 1), b.mant, digit, r);
    q = add(shiftUp(q, 1), digit);
    ++scale;
  }
  Num n;
  n.mant = q;
  n.frac = scale;
  n.sign = q.empty() ? 0 : a.sign ^ b.sign;
  return n;
}

Num integerQuotient(const Num& a, const Num& b) {
  Digits q, r;
  int scale;
  alignedDivision(a, b, q, r, &scale);
  Num n;
  n.mant = shiftDown(q, scale);
  n.sign = n.mant.empty() ? 0 : a.sign ^ b.sign;
  return n;
}

// The quotient is rounded down, not toward zero, so a nonzero result has the divisor's sign. For
// -7 # 3 the quotient 2 is raised to 3, and -7 + 9 = 2.
Num modulo(const Num& a, const Num& b) {
  Digits q, r;
  int scale;
  alignedDivision(a, b, q, r, &scale);
  bool cut = !r.empty();
  // Something can be cut off even when the remainder is zero: -2.4 # 2 divides 24 by 2 evenly, but
  // the 2 of the quotient 1.2 is a fraction digit. The quotient becomes 2 and the result -2.4 + 4
  // = 1.6.
  for (int i = 0; i < scale && i < static_cast<int>(q.size()); ++i) cut = cut || q[static_cast<size_t>(i)] != 0;
  q = shiftDown(q, scale);
  if (cut && a.sign != b.sign) q = add(q, one());
  if (static_cast<int>(q.size()) > kMaxDigits) throw Overflow{kErrOverflow};
  Num times;
  times.mant = multiply(q, b.mant);
  if (static_cast<int>(times.mant.size()) > kMaxDigits) throw Overflow{kErrOverflow};
  times.frac = b.frac;
  // The multiple has the dividend's sign whatever the divisor's is, so the subtraction below
  // brings the two closer together.
  times.sign = a.sign;
  return addSub(a, times, true);
}

// Sign of a - b after alignment.
int differenceSign(Num a, Num b) {
  // Alignment may turn one operand into zero, so the signs are taken only afterwards. For two
  // negative numbers `sa` reverses the comparison of the magnitudes.
  align(a, b);
  int sa = a.mant.empty() ? 0 : a.sign ? -1 : 1;
  int sb = b.mant.empty() ? 0 : b.sign ? -1 : 1;
  if (sa != sb) return sa < sb ? -1 : 1;
  return sa * compare(a.mant, b.mant);
}

// Tells whether the value fits 16 signed bits. `frac` is not looked at, so the caller must rule
// out fractions first, and `v` may be used only after a true result.
bool isSmall(const Num& x, int32_t* v) {
  if (x.binary) {
    *v = static_cast<int32_t>(x.value);
    return x.value >= -32768 && x.value <= 32767;
  }
  if (x.mant.size() > 5) return false;
  int64_t mag = 0;
  for (size_t i = x.mant.size(); i-- > 0;) mag = mag * 10 + x.mant[i];
  *v = static_cast<int32_t>(x.sign ? -mag : mag);
  return *v >= -32768 && *v <= 32767;
}

Num binaryNum(int64_t v) {
  Num n;
  n.binary = true;
  n.value = v;
  return n;
}

// The exact integer engine.
Num fastPath(char op, bool negated, int64_t a, int64_t b) {
  // Operands fit 16 bits, so even -32768 * -32768 = 1073741824 fits 32 bits. Nothing is rounded
  // here: 32767 * 32767 keeps all ten digits, where finish would leave nine significant ones.
  switch (op) {
    case '+': return binaryNum(a + b);
    case '-': return binaryNum(a - b);
    case '*': return binaryNum(a * b);
    case '\\':
      if (b == 0) throw Overflow{kErrDivZero};
      return binaryNum(a / b);
    case '#': {
      if (b == 0) throw Overflow{kErrDivZero};
      int64_t q = a / b;
      // C++ division truncates, so the quotient is lowered by one when the signs differ and there
      // is a remainder: -7 # 3 goes from -2 to -3 and gives 2, the same as modulo.
      if (a % b != 0 && ((a < 0) != (b < 0))) --q;
      return binaryNum(a - q * b);
    }
    case '&': return binaryNum((a != 0 && b != 0) ^ negated);
    case '!': return binaryNum((a != 0 || b != 0) ^ negated);
    case '<': return binaryNum((a < b) ^ negated);
    default: return binaryNum((a > b) ^ negated);
  }
}

// One operator as the rules choose and compute it.
Num apply(char op, bool negated, const Num& x, const Num& y) {
  // It is the stored scale that counts, not the value: 1.5 + 1.5 is held as 3.0, since finish
  // removes zeros only in pairs, and so the next operator works on digits again. Division does so
  // in any case.
  bool fraction = (!x.binary && x.frac) || (!y.binary && y.frac);
  int32_t a, b;
  if (op != '/' && !fraction && isSmall(x, &a) && isSmall(y, &b)) return fastPath(op, negated, a, b);
  Num p = decimalOf(x), q = decimalOf(y);
  switch (op) {
    case '+': return finish(addSub(p, q, false));
    case '-': return finish(addSub(p, q, true));
    case '*': return finish(product(p, q));
    case '/': return finish(quotient(p, q));
    case '\\': return finish(integerQuotient(p, q));
    case '#': return finish(modulo(p, q));
    case '&': return binaryNum((!p.mant.empty() && !q.mant.empty()) ^ negated);
    case '!': return binaryNum((!p.mant.empty() || !q.mant.empty()) ^ negated);
    case '<': return binaryNum((differenceSign(p, q) < 0) ^ negated);
    // "Greater" is "less" with the operands swapped.
    default: return binaryNum((differenceSign(q, p) < 0) ^ negated);
  }
}

// A canonical literal as the evaluator turns it into a number.
Num literalNum(const std::string& text) {
  size_t point = text.find('.');
  if (point == std::string::npos && text.size() <= 9) return binaryNum(std::stoll(text));
  // The limit is on characters, so the point and leading zeros count too.
  if (text.size() > 27) throw Overflow{kErrOverflow};
  Num n;
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] != '.') n.mant.push_back(text[i] - '0');
  }
  trim(n.mant);
  n.frac = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return n;
}

Num negate(Num x) {
  if (x.binary) {
    x.value = -x.value;
  } else if (!x.mant.empty()) {
    // Skipped for zero, which must not get a sign.
    x.sign ^= 1;
  }
  return x;
}

// A letter followed by a number, as the forms below are written.
std::string tagged(char tag, long value) {
  std::string s(1, tag);
  s += std::to_string(value);
  return s;
}

// The result as it lies on the stack: the binary value, or the compact
// decimal's header and mantissa bytes.
std::string formOf(const Num& x) {
  if (x.binary) return tagged('B', static_cast<int32_t>(x.value));
  std::string s = tagged('D', intDigitsOf(x));
  s += ',';
  s += std::to_string(x.frac);
  s += ',';
  s += std::to_string(x.mant.empty() ? 0 : x.sign);
  s += ':';
  // Two digits share a byte, counted from the lowest, and zero still takes one byte. 12.5 has
  // three digits, so the top byte is padded and the form is D2,1,0:0125.
  size_t kept = x.mant.empty() ? 1 : (x.mant.size() + 1) / 2;
  for (size_t i = kept; i-- > 0;) {
    int hi = 2 * i + 1 < x.mant.size() ? x.mant[2 * i + 1] : 0;
    int lo = 2 * i < x.mant.size() ? x.mant[2 * i] : 0;
    s += static_cast<char>('0' + hi);
    s += static_cast<char>('0' + lo);
  }
  return s;
}

std::string formOnStack(Machine& m) {
  if (topType(m) == kTypeBinary) return tagged('B', readBinary(m.mem + m.vsp - 5));
  EXPECT_EQ(topType(m), kTypeDecimal);
  uint8_t len = topLen(m);
  // The value is found from the stack top downward: its `len` bytes end two bytes below vsp. They
  // hold integer digits, fraction digits and sign, then two digits per byte.
  const uint8_t* p = m.mem + m.vsp - 2 - len;
  std::string s = tagged('D', p[0]);
  s += ',';
  s += std::to_string(p[1]);
  s += ',';
  s += std::to_string(p[2]);
  s += ':';
  for (int i = 3; i < len; ++i) {
    s += static_cast<char>('0' + (p[i] >> 4));
    s += static_cast<char>('0' + (p[i] & 15));
  }
  return s;
}

// --- random expressions -----------------------------------------------------

class Generator {
 public:
  // The standard fixes this engine's output and `below` uses a plain remainder, so a seed gives
  // the same expressions with every standard library.
  explicit Generator(uint64_t seed) : rng_(seed) {}

  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

  std::string digits(int n, bool leadingNonZero) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      int d = below(10);
      if (i == 0 && leadingNonZero && d == 0) d = 1 + below(9);
      s += static_cast<char>('0' + d);
    }
    return s;
  }

  // A canonical literal: sizes around the engine and conversion limits.
  std::string literal() {
    static const int kIntSizes[] = {1, 2, 4, 5, 5, 6, 9, 10, 12, 15, 18, 19, 24, 27};
    int kind = below(10);
    // One literal in ten is 0 or lies in 32760 to 32775, on both sides of the 16-bit limit in
    // isSmall.
    if (kind == 0) return below(2) ? "0" : std::to_string(32760 + below(16));
    int n = kIntSizes[below(static_cast<int>(sizeof kIntSizes / sizeof kIntSizes[0]))];
    if (kind < 7) return digits(n, true);
    int fracDigits = 1 + below(kind == 9 ? 20 : 6);
    std::string f = digits(fracDigits, false);
    // A canonical fraction does not end in 0.
    if (f.back() == '0') f.back() = static_cast<char>('1' + below(9));
    // The integer part may be missing, as in ".5". Long parts can together exceed 27 characters,
    // so literals that overflow are produced as well.
    std::string i = n > 20 ? digits(below(6), true) : below(3) ? digits(1 + below(n), true) : "";
    return i + "." + f;
  }

  std::string op(bool* negated) {
    static const char kOps[] = "+-*/#\\&!<>";
    char c = kOps[below(10)];
    *negated = (c == '&' || c == '!' || c == '<' || c == '>') && below(4) == 0;
    std::string s = *negated ? "'" : "";
    s += c;
    return s;
  }

 private:
  std::mt19937_64 rng_;
};

// An operand's text: a literal, perhaps negated.
std::string operandText(Generator& g) {
  std::string s = g.below(3) == 0 ? "-" : "";
  s += g.literal();
  return s;
}

// The model value of an operand text.
Num operandValue(const std::string& text) {
  if (text[0] == '-') return negate(literalNum(text.substr(1)));
  return literalNum(text);
}

// Evaluates `expr` and returns the form of its value, or "E<code>".
std::string evaluated(Machine& m, const std::string& expr) {
  // The machine is reused for many expressions, and one that failed may have left values behind,
  // so stack and skip state are reset each time.
  m.vsp = kStackArea;
  m.msp = kStackEnd;
  m.skip = 0;
  setText(m, expr);
  try {
    evaluate(m);
  } catch (const MError& e) {
    return tagged('E', e.code);
  }
  return formOnStack(m);
}

void checkRandomExpressions(uint64_t seed, int count, int operators) {
  auto m = newMachine();
  Generator g(seed);
  int failures = 0;
  // Gives up after ten mismatches to keep the output of a broken build readable.
  for (int i = 0; i < count && failures < 10; ++i) {
    std::vector<std::string> operands{operandText(g)};
    std::vector<std::string> ops;
    std::vector<bool> negations;
    std::string expr = operands[0];
    for (int k = 0; k < operators; ++k) {
      bool negated;
      ops.push_back(g.op(&negated));
      negations.push_back(negated);
      operands.push_back(operandText(g));
      expr += ops.back() + operands.back();
    }
    std::string want;
    try {
      Num acc = operandValue(operands[0]);
      for (int k = 0; k < operators; ++k) {
        // Operators apply strictly from left to right without precedence. Each operand is
        // converted only when its turn comes, so an error in an earlier operator wins over a
        // literal too long further on. back() skips the quote of a negated operator.
        acc = apply(ops[k].back(), negations[k], acc, operandValue(operands[k + 1]));
      }
      want = formOf(acc);
    } catch (const Overflow& e) {
      want = tagged('E', e.code);  // evaluation stops at the first error
    }
    std::string got = evaluated(*m, expr);
    if (got != want) {
      ADD_FAILURE() << expr << ": got " << got << ", the rules give " << want;
      ++failures;
    }
  }
}

TEST(DecimalReference, SingleOperationsAgreeWithTheDigitModel) { checkRandomExpressions(1, 60000, 1); }

// With four operators, intermediate results feed later ones, including forms no literal has, such
// as an odd trailing fraction zero.
TEST(DecimalReference, ChainsAgreeWithTheDigitModel) { checkRandomExpressions(2, 20000, 4); }

// Sizes where the integer engine, the native integer path and the digit
// path meet, and the literal lengths where the quick literal scan (up to
// seven digits read at once) hands over to the digit-by-digit one.
TEST(DecimalReference, BoundaryOperands) {
  auto m = newMachine();
  const std::vector<std::string> values = {
      "0",           "1",          "7",           "32767",        "32768",         "65535",
      "99999",       "100000",     "999999999",   "1000000000",   "2147483647",    "2147483648",
      "4294967295",  "4294967297", "999999999999999999",         "1000000000000000000",
      "999999999999999999999999999", "9999999995", "16383.5",      "8191.75",       ".5",
      "1.5",         ".000000001",  ".000000000000000001",         "123456789012.5",
      "99999999999999999.9",         "1234567.45",  "9.99999999",  "123",         "1234567",
      "12345678",    "99999999",   "0000007",     "00000000",     "999"};
  const std::string ops[] = {"+", "-", "*", "/", "#", "\\", "<", ">", "&", "!", "'<"};
  for (const std::string& a : values) {
    for (const std::string& b : values) {
      for (const std::string& o : ops) {
        // Bit 0 negates the left operand and bit 1 the right, which also covers "-0".
        for (int signs = 0; signs < 4; ++signs) {
          std::string ta = (signs & 1 ? "-" : "") + a, tb = (signs & 2 ? "-" : "") + b;
          std::string want;
          try {
            want = formOf(apply(o.back(), o.size() == 2, operandValue(ta), operandValue(tb)));
          } catch (const Overflow& e) {
            want = tagged('E', e.code);
          }
          std::string expr = ta + o + tb;
          // Stops at the first mismatch, unlike the random tests.
          ASSERT_EQ(evaluated(*m, expr), want) << expr;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessera
