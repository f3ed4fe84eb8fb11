#pragma once
// Holds the break signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) back in the calling thread while a
// file is being replaced, so the work can stop at a safe point and clean up; when the hold ends, a
// signal that came is delivered as it would have been. SIGXFSZ is held too and dropped: a file
// grown past the size limit then fails its write with EFBIG, which is reported, instead of ending
// the process with the temporary file left.
#include <signal.h>

namespace quire::base {

class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // A break signal is waiting.
  [[nodiscard]] bool pending() const;

 private:
  sigset_t saved_{};
};

}  // namespace quire::base
