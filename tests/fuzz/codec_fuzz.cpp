// The scramble codec: a line it can carry comes back from encoding and decoding as it was, and
// keeps the bytes a reader splits lines at out of the scrambled line; a line it cannot carry is
// refused at its first such byte. Decoding takes any bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "text/codec.h"

namespace {

using quire::fuzz::check;

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CTRL_Z = 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> plain(data, size);

  std::vector<std::uint8_t> decoded(plain.begin(), plain.end());
  quire::text::decodeLine(decoded);

  std::vector<std::uint8_t> line(plain.begin(), plain.end());
  const std::optional<std::size_t> refused = quire::text::encodeLine(line);
  const auto carried = std::ranges::find_if_not(plain, quire::text::encodable);
  if (refused) {
    check(*refused < size, "refused past the line");
    check(carried - plain.begin() == static_cast<std::ptrdiff_t>(*refused),
          "refused at another byte than the first it cannot carry");
    // What follows the refused byte is left as it was.
    check(std::equal(line.begin() + static_cast<std::ptrdiff_t>(*refused), line.end(),
                     plain.begin() + static_cast<std::ptrdiff_t>(*refused)),
          "bytes after the refused one were changed");
    line.resize(*refused);
  } else {
    check(carried == plain.end(), "encoded a byte it cannot carry");
  }

  // The encoded part splits into lines as the plain one does and decodes back to it.
  for (std::size_t i = 0; i < line.size(); ++i) {
    check(line[i] != CR && line[i] != CTRL_Z, "a line end or Ctrl-Z written inside a line");
    check((line[i] == LF) == (plain[i] == LF), "a line feed written where the text has none");
  }
  quire::text::decodeLine(line);
  check(std::equal(line.begin(), line.end(), plain.begin()),
        "decoding does not give the line back");
  return 0;
}
