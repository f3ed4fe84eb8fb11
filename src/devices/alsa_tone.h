#pragma once
// The tone generator on the default ALSA device: a playback thread renders a square wave whose
// frequency follows toneOn/toneOff, and silence otherwise. Silent when no device opens.
#include <chrono>
#include <memory>
#include <optional>

#include "devices/tone_generator.h"

namespace quire::devices {

class AlsaTone final : public ToneGenerator {
 public:
  // Nothing is opened until the first tone. After a failed open the device is tried again only
  // once retryAfter has passed, so that cues on a machine without sound cost nothing, and a
  // device that comes later (a sound server started, a headset plugged in) is still found.
  explicit AlsaTone(std::chrono::milliseconds retryAfter = std::chrono::seconds{60});
  ~AlsaTone() override;
  AlsaTone(const AlsaTone&) = delete;
  AlsaTone& operator=(const AlsaTone&) = delete;

  bool ready() override;
  void toneOn(unsigned hz) override;
  void toneOff() override;
  // Whether a device is open.
  [[nodiscard]] bool audible() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::chrono::milliseconds retryAfter_;
  std::optional<std::chrono::steady_clock::time_point> failedAt_;
};

}  // namespace quire::devices
