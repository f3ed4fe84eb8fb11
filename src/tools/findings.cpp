/*
 * Puts findings in order and turns each into one line of text, either for an editor or as a JSON
 * object. Both forms pass file names and messages through base::visibleText. The JSON form then
 * quotes the result with jsonString, which reads its input one UTF-8 sequence at a time.
 */
#include "tools/findings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "base/utf8_sequence.h"
#include "base/visible_text.h"

namespace quire::tools {

namespace {

const char* severityName(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      return "note";
  }
  return "";
}

}  // namespace

void sortFindings(std::vector<Finding>& findings) {
  // Severity and message are not compared, so findings at one place tie, and only a stable sort
  // keeps them in the order found.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.line != b.line) return a.line < b.line;
    return a.column < b.column;
  });
}

std::string gccLine(const Finding& f) {
  std::string place = f.file + ":" + std::to_string(f.line);
  if (f.column > 0) place += ":" + std::to_string(f.column);
  const std::string kind = f.severity == Severity::Error ? "" : severityName(f.severity);
  return base::visibleText(place + ": " + (kind.empty() ? "" : kind + ": ") + f.message);
}

std::string jsonLine(const Finding& f) {
  return "{\"file\":" + jsonString(base::visibleText(f.file)) +
         ",\"line\":" + std::to_string(f.line) +
         ",\"column\":" + (f.column > 0 ? std::to_string(f.column) : std::string("null")) +
         ",\"severity\":\"" + severityName(f.severity) +
         "\",\"message\":" + jsonString(base::visibleText(f.message)) + "}";
}

std::string jsonString(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  std::string out = "\"";
  const auto escaped = [&out](char32_t ch) {
    // Six characters and the terminating zero fit in 8; the codes passed here end at U+2029, so
    // four digits are enough and no surrogate pair is needed.
    std::array<char, 8> hex{};
    (void)std::snprintf(hex.data(), hex.size(), "\\u%04x", static_cast<unsigned>(ch));
    out += hex.data();
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const base::Utf8Sequence c = base::utf8Sequence(bytes.subspan(i));
    if (c.form != base::Utf8Sequence::Form::Whole) {
      out += "\\ufffd";
    } else if (c.code == '"' || c.code == '\\') {
      out += '\\';
      out += static_cast<char>(c.code);
    } else if (c.code == '\n') {
      out += "\\n";
    } else if (c.code == '\t') {
      out += "\\t";
    } else if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F) || c.code == 0x2028 ||
               c.code == 0x2029) {
      escaped(c.code);
    } else {
      out.append(text.substr(i, c.length));
    }
    // Malformed input also advances by its length, which must be at least 1 or the loop would not
    // end.
    i += c.length;
  }
  return out + "\"";
}

}  // namespace quire::tools
