/*
 * Monotonic millisecond clock whose sleep may return early on a signal.
 */
#pragma once
#include "platform/clock.h"

namespace quire::platform {

class RealClock final : public Clock {
 public:
  [[nodiscard]] std::uint64_t nowMs() const override;
  void sleepMs(unsigned ms) override;
};

}  // namespace quire::platform
