// quire-check BOOK.CFG: every problem a reader of the book would meet, one line each.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "base/visible_text.h"
#include "tools/book_check.h"

namespace {

constexpr std::string_view USAGE =
    "usage: quire-check [--summary] [--format=gcc|--format=json] BOOK.CFG\n";

}  // namespace

int main(int argc, char** argv) {
  bool summary = false;
  bool json = false;
  std::string book;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--summary") {
      summary = true;
    } else if (arg == "--format=gcc" || arg == "--format=json") {
      json = arg == "--format=json";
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
  check.formNotes = summary;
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
  // Notes change nothing in the book, so a script that wants standard output empty gets it; JSON
  // keeps every finding in one stream, each with its severity.
  for (const quire::tools::Finding& f : check.findings()) {
    const bool note = f.severity == quire::tools::Severity::Note;
    if (json) {
      std::printf("%s\n", quire::tools::jsonLine(f).c_str());
    } else {
      std::fprintf(note ? stderr : stdout, "%s\n", quire::tools::gccLine(f).c_str());
    }
  }
  // Standard output stays JSON only.
  if (summary) {
    for (const std::string& line : check.summaryLines()) {
      std::fprintf(json ? stderr : stdout, "%s\n", line.c_str());
    }
  }
  return check.clean() ? 0 : 1;
}
