// The special variables: $HOROLOG, $IO, $JOB, $STORAGE, $TEST, $X, $Y and
// the Z special variables kept by the core.
#include "base/errors.h"
#include "core/handlers.h"
#include "base/partition.h"
#include "host/host.h"
#include "values/value_stack.h"

namespace tessera {

namespace {

// Pushes an unsigned number as a string of decimal digits.
void pushDigits(Machine& m, uint32_t v) {
  uint8_t buf[10];
  int n = 0;
  do {
    buf[n++] = static_cast<uint8_t>('0' + v % 10);
    v /= 10;
  } while (v);
  uint8_t out[10];
  for (int i = 0; i < n; ++i) out[i] = buf[n - 1 - i];
  pushString(m, out, static_cast<uint8_t>(n));
}

void pushLetter(Machine& m, uint8_t drive) {
  uint8_t c = static_cast<uint8_t>('A' + drive);
  pushString(m, &c, 1);
}

}  // namespace

// Day count since 31 December 1840 and seconds since midnight.
void horologFromTime(const LocalTime& t, int32_t* days, int32_t* seconds) {
  *seconds = t.hour * 3600 + t.minute * 60 + t.second;
  int32_t m, y;
  if (t.month <= 2) {
    m = t.month + 9;
    y = t.year - 1 - 1900;
  } else {
    m = t.month - 3;
    y = t.year - 1900;
  }
  int64_t a = static_cast<int64_t>(y) * 1461;
  int64_t q = a >= 0 ? a / 4 : -((-a + 3) / 4);  // floor
  *days = static_cast<int32_t>(q + (153 * m + 2) / 5 + t.day + 21608);
}

void svHorolog(Machine& m) {
  if (m.skip) return;
  int32_t days, seconds;
  horologFromTime(m.host->localTime(), &days, &seconds);
  char buf[24];
  int n = 0;
  char tmp[12];
  int k = 0;
  uint32_t d = static_cast<uint32_t>(days);
  do {
    tmp[k++] = static_cast<char>('0' + d % 10);
    d /= 10;
  } while (d);
  while (k) buf[n++] = tmp[--k];
  buf[n++] = ',';
  uint32_t s = static_cast<uint32_t>(seconds);
  do {
    tmp[k++] = static_cast<char>('0' + s % 10);
    s /= 10;
  } while (s);
  while (k) buf[n++] = tmp[--k];
  pushString(m, reinterpret_cast<uint8_t*>(buf), static_cast<uint8_t>(n));
}

void svIo(Machine& m) {
  if (!m.skip) pushDigits(m, m.io);
}

void svJob(Machine& m) {
  if (!m.skip) pushBinary(m, 0);
}

void svStorage(Machine& m) {
  if (m.skip) return;
  int free = static_cast<int>(m.sym.indexStart) - static_cast<int>(m.rt.textEnd);
  if (m.rt.current != m.rt.home) {
    // A cached routine is current: the routine area's own text still ends
    // where its end mark is.
    free = static_cast<int>(m.sym.indexStart) - static_cast<int>(m.rt.homeTextEnd);
  }
  pushDigits(m, static_cast<uint32_t>(free < 0 ? 0 : free));
}

void svTest(Machine& m) {
  if (m.skip) return;
  if (m.test == kTestUndefined) raise(m, kErrUndefLocal);
  uint8_t c = m.test ? '1' : '0';
  pushString(m, &c, 1);
}

void svX(Machine& m) {
  if (!m.skip) pushBinary(m, m.dev[m.io].x);
}

void svY(Machine& m) {
  if (!m.skip) pushBinary(m, m.dev[m.io].y);
}

void svZError(Machine& m) {
  if (m.skip) return;
  const uint8_t* z = m.mem + kZErrorBuf;
  pushString(m, z + 1, z[0] > 30 ? 30 : z[0]);
}

void svZGlobal(Machine& m) {
  if (!m.skip) pushLetter(m, m.globalsDrive);
}

void svZRoutine(Machine& m) {
  if (!m.skip) pushLetter(m, m.routineDrive);
}

void svZName(Machine& m) {
  if (m.skip) return;
  const uint8_t* name = m.mem + m.rt.current;
  pushString(m, name + 1, name[0] > 8 ? 8 : name[0]);
}

}  // namespace tessera
