#pragma once
// Tables of cases as parameterised tests: each row named, so that a failing one runs alone.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace quire::testing {

// A row's words as a test name: run together, each capitalised, anything but letters and digits
// dropped ("out of paper, I/O error" is OutOfPaperIOError); numbers stay apart ("79, 80" is 79_80).
inline std::string rowName(std::string_view words) {
  std::string name;
  bool wordStart = true;
  for (const char c : words) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\'') continue;  // "line's" is one word
    if (std::isalnum(u) == 0) {
      wordStart = true;
      continue;
    }
    if (wordStart && std::isdigit(u) != 0 && !name.empty() &&
        std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
      name += '_';
    }
    name += wordStart ? static_cast<char>(std::toupper(u)) : c;
    wordStart = false;
  }
  return name;
}

// The name generator for rows that carry their words in `name`.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return rowName(row.param.name);
  }
};

}  // namespace quire::testing
