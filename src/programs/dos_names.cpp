#include "programs/dos_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace quire::programs {

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// DOS folds only the ASCII letters; codes above 127 must match exactly.
char foldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldAscii(x) == foldAscii(y);
         });
}

std::string join(const std::string& prefix, std::string_view component) {
  if (prefix.empty()) return std::string(component);
  if (prefix.back() == '/') return prefix + std::string(component);
  return prefix + '/' + std::string(component);
}

// The names in a directory that match a component in another case, sorted so that the choice does
// not depend on the directory's order.
std::vector<std::string> matches(const std::string& directory, std::string_view component) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(directory.empty() ? "." : directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name != component && sameIgnoringCase(name, component)) found.push_back(std::move(name));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Depth first over the components from index i on, below prefix (an existing directory, or "" for
// the current one), so that a wrong guess in one directory can still lead to a match elsewhere.
bool resolveFrom(const std::string& prefix, const std::vector<std::string_view>& components,
                 std::size_t i, std::string& result) {
  if (i == components.size()) {
    result = prefix;
    return true;
  }
  const std::string_view component = components[i];
  const bool last = i + 1 == components.size();
  const auto tryPath = [&](const std::string& path) {
    if (last) {
      if (!exists(path)) return false;
      result = path;
      return true;
    }
    return isDirectory(path) && resolveFrom(path, components, i + 1, result);
  };
  if (component.empty()) {  // a doubled or trailing separator
    if (!last) return resolveFrom(prefix, components, i + 1, result);
    result = prefix.empty() || prefix.back() == '/' ? prefix : prefix + '/';
    return true;
  }
  if (component == "." || component == "..") return tryPath(join(prefix, component));
  if (tryPath(join(prefix, component))) return true;
  for (const std::string& name : matches(prefix, component)) {
    if (tryPath(join(prefix, name))) return true;
  }
  return false;
}

}  // namespace

std::string resolveDosName(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty() || exists(path)) return path;

  std::vector<std::string_view> components;
  std::string_view rest(path);
  std::string root;
  if (rest.front() == '/') {
    root = "/";
    rest.remove_prefix(1);
  }
  for (;;) {
    const std::size_t slash = rest.find('/');
    components.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string result;
  if (resolveFrom(root, components, 0, result)) return result;
  return path;
}

std::string inBookFolder(std::string_view name, std::string_view bookFolder) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (bookFolder.empty() || path.starts_with('/')) return path;
  return join(std::string(bookFolder), path);
}

FoundName resolveChapterName(std::string_view name, std::string_view bookFolder) {
  std::string here = resolveDosName(name);
  if (here.empty() || exists(here)) return {std::move(here), false};
  const std::string joined = inBookFolder(name, bookFolder);
  if (joined == here) return {std::move(here), false};
  std::string there = resolveDosName(joined);
  if (exists(there)) return {std::move(there), true};
  return {std::move(here), false};
}

}  // namespace quire::programs
