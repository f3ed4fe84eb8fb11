#pragma once
// A problem quire-check found, and the two forms it prints it in: the line editors jump to, and a
// JSON object for editors and CI that read them as data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::tools {

// An error is what the reader of the book would meet; a warning what is most likely one; a note
// what is fine though it may not look it, or what the reader's machine lacks.
enum class Severity : std::uint8_t { Error, Warning, Note };

struct Finding {
  std::string file;          // as named to the check; from outside
  std::uint64_t line = 1;    // from 1
  std::uint64_t column = 0;  // in characters, from 1; 0 for the line as a whole
  Severity severity = Severity::Error;
  std::string message;  // may hold names and text from outside
};

// By file (byte order), line and column; those of one place keep the order they were found in.
void sortFindings(std::vector<Finding>& findings);

// "FILE:LINE[:COLUMN]: [warning: |note: ]MESSAGE", every code a terminal could act on written
// as \xHH.
[[nodiscard]] std::string gccLine(const Finding& finding);
// {"file":…,"line":…,"column":…|null,"severity":"error"|"warning"|"note","message":…} on one
// line, its strings those of gccLine.
[[nodiscard]] std::string jsonLine(const Finding& finding);
// text as a JSON string: quotes and backslashes escaped, every control code (C0, DEL, C1) and
// U+2028/U+2029 as \uXXXX, and each byte that is not well-formed UTF-8 as \ufffd.
[[nodiscard]] std::string jsonString(std::string_view text);

}  // namespace quire::tools
