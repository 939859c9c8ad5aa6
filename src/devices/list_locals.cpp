// The listing of local variables, in the order of the symbol index: names
// in collating order, each name's unsubscripted node before its subscripts.
#include <cstring>

#include "base/partition.h"
#include "devices/format.h"
#include "devices/listings.h"
#include "values/value_stack.h"
#include "variables/subscripts.h"
#include "variables/symbols.h"

namespace tessera {

namespace {

constexpr int kHeaderWidth = 15;  // marker and name
const uint8_t kSpaces[] = "               ";
const uint8_t kQuote = '"';

// Subscript count of the node in a slot (without the KILL mark).
uint8_t subscriptCount(const Machine& m, uint16_t slot) { return m.mem[symKey(m, slot)] & ~kMarkBit; }

// True when the nodes in two slots belong to the same name.
bool sameName(const Machine& m, uint16_t a, uint16_t b) {
  const uint8_t* ka = m.mem + symKey(m, a) + 1;
  const uint8_t* kb = m.mem + symKey(m, b) + 1;
  return ka[0] == kb[0] && std::memcmp(ka + 1, kb + 1, ka[0]) == 0;
}

// The value of the node in a slot, between double quotes.
void writeQuotedValue(Machine& m, uint16_t slot) {
  writeText(m, &kQuote, 1);
  pushStored(m, m.mem + symValue(m, slot));
  writeValue(m);
  writeText(m, &kQuote, 1);
}

// The header line of the name whose nodes fill the slots [first, end).
void writeHeader(Machine& m, uint16_t first, uint16_t end) {
  bool subscripted = false;
  for (uint16_t s = first; s < end; s = static_cast<uint16_t>(s + 2))
    if (subscriptCount(m, s) > 0) subscripted = true;
  const uint8_t* name = m.mem + symKey(m, first) + 1;
  uint8_t marker = subscripted ? '*' : ' ';
  writeText(m, &marker, 1);
  writeText(m, name + 1, name[0]);
  int pad = kHeaderWidth - 1 - name[0];
  if (pad > 0) writeText(m, kSpaces, static_cast<uint16_t>(pad));
  if (subscriptCount(m, first) == 0) writeQuotedValue(m, first);
  formatNewLine(m);
}

// The line of a subscripted node.
void writeNode(Machine& m, uint16_t slot) {
  uint16_t key = symKey(m, slot);
  uint8_t count = subscriptCount(m, slot);
  const uint8_t* sub = m.mem + key + 2 + m.mem[key + 1];
  writeText(m, kSpaces, 4);
  uint8_t text[2 * 255 + 2];
  for (uint8_t i = 0; i < count; ++i) {
    if (i > 0) {
      const uint8_t comma = ',';
      writeText(m, &comma, 1);
    }
    writeText(m, text, decodeSubscript(sub + 1, sub[0], text, true));
    sub += 1 + sub[0];
  }
  writeText(m, kSpaces, 1);
  writeQuotedValue(m, slot);
  formatNewLine(m);
}

}  // namespace

void listLocalVariables(Machine& m, bool nodes) {
  uint16_t end = m.routineEndTag;
  uint16_t s = m.sym.indexStart;
  while (s < end) {
    uint16_t next = s;
    while (next < end && sameName(m, s, next)) next = static_cast<uint16_t>(next + 2);
    writeHeader(m, s, next);
    if (nodes)
      for (uint16_t t = s; t < next; t = static_cast<uint16_t>(t + 2))
        if (subscriptCount(m, t) > 0) writeNode(m, t);
    s = next;
  }
}

void listLocals(Machine& m) { listLocalVariables(m, false); }

}  // namespace tessera
