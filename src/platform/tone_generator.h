#pragma once

namespace quire::platform {

// A square-wave tone that sounds until it is changed or switched off.
class ToneGenerator {
 public:
  virtual ~ToneGenerator() = default;
  virtual void toneOn(unsigned hz) = 0;
  virtual void toneOff() = 0;
};

}  // namespace quire::platform
