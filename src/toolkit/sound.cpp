/*
 * Plays cues from tone tables built at compile time. The public cues all go through play, which
 * holds the caller for the sum of the steps' delays and then turns the tone off.
 */
#include "toolkit/sound.h"

#include <array>

namespace quire::toolkit {

namespace {

// k is the pitch in units of 100 Hz, from 1 to 60. The lowest nine steps last longer when rising,
// so that sweep takes 168 ms and the falling one 141.
constexpr int sweepMs(int k, bool rising) {
  if (k <= 9) return rising ? 5 : 2;
  if (k <= 20) return 3;
  if (k <= 50) return 2;
  return 3;
}

// Rising starts at k = 1, 100 Hz for 5 ms; falling starts at k = 60, 6000 Hz for 3 ms.
template <bool Rising>
constexpr std::array<ToneStep, 60> sweep() {
  std::array<ToneStep, 60> steps{};
  for (int i = 0; i < 60; ++i) {
    const int k = Rising ? i + 1 : 60 - i;
    steps[static_cast<std::size_t>(i)] = {100 * k, sweepMs(k, Rising)};
  }
  return steps;
}

constexpr std::array<ToneStep, 1> CLICK{{{200, 10}}};
constexpr std::array<ToneStep, 3> CHIME{{{1000, 80}, {2000, 80}, {4000, 80}}};
constexpr auto RISING = sweep<true>();
constexpr auto FALLING = sweep<false>();

}  // namespace

void Sound::play(std::span<const ToneStep> steps) {
  // Without a device to hear it, a cue's delays would only hold the reader up.
  if (!soundOn || !console_.toneReady()) return;
  for (const ToneStep& step : steps) {
    console_.toneOn(step.hz);
    console_.delayMs(step.ms);
  }
  console_.toneOff();
}

void Sound::clickSound() {
  play(CLICK);
}
void Sound::foundChime() {
  play(CHIME);
}
void Sound::risingSweep() {
  play(RISING);
}
void Sound::fallingSweep() {
  play(FALLING);
}

}  // namespace quire::toolkit
