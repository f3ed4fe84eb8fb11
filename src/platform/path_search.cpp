/*
 * Looks for a program file by name, in two ways. findProgram and searchPath match names through
 * resolveDosName and accept a regular file, executable or not; findProgram turns to searchPath
 * last. findInstalled takes the name exactly as spelled and also asks for execute permission.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/process_runner.h"

namespace quire::platform {

namespace {
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string searchPath(std::string_view name, std::string_view directories) {
  if (name.empty()) return {};
  if (std::string found = resolveDosName(name); isRegularFile(found)) return found;
  // Names with a directory part are not looked for along the list.
  if (name.find_first_of("/\\") != std::string_view::npos) return {};
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    std::string_view dir = directories.substr(0, colon);
    // Drops the entry just taken. "/a::/b" gives "/a", an empty entry and "/b"; after "/a:"
    // nothing is left, so a colon at the end adds no entry.
    directories =
        colon == std::string_view::npos ? std::string_view{} : directories.substr(colon + 1);
    if (dir.empty()) dir = ".";
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (std::string found = resolveDosName(candidate); isRegularFile(found)) return found;
  }
  return {};
}

std::string findInstalled(std::string_view name, std::string_view directories) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    const std::string_view dir = directories.substr(0, colon);
    directories =
        colon == std::string_view::npos ? std::string_view{} : directories.substr(colon + 1);
    // Relative and empty entries are passed over, so the result does not depend on the current
    // directory.
    if (!dir.starts_with('/')) continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

FoundName findProgram(std::string_view name, std::string_view bookFolder,
                      std::string_view directories) {
  if (name.empty()) return {};
  if (std::string found = resolveDosName(name); isRegularFile(found)) return {found, false};
  if (!bookFolder.empty()) {
    const std::string joined = inBookFolder(name, bookFolder);
    if (std::string found = resolveDosName(joined); isRegularFile(found)) {
      // True marks a file found through the book's folder; the other results carry false.
      return {found, true};
    }
  }
  // Tries the plain name once more before the list, and yields an empty path when that fails too.
  return {searchPath(name, directories), false};
}

}  // namespace quire::platform
