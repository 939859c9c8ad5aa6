// Parsing the device number and the device parameters.
#include "devices/device_params.h"

#include <cstring>

#include "base/char_class.h"
#include "base/errors.h"
#include "base/partition.h"
#include "decimal/conversions.h"
#include "values/eval.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Notes the string just evaluated (or, in skip mode, only counts it).
void keep(Machine& m, DeviceParams& p) {
  if (!m.skip && p.count < DeviceParams::kKept) {
    p.len[p.count] = topLen(m);
    p.start[p.count] = topStart(m);
  }
  ++p.count;
}

// An empty parameter: an empty string on the stack keeps the list uniform.
void keepEmpty(Machine& m, DeviceParams& p) {
  if (!m.skip) pushLenType(m, 0, kTypeString);
  keep(m, p);
}

}  // namespace

bool DeviceParams::is(const Machine& m, int i, const char* s, int n) const {
  return len[i] == n && std::memcmp(m.mem + start[i], s, static_cast<size_t>(n)) == 0;
}

uint8_t deviceNumber(Machine& m) {
  evalString(m);
  if (m.skip) return 0;
  uint8_t n = popSmallText(m);
  if (!m.match || n > 5) raise(m, kErrDevice);
  return n;
}

void deviceParams(Machine& m, DeviceParams& p) {
  p.count = 0;
  if (m.cc != kClsLParen) {
    evalString(m);
    keep(m, p);
    return;
  }
  advance(m);
  for (;;) {
    if (m.cc == kClsRParen) break;
    if (m.cc == kClsColon) {
      keepEmpty(m, p);
      advance(m);
      continue;
    }
    evalString(m);
    keep(m, p);
    if (m.cc == kClsColon) {
      advance(m);
      continue;
    }
    if (m.cc != kClsRParen) raise(m, kErrParen);
  }
  advance(m);
}

int32_t paramInteger(Machine& m, const DeviceParams& p, int i) {
  pushString(m, m.mem + p.start[i], p.len[i]);
  toInteger(m);
  return popBinary(m);
}

}  // namespace tessera
