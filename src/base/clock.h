#pragma once
#include <cstdint>

namespace quire::base {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a monotonic clock.
  [[nodiscard]] virtual std::uint64_t nowMs() const = 0;
  // Sleeps that long; returns early when a signal interrupts it.
  virtual void sleepMs(unsigned ms) = 0;
};

}  // namespace quire::base
