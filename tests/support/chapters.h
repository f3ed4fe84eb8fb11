#pragma once
// Chapters that need the text floor to write.
#include <string>
#include <vector>

namespace quire::testing {

// A scrambled chapter: the marker line, then each line encoded, CR LF after each.
[[nodiscard]] std::string scrambledLines(const std::vector<std::string>& lines);

}  // namespace quire::testing
