/*
 * Judges a program file by its first bytes and, separately, scans a registry folder for an enabled
 * entry that takes DOS programs; nothing is kept between calls, so each one reads the disk afresh.
 */
#include "programs/dos_programs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quire::programs {

ProgramFormat programFormat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 4> head{};
  // A file shorter than four bytes fails the read but still goes on with what it gave; an empty
  // one that opened counts as Dos.
  if (!in.read(head.data(), head.size()) && in.gcount() == 0) {
    return in.bad() || !in.is_open() ? ProgramFormat::Unreadable : ProgramFormat::Dos;
  }
  const std::string_view start(head.data(), static_cast<std::size_t>(in.gcount()));
  // The literal is split because "\x7fE" would read the E as another hex digit.
  if (start ==
          "\x7f"
          "ELF" ||
      start.starts_with("#!")) {
    return ProgramFormat::Linux;
  }
  return ProgramFormat::Dos;
}

bool dosProgramsRun(std::string_view extension, const std::string& registry) {
  std::string ext(extension);
  if (ext.starts_with('.')) ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::error_code error;
  // The error_code forms throughout: a registry that cannot be listed runs nothing.
  for (std::filesystem::directory_iterator it(registry, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name == "register" || name == "status") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    // The text must open with "enabled", so a disabled entry is skipped even if its magic matches.
    if (!s.starts_with("enabled")) continue;
    std::istringstream lines(s);
    for (std::string line; std::getline(lines, line);) {
      std::transform(line.begin(), line.end(), line.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (line.starts_with("magic 4d5a") || line == "extension " + ext) return true;
    }
  }
  return false;
}

}  // namespace quire::programs
