/*
 * Blocks the signals in the constructor and puts the caller's saved mask back in the destructor;
 * pending() looks in between without consuming any.
 */
#include "base/signal_hold.h"

#include <pthread.h>

#include <array>
#include <ctime>

namespace quire::base {

namespace {

constexpr std::array<int, 4> BREAK_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t heldSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : BREAK_SIGNALS) sigaddset(&set, sig);
  sigaddset(&set, SIGXFSZ);
  return set;
}

}  // namespace

SignalHold::SignalHold() {
  const sigset_t held = heldSignals();
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

SignalHold::~SignalHold() {
  // Where the caller had SIGXFSZ blocked already, a waiting one may be the caller's, so it stays.
  if (sigismember(&saved_, SIGXFSZ) == 0) {
    sigset_t sizeLimit;
    sigemptyset(&sizeLimit);
    sigaddset(&sizeLimit, SIGXFSZ);
    const timespec now{};
    // The zero timeout makes this a poll; it must empty the queue before the mask is restored, or
    // SIGXFSZ would be delivered then.
    while (sigtimedwait(&sizeLimit, nullptr, &now) == SIGXFSZ) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

bool SignalHold::pending() const {
  sigset_t waiting;
  sigemptyset(&waiting);
  if (sigpending(&waiting) != 0) return false;
  for (const int sig : BREAK_SIGNALS) {
    // One the caller had held already is the caller's to handle.
    if (sigismember(&waiting, sig) == 1 && sigismember(&saved_, sig) == 0) return true;
  }
  return false;
}

}  // namespace quire::base
