#pragma once
// Starting the programs that chapters name, and what the program was started with.
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_names.h"

namespace quire::platform {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program file with these arguments (never through a shell) and waits until it ends,
  // in workingDirectory unless that is empty. 0 when it ran, whatever its exit code; otherwise an
  // errno value saying why it could not start.
  virtual int run(const std::string& path, std::span<const std::string> arguments,
                  const std::string& workingDirectory) = 0;
  // The value of an environment variable, or "" when it is not set.
  [[nodiscard]] virtual std::string environment(std::string_view name) const = 0;
};

// Finds a program as a PC would: the name as written (in the current directory when it has no
// directory part), then each directory of the ":"-separated list. Only a regular file counts;
// letter case does not matter (DOS-style names). "" when nothing is found.
[[nodiscard]] std::string searchPath(std::string_view name, std::string_view directories);

// A program a book's chapter needs: the name as written, then in the book's folder (see
// resolveChapterName), then along the directories. An empty path when nothing is found.
[[nodiscard]] FoundName findProgram(std::string_view name, std::string_view bookFolder,
                                    std::string_view directories);

}  // namespace quire::platform
