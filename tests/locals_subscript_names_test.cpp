// A subscript that is a plain local name is read through the name's hint
// when the hint shows its node: held against the same subscript written as
// an expression, (K), while many names share the hint buckets, nodes of
// the same names with subscripts sit next to them, and kills and new names
// move every slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/char_class.h"
#include "variables/reference.h"
#include "variables_fixture.h"

namespace {

using namespace tessera;

class SubscriptNames : public vtest::VariablesTest {
 protected:
  // The bytes parseRef pushes for a reference, or "error N".
  std::string parsed(const std::string& ref) {
    place(ref);
    uint16_t base = m->vsp;
    try {
      parseRef(*m);
      std::string s(reinterpret_cast<const char*>(m->mem + base), m->vsp - base);
      m->vsp = base;
      EXPECT_EQ(m->cc, kClsEnd) << ref << ": text left over";
      return s;
    } catch (const MError& e) {
      m->vsp = base;
      return "error " + std::to_string(e.code);
    }
  }

  void set(const std::string& assignment) { ASSERT_EQ(run("S " + assignment), -1) << assignment; }

  // Every name as the one subscript and as the second, read both ways.
  void check(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      EXPECT_EQ(parsed("A(" + n + ")"), parsed("A((" + n + "))")) << n;
      EXPECT_EQ(parsed("B(1," + n + ")"), parsed("B(1,(" + n + "))")) << n;
    }
  }
};

TEST_F(SubscriptNames, ANameSubscriptFindsItsNodeWhereverTheTableMovesIt) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    std::string n(1, static_cast<char>('A' + i % 26));
    if (i >= 26) n += std::to_string(i);
    names.push_back(n);
  }
  for (const char* n : {"%", "%Z", "ABCDEF", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI"}) names.push_back(n);
  // Values of every kind: integers as text and binary, strings, decimals.
  const char* values[] = {"7", "\"12\"", "\"x\"", "1.5", "-3", "99999*99999", "\"0123\""};
  for (size_t i = 0; i < names.size(); ++i) set(names[i] + "=" + values[i % 7]);
  check(names);
  // Nodes with subscripts of the same names, right after the plain ones.
  for (size_t i = 0; i < names.size(); i += 2) set(names[i] + "(1)=0");
  check(names);
  // Kills move the slots under the hints; killed names are undefined.
  for (size_t i = 0; i < names.size(); i += 3) ASSERT_EQ(run("K " + names[i]), -1);
  check(names);
  for (size_t i = 0; i < names.size(); i += 4) set(names[i] + "=" + values[(i + 3) % 7]);
  check(names);
  // Undefined names read as empty, then empty subscripts allowed.
  m->undefinedReadsEmpty = true;
  check(names);
  m->sym.emptySubscripts = 1;
  check(names);
  m->sym.emptySubscripts = 0;
  m->undefinedReadsEmpty = false;
  ASSERT_EQ(run("K (C,D)"), -1);
  check(names);
}

}  // namespace
