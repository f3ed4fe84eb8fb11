#pragma once
// Starting the programs that chapters name, and what the program was started with.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "programs/dos_names.h"

namespace quire::programs {

// How a program is started, beyond its arguments.
struct RunOptions {
  std::string workingDirectory = {};  // where it starts; "" keeps ours
  // Its standard output and error kept off our terminal: the first logLimit bytes go to the file
  // log (emptied first, made 0600, never written through a symbolic link), the rest is read and
  // dropped; with no log, all of it is.
  bool quiet = false;
  std::string log = {};
  std::size_t logLimit = 0;
  // No network: it runs in a network namespace of its own, whose only interface is a loopback
  // that is down. Where the system makes none, it runs with ours, and says so on its standard
  // error (its log when quiet).
  bool noNetwork = false;
  // Variables set for it, "NAME=VALUE", in place of ours of those names.
  std::vector<std::string> environment = {};
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program file with these arguments (never through a shell) and waits until it ends.
  // 0 when it ran, whatever its exit code; otherwise an errno value saying why it could not start.
  virtual int run(const std::string& path, std::span<const std::string> arguments,
                  const RunOptions& options) = 0;
  // The value of an environment variable, or "" when it is not set.
  [[nodiscard]] virtual std::string environment(std::string_view name) const = 0;
};

// Finds a program as a PC would: the name as written (in the current directory when it has no
// directory part), then each directory of the ":"-separated list. Only a regular file counts;
// letter case does not matter (DOS-style names). "" when nothing is found.
[[nodiscard]] std::string searchPath(std::string_view name, std::string_view directories);

// An installed program: the first regular, executable file of exactly this name in an absolute
// directory of the ":"-separated list. Never the name as written, nor a relative or empty entry
// (the current folder, which may be a book's). "" when none is found.
[[nodiscard]] std::string findInstalled(std::string_view name, std::string_view directories);

// A program a book's chapter needs: the name as written, then in the book's folder (see
// resolveChapterName), then along the directories. An empty path when nothing is found.
[[nodiscard]] FoundName findProgram(std::string_view name, std::string_view bookFolder,
                                    std::string_view directories);

}  // namespace quire::programs
