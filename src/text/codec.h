#pragma once
// The scrambled chapter format: the marker line "XjjX", then lines whose bytes are shifted by a
// fixed offset. Line ends (CR LF, CR or LF) and the Ctrl-Z end mark stay raw, so a scrambled file
// splits into lines exactly as a plain one. The reader and quire-scramble share this one codec.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quire::text {

inline constexpr std::string_view SCRAMBLE_MARKER = "XjjX";

// Decodes a line (without its line end) in place.
void decodeLine(std::span<std::uint8_t> line);

// Encodes a line (without its line end) in place. Returns the position of the first byte the
// format cannot carry, leaving the line partly encoded, or nothing when all went well.
[[nodiscard]] std::optional<std::size_t> encodeLine(std::span<std::uint8_t> line);

// Whether the format can carry this plain byte inside a line.
[[nodiscard]] bool encodable(std::uint8_t plain);

}  // namespace quire::text
