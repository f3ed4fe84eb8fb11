// quire-scramble: writes scrambled chapters for books and reads them back.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/visible_text.h"
#include "tools/scramble_file.h"

namespace {

constexpr std::string_view USAGE =
    "usage: quire-scramble encode PLAIN OUT\n"
    "       quire-scramble decode SCRAMBLED OUT\n"
    "\n"
    "encode  writes PLAIN as a scrambled chapter to OUT\n"
    "decode  writes the plain text of the scrambled chapter SCRAMBLED to OUT\n"
    "\n"
    "OUT is replaced only when the whole file has been written; a symbolic link\n"
    "there is refused, never written through.\n";

// Writes by the view's length, so the text needs no terminating null.
void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    print(stdout, USAGE);
    return 0;
  }
  const std::string_view command = argc == 4 ? argv[1] : "";
  if (command != "encode" && command != "decode") {
    print(stderr, USAGE);
    return 1;
  }
  std::string error;
  const bool done = command == "encode" ? quire::tools::encodeFile(argv[2], argv[3], error)
                                        : quire::tools::decodeFile(argv[2], argv[3], error);
  // An output written without some of the old one's attributes is said, with a failure status. The
  // error names files, which may hold control codes.
  if (!error.empty()) print(stderr, "quire-scramble: " + quire::base::visibleText(error) + "\n");
  return done && error.empty() ? 0 : 1;
}
