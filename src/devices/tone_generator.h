#pragma once

namespace quire::devices {

// A square-wave tone that sounds until it is changed or switched off.
class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  // Whether a tone would be heard now; may open the device. A cue asks once before its steps,
  // and one that would not be heard is skipped, delays and all.
  virtual bool ready() = 0;
  virtual void toneOn(unsigned hz) = 0;
  virtual void toneOff() = 0;
};

}  // namespace quire::devices
