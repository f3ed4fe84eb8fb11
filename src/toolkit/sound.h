#pragma once
// The four sound cues; each is silent while sound is off and returns with the tone off.
#include <span>

#include "toolkit/console.h"

namespace quire::toolkit {

struct ToneStep {
  int hz;
  int ms;
};

class Sound {
 public:
  explicit Sound(Console& console) : console_(console) {}

  void clickSound();
  void foundChime();
  void risingSweep();
  void fallingSweep();

  bool soundOn = true;

 private:
  void play(std::span<const ToneStep> steps);
  Console& console_;
};

}  // namespace quire::toolkit
