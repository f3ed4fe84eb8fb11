/*
 * Builds a scrambled chapter in memory with the codec's own encoder, so a test states its lines as
 * plain text.
 */
#include "support/chapters.h"

#include <cstdint>
#include <span>
#include <stdexcept>

#include "text/codec.h"

namespace quire::testing {

std::string scrambledLines(const std::vector<std::string>& lines) {
  std::string text = std::string(text::SCRAMBLE_MARKER) + "\r\n";
  // Copied per line because encodeLine works in place on the bytes.
  for (std::string line : lines) {
    auto bytes = std::span(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
    if (text::encodeLine(bytes)) throw std::invalid_argument("not encodable: " + line);
    text += line + "\r\n";
  }
  return text;
}

}  // namespace quire::testing
