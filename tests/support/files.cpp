/*
 * Gives tests a folder of their own, a way to catch what the program prints, and small builders
 * and readers for CR LF text. The folder and the capture are undone by their destructors, so their
 * scope decides how long they last. Files are written and read in binary, which keeps line ends
 * exactly as given.
 */
#include "support/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quire::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quire-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code is used because a destructor must not throw; a folder that
  // cannot be removed is left behind.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view contents) const {
  const std::filesystem::path file = path_ / name;
  // Lets a name hold subfolders, such as "a/b.txt".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return file.string();
}

// Counts direct entries only: a subfolder is one, whatever it holds.
std::size_t TempDir::entries() const {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_),
                                                std::filesystem::directory_iterator()));
}

CapturedOutput::CapturedOutput(const std::string& file) {
  // Text buffered earlier must go out to the old target first, or it would land in the file. The
  // switch is made on descriptors, so output that bypasses stdio is caught as well.
  std::fflush(stdout);
  std::fflush(stderr);
  savedOut_ = ::dup(STDOUT_FILENO);
  savedErr_ = ::dup(STDERR_FILENO);
  const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (savedOut_ < 0 || savedErr_ < 0 || to < 0) throw std::runtime_error("cannot capture output");
  ::dup2(to, STDOUT_FILENO);
  ::dup2(to, STDERR_FILENO);
  ::close(to);
}

CapturedOutput::~CapturedOutput() {
  // Pushes buffered text into the file before the descriptors are switched back. A test should
  // therefore read the file after this object is gone.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut_, STDOUT_FILENO);
  ::dup2(savedErr_, STDERR_FILENO);
  ::close(savedOut_);
  ::close(savedErr_);
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string numberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The inverse of crlfLines: "a\r\nb\r\n" gives two lines, with no empty third. A last line without
// CR LF is kept too, since substr cuts the oversized length at the end of the text.
std::vector<std::string> crlfSplit(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Chapters sit between a fixed head and tail, two lines each with the title first: two chapters
// give 14 + 4 + 5 = 23 lines.
std::string plainBook(const std::vector<std::pair<std::string, std::string>>& chapters) {
  std::vector<std::string> lines = {
      "N",  "The Title", "15",         "1",          "15",           "2",       "0", "7",
      "14", "0",         "Header one", "Header two", "Header three", "no sound"};
  for (const auto& [title, file] : chapters) {
    lines.push_back(title);
    lines.push_back(file);
  }
  for (const char* tail : {"QUIT", "", "FALSE", "1", "0"}) lines.emplace_back(tail);
  return crlfLines(lines);
}
}  // namespace quire::testing
