#pragma once
// Long work (reading a chapter to its end, a search, a print) asks this between its pieces
// whether a break signal is pending, so that the break key never waits for the work to finish.
namespace quire::base {

class BreakCheck {
 public:
  virtual ~BreakCheck() = default;
  // Whether a break signal has arrived: for work that cannot end by unwinding, on another thread.
  [[nodiscard]] virtual bool breakPending() const = 0;
  // Returns when no break is pending. Otherwise the program's own does not return: it ends the
  // program, by unwinding through the work, the same way as a break anywhere else. One for work
  // on another thread returns all the same, and the work, having asked breakPending(), stops by
  // itself.
  virtual void checkBreak() const = 0;
};

}  // namespace quire::base
