#include "base/real_clock.h"

#include <ctime>

namespace quire::base {

std::uint64_t RealClock::nowMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000U +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000U;
}

void RealClock::sleepMs(unsigned ms) {
  if (ms == 0) return;
  timespec ts{static_cast<time_t>(ms / 1000U), static_cast<long>((ms % 1000U) * 1000000L)};
  // A signal cuts the sleep short on purpose: the break must not wait for a long delay.
  nanosleep(&ts, nullptr);
}

}  // namespace quire::base
