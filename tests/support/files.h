#pragma once
// Fixtures on disk for any floor's tests: a private folder, the working folder and this process's
// output changed for a scope, chapters' lines.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quire::testing {

// A temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes a file (bytes exactly as given) and returns its full path.
  std::string write(std::string_view name, std::string_view contents) const;
  // The full path of a name in the folder, whether or not it is there.
  [[nodiscard]] std::string file(std::string_view name) const { return (path_ / name).string(); }
  // How many names the folder holds: a temporary file left behind shows here.
  [[nodiscard]] std::size_t entries() const;

 private:
  std::filesystem::path path_;
};

// The working folder changed for a scope, as a run from a book's folder has it.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& dir)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingFolder() {
    std::error_code ignored;  // a destructor must not throw
    std::filesystem::current_path(before_, ignored);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path before_;
};

// This process's standard output and error sent to a file for a scope: what a program started
// meanwhile would have put on the terminal lands there.
class CapturedOutput {
 public:
  explicit CapturedOutput(const std::string& file);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

 private:
  int savedOut_;
  int savedErr_;
};

// Lines joined with CR LF after each.
[[nodiscard]] std::string crlfLines(const std::vector<std::string>& lines);
// n lines "line 1" ... "line n", each CR LF ended.
[[nodiscard]] std::string numberedLines(int n);

// A book.cfg of these chapters (title, file name) and no others: no notice, the usual colours, no
// sound, no place kept; CR LF after each line.
[[nodiscard]] std::string plainBook(
    const std::vector<std::pair<std::string, std::string>>& chapters);

// A file's bytes, and text split at CR LF.
[[nodiscard]] std::string slurp(const std::string& path);
[[nodiscard]] std::vector<std::string> crlfSplit(const std::string& text);
// Trailing blanks removed.
[[nodiscard]] std::string trimmed(std::string text);

}  // namespace quire::testing
