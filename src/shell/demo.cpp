#include "shell/demo.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/user_folders.h"

namespace quire::shell {

std::string demoCopy(std::string_view installed, std::string_view dataHome, std::string& error) {
  if (dataHome.empty()) {
    error = "no folder for the demo book's copy: HOME is not set";
    return {};
  }
  std::string copy(dataHome);
  if (copy.back() != '/') copy += '/';
  copy += "quire/demo";
  // Runs killed while copying left their half copies; a copy being made now is not among them.
  base::removeHalfCopies(copy);
  struct stat st {};
  if (::stat(copy.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return copy;
    error = "cannot use " + copy + ": " + std::strerror(ENOTDIR);
    return {};
  }
  if (const std::string why = base::copyFolder(std::string(installed), copy); !why.empty()) {
    error = "cannot copy the demo book: " + why;
    return {};
  }
  return copy;
}

}  // namespace quire::shell
