// The device number and the parameter list of OPEN, USE and CLOSE.
//
// Parameters follow the device number after ":": one expression, or "("
// then expressions separated by ":" and closed by ")".  An empty position
// between two colons (the second of (A::C)) is an empty parameter; a colon
// right before the ")" adds nothing.  Each parameter is evaluated to a
// string and left on the value stack until the command's argument is done;
// the list keeps where each one lies.
#pragma once

#include <cstdint>

namespace tessera {

struct Machine;

struct DeviceParams {
  static constexpr int kKept = 8;  // commands take at most 4; more are only counted
  int count = 0;
  uint16_t start[kKept] = {};      // first character of each parameter
  uint8_t len[kKept] = {};

  bool empty(int i) const { return len[i] == 0; }
  // True when parameter i is exactly the text s (of n characters).
  bool is(const Machine& m, int i, const char* s, int n) const;
};

// Evaluates the device number expression; error 52 unless its text is one
// to three digits giving 0..5.  Returns 0 in skip mode.
uint8_t deviceNumber(Machine& m);

// With the text pointer after the ":" that introduces them, parses the
// parameters (evaluating them unless in skip mode).
void deviceParams(Machine& m, DeviceParams& p);

// Parameter i read as an integer (numeric interpretation of its text).
int32_t paramInteger(Machine& m, const DeviceParams& p, int i);

}  // namespace tessera
