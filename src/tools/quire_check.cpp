// quire-check BOOK.CFG: every problem a reader of the book would meet, one line each.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "base/visible_text.h"
#include "tools/book_check.h"

namespace {

constexpr std::string_view USAGE = "usage: quire-check [--summary] BOOK.CFG\n";

}  // namespace

int main(int argc, char** argv) {
  bool summary = false;
  std::string book;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--summary") {
      summary = true;
    } else if (arg == "--help") {
      std::fputs(USAGE.data(), stdout);
      return 0;
    } else if (arg.starts_with("-") || !book.empty()) {
      std::fputs(USAGE.data(), stderr);
      return 2;
    } else {
      book = arg;
    }
  }
  if (book.empty()) {
    std::fputs(USAGE.data(), stderr);
    return 2;
  }
  const char* path = std::getenv("PATH");
  quire::tools::BookCheck check(book, path != nullptr ? path : "");
  // Every failure the check meets is a line of its own; anything else still ends it with a reason,
  // never an abort.
  try {
    if (!check.run()) {
      std::fprintf(stderr, "quire-check: %s\n", check.error().c_str());
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quire-check: the check stopped: %s\n",
                 quire::base::visibleText(e.what()).c_str());
    return 2;
  } catch (...) {
    std::fputs("quire-check: the check stopped\n", stderr);
    return 2;
  }
  for (const std::string& line : check.problems()) std::printf("%s\n", line.c_str());
  for (const std::string& line : check.notes()) std::printf("%s\n", line.c_str());
  if (summary) {
    for (const std::string& line : check.summaryLines()) std::printf("%s\n", line.c_str());
  }
  return check.problems().empty() ? 0 : 1;
}
