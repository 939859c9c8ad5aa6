// A line-by-line comparison of two rendered texts, for failure messages.
#pragma once

#include <string>

namespace transcript {

// Every line of `expected` and `actual` (texts of "\n"-ended lines), marked
// "  " when both have it, "- " when only expected, "+ " when only actual.
std::string lineDiff(const std::string& expected, const std::string& actual);

// The offset of the first byte where `a` and `b` differ.
size_t firstDifference(const std::string& a, const std::string& b);

}  // namespace transcript
