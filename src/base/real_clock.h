/*
 * Counts whole milliseconds on the monotonic clock, which wall-clock changes don't shift.
 */
#pragma once
#include "base/clock.h"

namespace quire::base {

class RealClock final : public Clock {
 public:
  [[nodiscard]] std::uint64_t nowMs() const override;
  void sleepMs(unsigned ms) override;
};

}  // namespace quire::base
