#pragma once
// Chapters that are programs, batch files or pictures are run instead of read.
#include <string>
#include <string_view>

#include "platform/process_runner.h"
#include "toolkit/toolkit.h"

namespace quire::launcher {

inline constexpr std::string_view COMMAND_INTERPRETER = "command.com";
inline constexpr std::string_view PICTURE_VIEWER = "PCX.EXE";
// Passed to the picture viewer after the picture's name.
inline constexpr std::string_view PICTURE_SWITCH = " show";
// What a PC's program loader passes on at most.
inline constexpr std::size_t MAX_COMMAND_LINE = 126;

class Launcher {
 public:
  Launcher(toolkit::Toolkit& toolkit, platform::ProcessRunner& runner)
      : toolkit_(toolkit), runner_(runner) {}

  // True when the name is that of a program, batch file or picture, which it has then run (or
  // reported, when it could not be started) if launch is set.
  bool launchIfExternal(std::string_view fileName, bool launch);
  // Why the last launch could not start its program; empty when it started.
  [[nodiscard]] const std::string& startFailure() const { return startFailure_; }

 private:
  toolkit::Toolkit& toolkit_;
  platform::ProcessRunner& runner_;
  std::string startFailure_;
};

}  // namespace quire::launcher
