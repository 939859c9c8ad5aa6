// $RANDOM and its seed: a decimal multiplicative generator over 12 digits.
#include "core/handlers.h"
#include "base/partition.h"
#include "values/fn_args.h"
#include "values/string_functions.h"

namespace tessera {

namespace {

constexpr uint64_t kMillion = 1000000;
constexpr uint64_t kModulus = kMillion * kMillion;  // 10^12
constexpr uint64_t kMultiplier = 234567898763;
constexpr int kSeedBytes = sizeof(Machine::seed);  // 14
constexpr int kLowBytes = 6;                       // the 12 digits in use

// The low 12 digits of the seed as a number.
uint64_t seedValue(const Machine& m) {
  uint64_t v = 0;
  for (int i = kSeedBytes - kLowBytes; i < kSeedBytes; ++i)
    v = v * 100 + (m.seed[i] >> 4) * 10 + (m.seed[i] & 0x0F);
  return v;
}

// Stores v (below 10^12) as the seed, the upper 16 digits zero.
void setSeed(Machine& m, uint64_t v) {
  for (int i = kSeedBytes - 1; i >= 0; --i) {
    uint8_t low = static_cast<uint8_t>(v % 10);
    uint8_t high = static_cast<uint8_t>(v / 10 % 10);
    m.seed[i] = static_cast<uint8_t>(high << 4 | low);
    v /= 100;
  }
}

// a * b mod 10^12 for a, b below 10^12, without leaving 64 bits.
uint64_t mulMod(uint64_t a, uint64_t b) {
  uint64_t ah = a / kMillion, al = a % kMillion;
  uint64_t bh = b / kMillion, bl = b % kMillion;
  uint64_t cross = (ah * bl + al * bh) % kMillion;
  return (cross * kMillion + al * bl) % kModulus;
}

// floor(n * s / 10^12) for 0 < n < 2^31 and s below 10^12.
uint64_t scale(uint64_t n, uint64_t s) {
  uint64_t hi = n * (s / kMillion);  // below 2^31 * 10^6
  uint64_t lo = n * (s % kMillion);
  return hi / kMillion + (hi % kMillion * kMillion + lo) / kModulus;
}

}  // namespace

int32_t randomNext(Machine& m, int32_t n) {
  uint64_t s = mulMod(seedValue(m), kMultiplier);
  setSeed(m, s);
  return static_cast<int32_t>(scale(static_cast<uint64_t>(n), s));
}

void seedTick(Machine& m) {
  for (int i = kSeedBytes - 1; i >= 0; --i) {
    uint8_t b = m.seed[i];
    if ((b & 0x0F) != 9) {
      m.seed[i] = static_cast<uint8_t>(b + 1);
      return;
    }
    if ((b >> 4) != 9) {
      m.seed[i] = static_cast<uint8_t>((b & 0xF0) + 0x10);
      return;
    }
    m.seed[i] = 0;
  }
}

void seedFinish(Machine& m) {
  m.seed[kSeedBytes - 1] = static_cast<uint8_t>((m.seed[kSeedBytes - 1] & 0xF0) | 0x01);
}

// $RANDOM(n): a pseudo-random integer 0..n-1.
void fnRandom(Machine& m) {
  int32_t n = intArg(m);
  closeArgs(m);
  if (m.skip) return;
  if (n <= 0) raise(m, kErrOperand);
  pushBinary(m, randomNext(m, n));
}

}  // namespace tessera
