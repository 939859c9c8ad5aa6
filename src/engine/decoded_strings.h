// String forms of SET and IF arguments: expressions whose operands may be
// string literals, numbers with fraction digits, locals holding strings or
// fractions, the functions $A $C $E $F $J $L $P
// (one letter, their arguments themselves such expressions), parenthesised
// groups (nested a few deep), with the concatenation `_` and the string
// comparisons = [ ] (and negated) beside the whole-number operators.  An
// argument that the whole-number forms (decoded_forms.h) refuse is tried
// here; its form is a short program kept beside its slot.
#pragma once

#include <cstdint>

#include "engine/decoded.h"  // DecodedBody, then the forms
#include "engine/decoded_forms.h"
#include "engine/decoded_values.h"

namespace tessera {
struct Machine;
}

namespace tessera::engine {

constexpr int kMaxSteps = 24;
constexpr int kMaxDepth = 4;  // an expression inside a group or argument is one deeper
constexpr int kMaxCallArgs = 4;
constexpr int kScratch = 8192;  // the strings one evaluation builds

// A form is a program of steps in the order the text interpreter meets
// them, each operand pushed onto a stack of values, each operator and call
// taking its operands from the top and pushing its result.  An operator
// whose right operand is a local, a number, a string literal or a fraction
// literal takes that operand itself (the codes kStepWith...).
enum StepCode : uint8_t {
  kStepLocal,
  kStepNumber,
  kStepString,
  kStepFraction,
  kStepOperator,
  kStepCall,
  kStepWithLocal,
  kStepWithNumber,
  kStepWithString,
  kStepWithFraction,
};
// (The two that take no string first come first.)
enum StringFunction : uint8_t { kFnChar, kFnJustify, kFnAscii, kFnExtract, kFnFind, kFnLength, kFnPiece };

struct Step {
  StepCode code;
  uint8_t op;       // an operator: its char class (plus kNegated); a call: the function
  uint8_t argc;     // a call: its arguments
  uint8_t textAt;   // a string literal: its characters in the form's kept text
  uint8_t textLen;
  uint8_t frac;     // a fraction: its fraction digits (ref.value / 10^frac)
  Operand ref;      // a local: the reference; a number or a fraction: ref.value
};

struct StringForm {
  uint8_t count;    // steps
  uint8_t values;   // the most values on the stack at once
  uint8_t depth;    // the deepest nesting of expressions (1: none)
  uint8_t longest;  // the longest string literal, or a number's text
  Step step[kMaxSteps];
};

struct StringForms {
  StringForm form[kSlots];
  alignas(8) uint8_t scratch[kScratch];
};

void deleteStringForms(StringForms* s);

// Decodes the argument of the given kind at f.at as a string form (f was
// refused by the whole-number forms); f is left decoded or refused.
void decodeStrings(Machine& m, ArgForm& f, Kind kind);

// Runs the SET argument whose string form is f's; false, with nothing
// changed, when the text interpreter has to.
bool runStringSet(Machine& m, const ArgForm& f);

// Evaluates the IF argument whose string form is f's as a truth value into
// *truth (m.argForm too); false, with nothing changed, when the text
// interpreter has to.
bool runStringIf(Machine& m, const ArgForm& f, bool* truth);

}  // namespace tessera::engine
