#pragma once
// The tone generator on the default ALSA device: a playback thread renders a square wave whose
// frequency follows toneOn/toneOff, and silence otherwise. Silent when no device opens.
#include <memory>

#include "platform/tone_generator.h"

namespace quire::platform {

class AlsaTone final : public ToneGenerator {
 public:
  AlsaTone();
  ~AlsaTone() override;
  AlsaTone(const AlsaTone&) = delete;
  AlsaTone& operator=(const AlsaTone&) = delete;

  void toneOn(unsigned hz) override;
  void toneOff() override;
  // Whether a device was opened.
  [[nodiscard]] bool audible() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quire::platform
