// $SELECT: the value of the first pair whose condition is true.
#include "core/handlers.h"
#include "values/fn_args.h"

namespace tessera {

namespace {

// Keeps the skip mode of the caller across the scan of a $SELECT, however
// the scan ends.
class SkipGuard {
 public:
  explicit SkipGuard(Machine& m) : m_(m), saved_(m.skip) {}
  ~SkipGuard() { m_.skip = saved_; }
  SkipGuard(const SkipGuard&) = delete;
  SkipGuard& operator=(const SkipGuard&) = delete;
  uint8_t saved() const { return saved_; }

 private:
  Machine& m_;
  uint8_t saved_;
};

}  // namespace

// $SELECT(t:v,...): evaluates the conditions in turn; only the value after
// the first true one is evaluated, every other pair is only scanned.  When
// the whole $SELECT is being scanned nothing is chosen and nothing pushed.
void fnSelect(Machine& m) {
  SkipGuard guard(m);
  bool chosen = guard.saved() != 0;
  for (;;) {
    bool truth = evalTruth(m);
    expect(m, kClsColon, kErrLiteral);
    bool take = !chosen && truth;
    if (!take) m.skip |= 1;
    evaluate(m);
    if (take) {
      chosen = true;
      m.skip |= 1;  // the remaining pairs are only scanned
    } else if (!chosen) {
      m.skip = guard.saved();
    }
    if (!optionalComma(m)) break;
  }
  closeArgs(m);
  if (!chosen) raise(m, kErrSelect);
}

}  // namespace tessera
