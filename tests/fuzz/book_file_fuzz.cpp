// The book file: whatever it holds, reading it leaves a chapter list that ends as the menu needs,
// and the text written back reads back to itself, so a book saved on every exit never drifts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/program.h"
#include "support/doubles.h"
#include "support/scenario.h"

namespace {

using quire::fuzz::check;
namespace qt = quire::testing;

// Pretends to run programs; reading a book starts none.
class NoRunner final : public quire::platform::ProcessRunner {
 public:
  int run(const std::string& /*path*/, std::span<const std::string> /*arguments*/) override {
    return 0;
  }
  [[nodiscard]] std::string environment(std::string_view /*name*/) const override { return ""; }
};

void checkChapters(const quire::shell::BookConfig& book) {
  const int count = book.chapterCount;
  check(count >= 1 && count <= quire::shell::MAX_CHAPTERS, "a chapter count out of range");
  check(book.chapter(count).endsList(), "the list does not end with its last entry");
  std::size_t widest = 1;
  for (int n = 1; n <= quire::shell::MAX_CHAPTERS; ++n) {
    const quire::shell::ChapterEntry& entry = book.chapter(n);
    if (n < count) check(!entry.endsList(), "the list ends before its last entry");
    if (n > count) check(entry.title.empty() && entry.fileName.empty(), "an entry past the list");
    if (n <= count) widest = std::max(widest, entry.title.size());
  }
  // Not exactly: the last title of a list too long for the table still counts after QUIT took its
  // place.
  constexpr std::size_t LONGEST = decltype(quire::shell::ChapterEntry::title)::MAX_LENGTH;
  check(book.titleWidth >= widest && book.titleWidth <= LONGEST,
        "the menu is narrower than a title, or wider than any");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qt::TempDir dir;
  const std::string path = dir.write("book.cfg", {reinterpret_cast<const char*>(data), size});
  qt::VirtualClock clock;
  qt::ScriptedTerminal terminal(clock);
  qt::RecordingTone tone(clock);
  NoRunner runner;
  qt::FakePrinter printer;
  const quire::shell::Platform platform{terminal, clock, tone, runner, printer, true};

  quire::shell::Program first(platform);
  first.toolkit.initToolkit();
  first.loadConfig(path);
  check(first.book.configLoaded, "a book read but not loaded");
  check(!first.window.chapterFile.isOpen(), "the book file left open");
  checkChapters(first.book);
  const std::string text = first.configText();

  // Saving writes exactly that text, in place, and leaves nothing beside it.
  std::string again = path;
  if (first.book.resumeEnabled) {
    first.saveConfig();
    check(qt::slurp(path) == text, "the saved book is not the book's text");
    check(std::distance(std::filesystem::directory_iterator(dir.path()),
                        std::filesystem::directory_iterator()) == 1,
          "saving left a file behind");
  } else {
    again = dir.write("again.cfg", text);
  }

  quire::shell::Program second(platform);
  second.toolkit.initToolkit();
  second.loadConfig(again);
  checkChapters(second.book);
  check(second.configText() == text, "the book written back reads back otherwise");
  return 0;
}
