// The decoded forms of SET and IF arguments and the cache that holds them,
// for the decoded engine's own files and for the one check made inline
// before every such argument.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/assert.h"

namespace tessera::engine {

constexpr int kSlots = 256;      // by the place of the text: nearby texts never share one
constexpr int kMaxText = 48;     // characters of an argument, and the one after it
constexpr int kMaxOperands = 8;
constexpr int kMaxMisses = 4;    // fallbacks, or new texts, in a row that make a place refused
constexpr uint8_t kVolatileRetry = 64;  // other texts a place of new texts lets pass before noting one
// Stack room below which the text interpreter runs the argument: more than
// it can use for such an argument (the key, two values, an operator and its
// nesting), so that error 1 can arise only on its own path.
constexpr uint16_t kRoom = 400;

// What a slot holds: nothing; the place and first 16 characters of a text
// seen once; a decoded argument; or a text that is left to the text
// interpreter (its place and first 8 characters: another text there that
// begins alike is left to it too, which only costs a fallback).
enum State : uint8_t { kEmpty, kSeen, kDecoded, kRefused };

// A subscript of one component: none, a whole-number literal, a plain
// local (its characters and short-name word, whatever it holds), or a
// string literal of 1..8 characters from space to "~" without a quote (its
// length in nameLen, its characters in word, low byte first).
enum SubKind : uint8_t { kNoSubscript, kLiteralSubscript, kLocalSubscript, kTextSubscript };
// A target's subscript as subscriptValue gives it: a whole number (below
// 10^12 in magnitude), or kRecordSubscript plus the place of the stored
// record of the local whose text is the subscript (checked to encode
// without an error), or kTextValue for a string literal.
constexpr int64_t kRecordSubscript = int64_t{1} << 40;
constexpr int64_t kTextValue = int64_t{1} << 41;
struct Subscript {
  SubKind kind;
  uint8_t nameLen;
  union {
    uint64_t word;
    int64_t value;
  };
};

// What an operand that is no local, literal or group is (decoded_locals.cpp):
// $ORDER or $DATA of a local (its name and subscript as a local operand's),
// the empty string as the right operand of = or '=, or a plain local that
// starts the expression compared with it by = or '= (its truth value).
enum Function : uint8_t { kNoFunction, kOrderOf, kDataOf, kEmptyText, kTextEmpty, kTextNotEmpty };

// One operand: a local (nameLen 1..6, its short-name word, a subscript), a
// literal (nameLen 0, fn none), a parenthesised group of the `group` operands that
// follow it (at least two, themselves locals or literals), or one of the
// functions above (fn).
struct Operand {
  uint8_t nameLen;  // 0 for a function too
  uint8_t group;
  Function fn;
  uint8_t argLen;   // a function's local: its name's characters
  Subscript sub;
  union {
    uint64_t word;
    int64_t value;    // a function's: its value, found before each run
  };
  bool negated;       // a function's: its truth negated (an apostrophe before it)
  // A plain local's entry (its size field), kept while m.sym.gen is `gen`
  // (0: none kept).
  mutable uint16_t loc;
  mutable uint64_t gen;
};

// The command an argument belongs to.
enum Kind : uint8_t { kSetArgument, kIfArgument };

// One slot.  Only `at` and `state` are set when the cache is made.
struct ArgForm {
  uint16_t at;
  State state;
  uint64_t head;           // the first 8 characters, for the refused check
  Kind kind;
  uint8_t misses;         // fallbacks in a row of a decoded form, or new texts in a row
  uint8_t retry;          // refused: other texts to let pass before noting one
  uint8_t len;            // characters compared: the argument and the one after it
  uint8_t targetLen;       // SET: the target's characters
  uint64_t targetWord;     // SET: the target's short-name word
  Subscript targetSub;     // SET: the target's subscript
  mutable uint16_t targetLoc;  // SET, a plain target: its entry, kept while m.sym.gen is targetGen
  mutable uint64_t targetGen;  // (0: none kept)
  uint8_t count;          // operands
  bool grouped;           // some operand is a group
  bool strings;           // the expression is a string form (decoded_strings.h), not the operands here
  bool functions;         // some operand is a function whose value is found before each run
  bool orderAlone;        // SET: the value is one $ORDER, stored as its string
  uint16_t orderText;     // the digits of the last positive $ORDER result found, in its node's key
  uint8_t op[kMaxOperands];  // op[i]: the operator before operand i (none before a group's first)
  Operand opnd[kMaxOperands];
  uint64_t argWord[kMaxOperands];  // argWord[i]: function operand i's local, its short-name word
  alignas(8) uint8_t text[kMaxText];  // the first len characters count
  bool literalAlone;      // SET: the value is one whole-number literal, stored as its text
};

struct StringForms;
// An XECUTE argument that is a string literal whose text is one SET
// command of up to kXecuteArgs decoded arguments (engine/decoded_xecute.cpp).
constexpr int kXecuteSlots = 32;  // sets, by the place of the literal
constexpr int kXecuteWays = 2;    // literals a set holds: two in one line may share a set
constexpr int kXecuteArgs = 4;
struct XecuteForm {
  uint16_t at;       // the place of the literal's opening quote
  State state;
  uint8_t misses;    // as ArgForm's
  uint8_t retry;
  uint8_t len;       // characters compared: the literal, its quotes and the one after it
  uint8_t afterClass;  // the class of the character after the literal
  uint64_t head;     // the first 8 characters, for the refused check
  uint8_t count;     // SET arguments
  ArgForm set[kXecuteArgs];  // the SET arguments, decoded from the text with its CR
  alignas(8) uint8_t text[kMaxText];
};

// The place and first 8 characters of a refused XECUTE literal, by slot,
// for the one check made inline before every XECUTE argument (at 0: none).
struct XecuteRefusal {
  uint16_t at;
  uint64_t head;
};

// The node of one subscript last found for an operand array(local)
// (decoded_locals.cpp): valid while m.sym.shape stays, and taken when the
// local's text is still the node's subscript.
struct NodeMemo {
  uint64_t array = 0;  // the array's short-name word (0: none)
  uint64_t sub = 0;    // the subscript local's short-name word
  uint32_t shape = 0;  // m.sym.shape when found
  uint16_t subRec = 0; // the subscript local's stored record
  uint16_t slot = 0;   // the node's slot, its key and the key's bytes
  uint16_t key = 0;
  uint16_t keyLen = 0;
};

struct DecodedCache {
  XecuteRefusal xecuteRefused[kXecuteSlots] = {};
  NodeMemo node;
  ArgForm args[kSlots];
  StringForms* strings = nullptr;  // the string forms of the slots, made on first use
  uint64_t runs = 0;    // arguments run from their decoded form (for tests)
  uint64_t bodies = 0;  // FOR bodies run from their decoded arguments (for tests)
  uint64_t lines = 0;   // called lines run from their decoded arguments (for tests)
  // Lines placed by DO, checked (decoded.h), by the place of their first
  // command: valid while the routines stay as they are (textGen) and the
  // slots of their arguments hold their forms.
  struct CalledLine {
    uint16_t start = 0;
    uint32_t gen = 0;   // textGen when checked (0: empty)
    uint16_t quit = 0;  // the place of the Q; 0 when it is not such a line
    DecodedBody body;
  };
  static constexpr int kCalledLines = 16;
  CalledLine called[kCalledLines];
  // Routine lines of SET, IF and DO commands readied as bodies (decoded.h),
  // by the place of their first command, while textGen stays.
  struct LineBody {
    uint16_t start = 0;
    uint32_t gen = 0;  // textGen when readied (0: empty)
    DecodedBody body;
  };
  static constexpr int kLineBodies = 32;
  LineBody lineBodies[kLineBodies];
  XecuteForm xecutes[kXecuteSlots * kXecuteWays];  // the ways of a set side by side
  uint8_t xecuteRecent[kXecuteSlots] = {};  // the way of each set met last by the text's XECUTE
  uint64_t xecuted = 0; // XECUTE arguments run from their decoded text (for tests)
  DecodedCache() {
    for (ArgForm& f : args) {
      f.at = 0;
      f.state = kEmpty;
    }
    for (XecuteForm& x : xecutes) {
      x.at = 0;
      x.state = kEmpty;
    }
  }
};

// The slot of the text at `at`.
inline ArgForm& slotFor(DecodedCache& c, uint16_t at) { return c.args[at % kSlots]; }

// The 8 bytes at t as a word, low byte first.
inline uint64_t load8(const uint8_t* t) {
  uint64_t w;
  std::memcpy(&w, t, 8);
  return w;
}

// True when the text at t begins with the first n characters of the kept
// text `kept` (n <= kMaxText, kept holding kMaxText bytes); the bytes read
// past n lie inside the partition array.
inline bool sameKeptText(const uint8_t* t, const uint8_t* kept, int n) {
  TESSERA_ASSERT(n <= kMaxText);
  int i = 0;
  for (; i + 8 <= n; i += 8)
    if (load8(t + i) != load8(kept + i)) return false;
  if (i == n) return true;
  uint64_t mask = ~0ULL >> (64 - 8 * (n - i));
  return ((load8(t + i) ^ load8(kept + i)) & mask) == 0;
}

// sameKeptText of f's kept text.
inline bool sameText(const uint8_t* t, const ArgForm& f, int n) { return sameKeptText(t, f.text, n); }

}  // namespace tessera::engine

namespace tessera {
struct Machine;
}

namespace tessera::engine {

struct Native;
// The reference at t[i]: a name of at most six characters, with one
// subscript that is a plain local or a whole-number literal, or none.
// Its characters (0 when it is not such a reference).
int reference(const uint8_t* t, int i, uint8_t* nameLen, uint64_t* word, Subscript* sub);

// The value of subscript s as a target's (see kRecordSubscript); false when
// the text interpreter has to build its key (an undefined local, a value
// whose encoding is an error or not the engine's).
bool subscriptValue(Machine& m, const Subscript& s, int64_t* v);

// Writes at `key` the key of the local `word` (nameLen characters) with the
// one subscript s, encoded as the text interpreter encodes it; returns its
// size, 0 when the text interpreter has to build it.  Up to 300 bytes from
// `key` may be written.
uint16_t localKey(Machine& m, uint16_t key, uint64_t word, uint8_t nameLen, const Subscript& s);

// The record of the plain local `word` (nameLen characters); 0 when it is
// not defined.
uint16_t plainLocalRecord(Machine& m, uint64_t word, uint8_t nameLen);

// decoded_locals.cpp: the characters of the function operand at t[i] (a
// "$"), decoded into o; 0 when it is none the engine takes.
int functionOperand(const uint8_t* t, int i, Operand& o, uint64_t* argWord);
// Folds a plain local that starts f's expression and is compared with the
// empty string into one operand; true when every other empty-string operand
// of f is the right operand of = or '= too, the only place the engine takes
// one.
bool foldEmptyTexts(ArgForm& f);
// Finds the value of every function operand of f (which has some), kept in
// the operand as a literal's; false when the text interpreter has to
// evaluate one (a subscript that is no number, a next subscript that is
// none or a string).  Room for a key above the stack top was checked.
// (Nothing an expression runs changes a variable, so they may be found
// before the other operands are read.)
bool functionValues(Machine& m, const ArgForm& f);
// The record of the local o, whose subscript is a plain local, when the
// hint of its array shows its node (variables/local_order.h); 0 when it
// does not, and the key is to be built.
uint16_t hintedRecord(Machine& m, const Operand& o);
// Writes at `out` the bytes of f's value v, the result of its one operand
// $ORDER, as a string value (its canonical text, the length, type 3); their
// count.  Up to 16 bytes from `out` may be written.
int orderTextBytes(const Machine& m, const ArgForm& f, int64_t v, uint8_t* out);

// Runs the decoded SET argument f (its text at the text pointer's place
// checked by the caller); false, with nothing changed, when the text
// interpreter has to.
bool runSetForm(Machine& m, ArgForm& f);

// The parts of SET and IF arguments that the string forms share.

// Characters of the reference at t[i] (a name of at most six characters
// with at most one subscript, a plain local or a whole-number literal),
// decoded into o; 0 when it is not such a reference.
int referenceAt(const uint8_t* t, int i, Operand& o);
// The stored record of the local o (its offset); 0 when it is not defined
// or its subscript is not one the engine takes.
uint16_t localRecord(Machine& m, const Operand& o);
// Stores the number r, or the string of len characters at s (outside the
// free stack), into f's target (its subscript's value `sub`) through SET's
// own store, the text pointer left after the argument.
void storeNumber(Machine& m, const ArgForm& f, int64_t sub, const Native& r);
void storeString(Machine& m, const ArgForm& f, int64_t sub, const uint8_t* s, uint8_t len);
// Stores the n bytes at v (outside the free stack), a value as it lies on
// the value stack, into f's target as storeNumber does.
void storeValueBytes(Machine& m, const ArgForm& f, int64_t sub, const uint8_t* v, uint8_t n);
// Leaves the text pointer after the argument of f, as the evaluation does.
void passArgument(Machine& m, const ArgForm& f);
// Decodes the SET argument at t (its text followed by the character that
// ends it, with kMaxText readable bytes) into f; false when it has no form.
bool decodeSetText(const uint8_t* t, ArgForm& f);

// A SET of a plain local made ready to go into the target's entry as it is.
struct InPlaceSet {
  uint16_t loc;   // the target's entry
  uint8_t bytes;  // the value's bytes as they lie on the value stack
  alignas(8) uint8_t value[24];
};
// Evaluates the decoded SET argument f, whose target is a plain local, into
// *s when the target's entry takes the value as it is, so that the store
// neither allocates nor can fail; false, with nothing changed, otherwise.
// Nothing is written in the partition.  (The decoded XECUTE stores it.)
bool readyInPlaceSet(Machine& m, const ArgForm& f, InPlaceSet* s);
// Evaluates the decoded IF argument f (its text checked by the caller) as a
// truth value into *truth, leaving the text pointer and m.argForm as the
// text interpreter does; false, with nothing changed, when it has to.
bool runIfForm(Machine& m, ArgForm& f, bool* truth);
// runIfForm for a string form.
bool runStringIfForm(Machine& m, ArgForm& f, bool* truth);
// runIfForm or runStringIfForm, as f is (a form that has turned into a
// string form keeps the operands of the whole-number one, which no longer
// stand for its text).
inline bool runConditionForm(Machine& m, ArgForm& f, bool* truth) {
  return f.strings ? runStringIfForm(m, f, truth) : runIfForm(m, f, truth);
}

// A SET argument whose value is one local is run by copying that local's
// stored record (decoded_copy.cpp): true when the record at rec is one the
// text interpreter fetches without an error; copiedValue then writes at
// `out` the value its fetch pushes and returns its bytes (at most 257).
bool copyableRecord(const uint8_t* rec);
int copiedValue(const uint8_t* rec, uint8_t* out);
// True when f is a SET argument whose value is one local, run as a copy.
inline bool isCopy(const ArgForm& f) {
  return f.count == 1 && f.opnd[0].fn == kNoFunction && f.opnd[0].nameLen != 0;
}

}  // namespace tessera::engine
