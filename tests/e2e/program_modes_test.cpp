// Modes a launched program leaves on are put back, for quire's own screen and for the shell's after
// quire, however quire ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

// No autowrap, origin mode, focus reports, reverse video, a kitty keyboard level pushed and
// modifyOtherKeys at level 2; then it holds the terminal for QUIRE_TEST_HOLD seconds.
constexpr std::string_view MODAL_PROGRAM =
    "#!/bin/sh\n"
    "printf '\\033[?7l\\033[?6h\\033[?1004h\\033[?5h\\033[>1u\\033[>4;2m'\n"
    "printf 'program ran\\n'\n"
    "sleep \"${QUIRE_TEST_HOLD:-0}\"\n";

// Keys answers the quit question with y, Break sends SIGTERM once the menu is back, and the crash
// sends SIGSEGV while the program still sleeps, so quire gets no chance to tidy up between the
// two.
enum class End { Keys, Break, CrashWhileTheProgramRuns };

// The name doubles as the test's suffix, so it must be unique and hold letters, digits or
// underscores alone.
struct EndCase {
  const char* name;
  End end;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

// The modes libvterm reports on its own.
void expectPlainModes(Session& s, std::string_view when) {
  EXPECT_FALSE(s.reverseVideo()) << when << ": reverse video left on";
  EXPECT_FALSE(s.reportsFocus()) << when << ": focus reports left on";
}

class ProgramModes : public ::testing::TestWithParam<EndCase> {};

// Each case launches the modal script from the menu, ends quire one way, then probes the terminal
// twice over: by the modes libvterm tracks and by text written after quire is gone.
TEST_P(ProgramModes, AreResetForQuireAndForTheShellAfterIt) {
  const End end = GetParam().end;
  const TempDir dir;
  dir.write("book.cfg", bookText("Programs", {{"Modal", "MODAL.EXE"}}));
  const auto program = dir.write("MODAL.EXE", MODAL_PROGRAM);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // Two seconds of sleep keep the script alive until the signal lands; the other cases use 0 so
  // that the menu returns at once.
  const bool crash = end == End::CrashWhileTheProgramRuns;
  Session s(SessionOptions{.argv = {QUIRE_BINARY},
                           .workDir = dir.path(),
                           .extraEnv = {{"QUIRE_TEST_HOLD", crash ? "2" : "0"}}});
  ASSERT_TRUE(settlesOn(s, "Modal")) << s.dump();
  s.typeKey(VTERM_KEY_ENTER);
  // The script prints this after its mode sequences, so once it is in the transcript the modes
  // have been sent. The transcript is searched because a repaint may already have covered the text
  // on screen.
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.transcript().find("program ran") != std::string_view::npos;
  })) << s.dump();
  // Marks where the resets may begin: a sequence sent before this point must not count as one.
  const std::size_t ran = s.transcript().find("program ran");

  std::optional<int> status;
  if (crash) {
    ASSERT_EQ(::kill(s.pid(), SIGSEGV), 0);
    status = s.waitExit();
    ASSERT_TRUE(status.has_value()) << s.dump();
    // The wait status must still name the signal: restoring the terminal may not turn a crash into
    // an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSEGV) << "status " << *status;
  } else {
    ASSERT_TRUE(s.waitUntil([](const Session& t) { return t.quiet() && shows(t, "Modal"); }))
        << s.dump();
    expectPlainModes(s, "back in quire");
    if (end == End::Keys) {
      s.typeKey(VTERM_KEY_ESCAPE);
      ASSERT_TRUE(settlesOn(s, "Quit? (y/n)")) << s.dump();
      s.typeChar('y');
      status = s.waitExit();
      ASSERT_TRUE(status.has_value()) << s.dump();
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    } else {
      ASSERT_EQ(::kill(s.pid(), SIGTERM), 0);
      status = s.waitExit();
      ASSERT_TRUE(status.has_value()) << s.dump();
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    }
  }
  EXPECT_TRUE(terminalRestored(s));
  expectPlainModes(s, "after quire");

  // The keyboard protocols libvterm does not keep: the kitty stack popped, modifyOtherKeys reset.
  const std::string after(s.transcript().substr(ran));
  EXPECT_TRUE(std::regex_search(after, std::regex("\x1b\\[<[0-9]*u"))) << "kitty level not popped";
  // Matches a reset with or without the explicit 0, but not the script's own level 2.
  EXPECT_TRUE(std::regex_search(after, std::regex("\x1b\\[>4(;0)?m"))) << "modifyOtherKeys kept";

  // With autowrap on, 85 letters fill the 80 columns of row 1 and leave five on row 2; with it
  // off, row 2 would stay blank.
  s.afterwards("\x1b[H\x1b[2J" + std::string(85, 'w'));
  EXPECT_EQ(s.rowText(1), std::string(80, 'w'));
  EXPECT_EQ(s.rowText(2), padded("wwwww")) << "autowrap left off";
  // In origin mode, home means the top of the scroll region, so the o would land on row 5 instead
  // of row 1. The last sequence lifts the region again.
  s.afterwards("\x1b[H\x1b[2J\x1b[5;20r\x1b[Ho\x1b[r");
  EXPECT_EQ(s.cell(1, 1).text, "o") << "origin mode left on\n" << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ProgramModes,
    ::testing::Values(EndCase{"Keys", End::Keys}, EndCase{"BreakSignal", End::Break},
                      EndCase{"CrashWhileTheProgramRuns", End::CrashWhileTheProgramRuns}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace quire::e2e
