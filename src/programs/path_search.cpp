#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "programs/dos_names.h"
#include "programs/process_runner.h"

namespace quire::programs {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What found makes of the first folder of the PATH list (each ending in "/"; an empty entry is
// the current folder, ".") for which it gives a path; "" when it gives none.
template <typename Found>
std::string firstAlong(std::string_view directories, const Found& found) {
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    std::string folder(colon == 0 ? std::string_view(".") : directories.substr(0, colon));
    directories =
        colon == std::string_view::npos ? std::string_view{} : directories.substr(colon + 1);
    if (folder.back() != '/') folder += '/';
    if (std::string path = found(std::move(folder)); !path.empty()) return path;
  }
  return {};
}

}  // namespace

std::string searchPath(std::string_view name, std::string_view directories) {
  if (name.empty()) return {};
  if (std::string found = resolveDosName(name); isRegularFile(found)) return found;
  // Names with a directory part are not looked for along the list.
  if (name.find_first_of("/\\") != std::string_view::npos) return {};
  return firstAlong(directories, [name](const std::string& folder) {
    std::string found = resolveDosName(folder + std::string(name));
    return isRegularFile(found) ? found : std::string();
  });
}

std::string findInstalled(std::string_view name, std::string_view directories) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  return firstAlong(directories, [name](std::string folder) {
    if (!folder.starts_with('/')) return std::string();
    folder += name;
    return isRegularFile(folder) && ::access(folder.c_str(), X_OK) == 0 ? folder : std::string();
  });
}

FoundName findProgram(std::string_view name, std::string_view bookFolder,
                      std::string_view directories) {
  if (name.empty()) return {};
  if (std::string found = resolveDosName(name); isRegularFile(found)) return {found, false};
  if (!bookFolder.empty()) {
    const std::string joined = inBookFolder(name, bookFolder);
    if (std::string found = resolveDosName(joined); isRegularFile(found)) {
      return {found, true};
    }
  }
  return {searchPath(name, directories), false};
}

}  // namespace quire::programs
