// Decoded SET arguments of the form  target=local : a value of one operand,
// a local variable, is not evaluated but copied as it is stored, which is
// what the text interpreter does with it (the fetch pushes the record's
// bytes as a value, the store writes them back as a record): the same type,
// the same length, the same bytes, whatever the value is.
#include <cstring>

#include "engine/decoded.h"
#include "engine/decoded_forms.h"
#include "values/value_stack.h"

namespace tessera::engine {

// A record of type 4 is its four data bytes; types 1, 2, 3 and 5 have a
// length, which a fetch refuses (error 32) for a numeric text of no
// characters and a decimal number outside 4..17 bytes.
bool copyableRecord(const uint8_t* rec) {
  uint8_t t = rec[0];
  if (t == kTypeBinary) return true;
  if (t < kTypeNumText || t > kTypeDecimal) return false;
  uint8_t len = rec[1];
  if (t == kTypeNumText) return len != 0;
  return t != kTypeDecimal || (len >= 4 && len <= 17);
}

// The value as a fetch pushes it: the data, then (but for type 4) the
// length, which for a numeric text counts its characters only, then the
// type.
int copiedValue(const uint8_t* rec, uint8_t* out) {
  uint8_t t = rec[0];
  if (t == kTypeBinary) {
    std::memcpy(out, rec + 1, 4);
    out[4] = kTypeBinary;
    return 5;
  }
  uint8_t len = rec[1];
  std::memcpy(out, rec + 2, len);
  out[len] = t == kTypeNumText ? static_cast<uint8_t>(len - 1) : len;
  out[len + 1] = t;
  return len + 2;
}

}  // namespace tessera::engine
