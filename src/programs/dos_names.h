#pragma once
#include <string>
#include <string_view>

namespace quire::programs {

// A name from a book or the command line as a DOS program would take it: "\" separates
// directories too, and letter case does not matter. The name as given is preferred; otherwise the
// first case-insensitive match, component by component. Without a match, the name as given.
[[nodiscard]] std::string resolveDosName(std::string_view name);

// A name a book gives, as found on disk.
struct FoundName {
  std::string path;
  bool besideBook = false;  // found in the book's folder, not from the current one
};

// A book's name for a chapter: from the current folder first, so that a book read from its own
// folder finds what it always found; a relative name not there is then looked for in bookFolder
// ("" when the book lies in the current folder), by the same rules. Without a match anywhere, the
// name as resolveDosName gives it.
[[nodiscard]] FoundName resolveChapterName(std::string_view name, std::string_view bookFolder);

// bookFolder and name joined, "\" taken as "/"; name alone when bookFolder is empty or name is
// absolute.
[[nodiscard]] std::string inBookFolder(std::string_view name, std::string_view bookFolder);

}  // namespace quire::programs
