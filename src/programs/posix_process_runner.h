#pragma once
#include "programs/process_runner.h"

namespace quire::programs {

// fork and exec, the child's signals at their defaults; while the child runs, the terminal's
// interrupt keys are its business, not ours.
class PosixProcessRunner final : public ProcessRunner {
 public:
  int run(const std::string& path, std::span<const std::string> arguments,
          const RunOptions& options) override;
  [[nodiscard]] std::string environment(std::string_view name) const override;
};

}  // namespace quire::programs
