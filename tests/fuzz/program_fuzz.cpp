// The whole program headless, on a book, a chapter and keys the input gives, to its end: a break
// that follows the last key ends it if nothing else did first.
//
// Input: a flags byte (bit 0: a mouse; bits 1-2: started with no arguments, with "book.cfg", with
// the chapter, or with the chapter and a top line of 7 times bits 4-7; bit 3: programs that a
// chapter names fail to start), then book.cfg, the chapter CH.TXT and the keys, apart by SEPARATOR.
// In the keys, 0xFF and a byte d is a pause of 8 d ms; the bytes between pauses come in one read.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_file.h"
#include "fuzz_check.h"
#include "shell/program.h"
#include "support/doubles.h"
#include "support/scenario.h"

namespace {

using quire::fuzz::check;
namespace qt = quire::testing;

constexpr std::string_view SEPARATOR = "\n%%%\n";
constexpr std::uint8_t PAUSE = 0xFF;
constexpr int BREAK = SIGTERM;
constexpr unsigned long POLL_LIMIT = 1000;

// Pretends to run what a chapter names; nothing a fuzzed book names is ever started.
class PretendRunner final : public quire::programs::ProcessRunner {
 public:
  explicit PretendRunner(bool fail) : fail_(fail) {}
  int run(const std::string& /*path*/, std::span<const std::string> /*arguments*/,
          const quire::programs::RunOptions& /*options*/) override {
    return fail_ ? ENOEXEC : 0;
  }
  [[nodiscard]] std::string environment(std::string_view /*name*/) const override { return ""; }

 private:
  bool fail_;
};

// The scripted terminal, on which a poll that finds nothing takes a millisecond, as on a real one:
// otherwise a loop that only polls would never come to the break that ends the script. More than
// POLL_LIMIT such polls in a row, with no other time passing, are a busy wait and fail
// (QUIRE_FUZZ_POLL_LIMIT=N in the environment sets another limit; 0: none).
class PollingTerminal final : public qt::ForwardingTerminal {
 public:
  PollingTerminal(qt::ScriptedTerminal& inner, qt::VirtualClock& clock)
      : ForwardingTerminal(inner), inner_(inner), clock_(clock), limit_(pollLimit()) {}

  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    // Waiting or sleeping in between is no spin.
    if (clock_.nowMs() != lastPollEnd_) emptyPolls_ = 0;
    const std::size_t n = inner_.read(buffer, timeoutMs);
    if (n > 0 || timeoutMs != 0) {
      emptyPolls_ = 0;
    } else {
      clock_.sleepMs(1);
      check(limit_ == 0 || ++emptyPolls_ <= limit_, "the program spins on polls");
    }
    lastPollEnd_ = clock_.nowMs();
    return n;
  }

 private:
  static unsigned long pollLimit() {
    const char* limit = std::getenv("QUIRE_FUZZ_POLL_LIMIT");
    return limit == nullptr ? POLL_LIMIT : std::strtoul(limit, nullptr, 10);
  }
  qt::ScriptedTerminal& inner_;
  qt::VirtualClock& clock_;
  unsigned long limit_;
  unsigned long emptyPolls_ = 0;
  std::uint64_t lastPollEnd_ = 0;
};

std::string_view nextPart(std::string_view& rest) {
  const std::size_t end = rest.find(SEPARATOR);
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + SEPARATOR.size());
  return part;
}

void script(qt::ScriptedTerminal& terminal, std::string_view keys) {
  terminal.after(60);
  std::string burst;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (static_cast<std::uint8_t>(keys[i]) != PAUSE) {
      burst.push_back(keys[i]);
      continue;
    }
    if (!burst.empty()) terminal.bytes(burst);
    burst.clear();
    const std::uint64_t pause = i + 1 < keys.size() ? static_cast<std::uint8_t>(keys[++i]) : 0;
    terminal.after(8 * pause);
  }
  if (!burst.empty()) terminal.bytes(burst);
  terminal.after(100).breakWith(BREAK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view book = nextPart(rest);
  const std::string_view chapter = nextPart(rest);
  const std::string_view keys = rest;

  const qt::TempDir dir;
  const std::string bookPath = dir.write("book.cfg", book);
  dir.write("CH.TXT", chapter);
  // Programs, a batch file's interpreter and a picture viewer for the launcher to find.
  const std::set<std::string> written = {"book.cfg", "CH.TXT", "RUN.EXE", "command.com", "PCX.EXE"};
  for (const std::string& name : written) {
    if (name != "book.cfg" && name != "CH.TXT") dir.write(name, "");
  }

  qt::VirtualClock clock;
  qt::ScriptedTerminal terminal(clock, (flags & 1) != 0);
  qt::RecordingTone tone(clock);
  PretendRunner runner((flags & 8) != 0);
  qt::FakePrinter printer;
  script(terminal, keys);

  std::vector<std::string> arguments;
  quire::shell::StartOptions options;
  switch ((flags >> 1) & 3) {
    case 1:
      arguments = {"book.cfg"};
      break;
    case 2:
      arguments = {"CH.TXT"};
      break;
    case 3:
      arguments = {"CH.TXT"};
      options.topLine = quire::text::LineNumber{7} * (flags >> 4);
      break;
    default:
      break;
  }

  PollingTerminal polling(terminal, clock);
  quire::shell::Program program({polling, clock, tone, runner, printer, true});
  int code = 0;
  {
    const qt::WorkingFolder in(dir.path());
    code = program.run(arguments, options);
  }

  check(code == 0 || code == quire::shell::EXIT_UNREADABLE || code == 128 + BREAK,
        "an exit code of no known end");
  check((code == 128 + BREAK) == (program.breakSignal() == BREAK),
        "the break and the exit code disagree");
  if (code != 128 + BREAK) {
    check((code == quire::shell::EXIT_UNREADABLE) == !program.failure().empty(),
          "the failure line and the exit code disagree");
  }
  if (terminal.cursor.visible) {
    check(terminal.cursor.column >= 1 &&
              terminal.cursor.column <= quire::terminal::SCREEN_COLUMNS &&
              terminal.cursor.row >= 1 && terminal.cursor.row <= quire::terminal::SCREEN_ROWS,
          "the cursor shown off the screen");
  }

  // A book that changed was saved, whole, as the program holds it; nothing else is left behind.
  const std::string saved = qt::slurp(bookPath);
  if (saved != book) {
    check(program.book.configLoaded && program.book.resumeEnabled && !program.book.listCut,
          "a book saved that was not to be");
    check(saved == program.bookFile().text(program.book),
          "the saved book is not the book the program holds");
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    check(written.contains(entry.path().filename().string()), "a file left behind");
  }
  return 0;
}
