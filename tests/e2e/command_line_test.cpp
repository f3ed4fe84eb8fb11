// The command line as a shell user meets it: options, exit status, errors on stderr, pipes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

using namespace std::string_literals;

// Waits for quire to end and returns its exit status. A timeout or a death by signal is recorded
// as a failure and gives -1, which no real exit status (0 to 255) equals, so the caller's
// comparison fails too. ADD_FAILURE is used because the ASSERT macros return without a value and
// do not compile in a function that returns int.
int exitStatus(Session& s) {
  const auto status = s.waitExit();
  if (!status) {
    ADD_FAILURE() << "still running\n" << s.dump();
    return -1;
  }
  if (!WIFEXITED(*status)) {
    ADD_FAILURE() << "wait status " << *status;
    return -1;
  }
  return WEXITSTATUS(*status);
}

TEST(CommandLine, HelpGoesToStdoutAndExitsZero) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const std::vector<std::string> argv = {QUIRE_BINARY, option};
    const PlainRun run = runPlain(argv, Stream::Tty, Stream::Pipe);
    // The status is dereferenced from here on, so an empty one has to end the test at once.
    ASSERT_TRUE(run.status.has_value());
    ASSERT_TRUE(WIFEXITED(*run.status));
    EXPECT_EQ(WEXITSTATUS(*run.status), 0);
    EXPECT_TRUE(run.out.starts_with("usage: quire")) << run.out;
    EXPECT_NE(run.out.find("F1"), std::string::npos) << "the viewer's keys are missing";
    EXPECT_EQ(run.err, "");
  }
}

// The text after `prefix` up to `end` on the file's first line that holds prefix.
std::string fieldAfter(const std::filesystem::path& file, std::string_view prefix, char end) {
  // A file that cannot be opened yields no lines, so it gives the same empty string as a prefix
  // that is not found.
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    const std::size_t from = at + prefix.size();
    // The field stops at `end` or at a space, whichever comes first: with ')' as the end, "quire
    // (1.2) unstable" gives "1.2", and "VERSION 1.2 LANGUAGES" stops at the space. With neither on
    // the line, find_first_of gives npos, the count is huge, and substr cuts it to the rest of the
    // line.
    return line.substr(from, line.find_first_of(std::string(1, end) + " ", from) - from);
  }
  return {};
}

// One number: set in CMake, printed by --version, and the package's own.
TEST(CommandLine, VersionIsTheProjectsAndThePackagesOne) {
  const std::filesystem::path source = QUIRE_SOURCE_DIR;
  const std::string project = fieldAfter(source / "CMakeLists.txt", "project(quire VERSION ", ')');
  // Without this check, two failed lookups would both be empty and would compare as equal.
  ASSERT_FALSE(project.empty());
  // A Debian changelog has its newest entry on top, and fieldAfter stops at the first line that
  // matches, so older entries are not looked at.
  EXPECT_EQ(fieldAfter(source / "debian/changelog", "quire (", ')'), project)
      << "debian/changelog's newest entry is for another version";
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    const std::vector<std::string> argv = {QUIRE_BINARY, option};
    const PlainRun run = runPlain(argv, Stream::Tty, Stream::Pipe);
    ASSERT_TRUE(run.status.has_value());
    EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 0);
    EXPECT_EQ(run.out, "quire " + project + "\n");
  }
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  // Without the "quire: " in front and the line end, which the test adds.
  const char* error;
  // GoogleTest finds this overload when it prints the parameter, and so shows the name of the case
  // and not a dump of the object's bytes.
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Refused before the terminal is touched: the one line is all the terminal ever gets.
TEST_P(Refusal, ExitsTwoWithOneLineAndNothingDrawn) {
  const TempDir dir;
  // The file exists, so a case that names it is refused for its arguments and not for a missing
  // file.
  dir.write("chapter.txt", chapter({"Line 1"}));
  SessionOptions options{.argv = {QUIRE_BINARY}, .workDir = dir.path()};
  for (const std::string& a : GetParam().arguments) options.argv.push_back(a);
  Session s(options);
  EXPECT_EQ(exitStatus(s), 2);
  // The whole transcript is compared, so a single escape sequence before or after the message
  // fails the test. The terminal turns the newline into CR LF.
  EXPECT_EQ(s.transcript(), "quire: "s + GetParam().error + "\r\n");
}

// 9223372036854775808 is 2 to the 63rd, one more than a signed 64-bit number holds, so it must be
// refused as a bad number and not wrap round to a negative line. The names go into the test names,
// where GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"UnknownOption", {"-x", "chapter.txt"}, "unknown option '-x' (try --help)"},
        RefusalCase{
            "BadLineNumber", {"+ten", "chapter.txt"}, "bad line number '+ten' (try --help)"},
        RefusalCase{"LineNumberWithoutAFile", {"+10"}, "+N needs a FILE"},
        RefusalCase{"LineNumberPastTwoToThe63",
                    {"+9223372036854775808", "chapter.txt"},
                    "bad line number '+9223372036854775808' (try --help)"},
        RefusalCase{"DashOnATerminal", {"-"}, "'-' reads standard input, but it is a terminal"},
        // The folder holds chapter.txt: a book of its files.
        RefusalCase{"LineNumberWithAFolder", {"+10", "."}, "+N needs a FILE"},
        RefusalCase{
            "LineNumberWithSeveralFiles", {"+10", "chapter.txt", "chapter.txt"}, "+N needs a FILE"},
        RefusalCase{"DashAmongSeveralFiles",
                    {"chapter.txt", "-"},
                    "'-' reads standard input, which cannot be one of several files"}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  // Text that must be on the screen while the box is up, before a key is pressed.
  const char* box;
  std::string error;  // the start of the line on stderr
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class StartFailure : public ::testing::TestWithParam<FailureCase> {};

// The box as ever, then the terminal given back, then one line under the shell's prompt.
TEST_P(StartFailure, ShowsTheBoxThenExitsOneWithTheReasonOnStderr) {
  // The folder stays empty, which is what makes both cases fail: there is neither a notes.txt nor
  // a book.cfg in it.
  const TempDir dir;
  SessionOptions options{.argv = {QUIRE_BINARY}, .workDir = dir.path()};
  for (const std::string& a : GetParam().arguments) options.argv.push_back(a);
  Session s(options);
  ASSERT_TRUE(settlesOn(s, GetParam().box));
  // The box waits for a key; quire ends only after this one.
  s.typeChar(U'x');
  EXPECT_EQ(exitStatus(s), 1);
  EXPECT_TRUE(terminalRestored(s));
  const std::string_view out = s.transcript();
  // Searches from the back, since the message is the last thing written, after all that was drawn
  // for the box.
  const std::size_t line = out.rfind("quire: ");
  ASSERT_NE(line, std::string_view::npos) << s.dump();
  EXPECT_TRUE(out.substr(line).starts_with(GetParam().error)) << out.substr(line);
  EXPECT_TRUE(out.ends_with("\r\n"));
  // The first newline after the message must also be the last character of the transcript. With
  // "quire: x\r\n" starting at `line`, the tail has 10 characters and its newline is at index 9,
  // which is out.size() - line - 1.
  EXPECT_EQ(out.substr(line).find('\n'), out.size() - line - 1) << "one line only";
  // The transcript alone would also hold a message written while the box's screen was still up,
  // and lost when that screen was left. This looks at what the user still sees.
  EXPECT_TRUE(shows(s, GetParam().error)) << "not on the shell's screen\n" << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailure,
    ::testing::Values(
        FailureCase{"MissingFile",
                    {"notes.txt"},
                    "CANNOT READ FILE: notes.txt",
                    "quire: cannot read notes.txt: No such file or directory"},
        FailureCase{"NoBook",
                    {},
                    "Cannot find a configuration file.",
                    "quire: no book.cfg here; try quire FILE, or quire --demo for the demo book"}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct PipeCase {
  const char* name;
  std::vector<std::string> arguments;
  friend void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }
};

class FromAPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(FromAPipe, ShowsWhatThePipeBrought) {
  // Standard input carries the text, so the Esc typed below has to reach quire through the
  // terminal. Both cases, no argument and "-", must behave alike.
  SessionOptions options{.argv = {QUIRE_BINARY}, .stdinBytes = "a\nb\n"};
  for (const std::string& a : GetParam().arguments) options.argv.push_back(a);
  Session s(options);
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  EXPECT_EQ(s.rowText(1), padded("a")) << s.dump();
  EXPECT_EQ(s.rowText(2), padded("b"));
  EXPECT_EQ(s.rowText(3), padded(""));
  s.typeKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exitStatus(s), 0);
  EXPECT_TRUE(terminalRestored(s));
}

INSTANTIATE_TEST_SUITE_P(Cases, FromAPipe,
                         ::testing::Values(PipeCase{"NoName", {}}, PipeCase{"Dash", {"-"}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(CommandLine, AHundredThousandLinePipeIsReadToItsEndAndPaged) {
  // quire takes the shell's place, so that its waits are seen; its input is seq's pipe.
  const std::string command = "exec " + std::string(QUIRE_BINARY) + " < <(seq 100000)";
  Session s(SessionOptions{.argv = {"/bin/bash", "-c", command}});
  ASSERT_TRUE(s.waitUntil(readyForKeys, 10s)) << s.dump();
  EXPECT_EQ(s.rowText(1), padded("1"));
  s.typeKey(VTERM_KEY_END);
  // Row 24 is the last row of text and row 25 the status row, so the last line of the pipe belongs
  // on row 24.
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && t.rowText(24) == padded("100000");
  })) << s.dump();
  // 24 rows that end at 100000 begin at 100000 - 23 = 99977.
  EXPECT_EQ(s.rowText(1), padded("99977"));
  s.typeKey(VTERM_KEY_PAGEUP);
  // Page Up moves 23 lines and keeps one: the line that was on the top row, 99977, is now on the
  // bottom row.
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && t.rowText(24) == padded("99977");
  })) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exitStatus(s), 0);
  EXPECT_TRUE(terminalRestored(s));
}

TEST(CommandLine, BreakEndsItWhileASilentPipeIsRead) {
  // The pipe is empty but stays open, so a read of it gets neither bytes nor an end of file and
  // would wait for good.
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .stdinBytes = "", .stdinStaysOpen = true});
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.rowText(25).find("Loading file, please wait one moment") != std::string::npos;
  })) << s.dump();
  // The signal goes straight to the process, not as a Ctrl-C typed at the terminal.
  ASSERT_EQ(::kill(s.pid(), SIGINT), 0);
  const auto status = s.waitExit(1s);
  ASSERT_TRUE(status.has_value()) << "still reading the pipe after the break";
  // Holds only when the signal itself ended the process, as a shell needs to see it. An ordinary
  // exit with a status such as 130 would fail here.
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_TRUE(terminalRestored(s));
}

// The size of the largest deleted file the process holds open: standard input's spool.
std::uintmax_t spoolSize(pid_t pid) {
  std::uintmax_t largest = 0;
  // The process may close a descriptor or end while its folder is listed. With an error code such
  // an entry is skipped, and a folder that cannot be opened gives 0, where the other overloads
  // would throw.
  std::error_code ec;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    // Linux adds " (deleted)" to the link's target once the file has no name left.
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (ec || !target.ends_with(" (deleted)")) continue;
    // The size is asked through the link in /proc, which still leads to the open file although its
    // old path is gone. Pipes and terminals have no file size and give an error, so they do not
    // count.
    const std::uintmax_t size = std::filesystem::file_size(fd.path(), ec);
    if (!ec) largest = std::max(largest, size);
  }
  return largest;
}

TEST(CommandLine, ABreakEndsItPromptlyWhateverThePipeHasKept) {
  // End reads on through a pipe that never ends, until the spool is large; freeing 2 GB takes
  // the kernel from a tenth of a second (in memory) to a second (on disk).
  const std::string command = "exec " + std::string(QUIRE_BINARY) + " < <(yes)";
  Session s(SessionOptions{.argv = {"/bin/bash", "-c", command}});
  // 2 * 2^30 = 2147483648 bytes. The shift is done in uintmax_t because the result does not fit a
  // 32-bit int.
  constexpr std::uintmax_t LARGE = std::uintmax_t{2} << 30;
  const auto large = [&](const Session&) { return spoolSize(s.pid()) >= LARGE; };
  // (A quire that reads every pipe to its end before it shows it keeps it all by itself.)
  ASSERT_TRUE(s.waitUntil([&](const Session& t) { return readyForKeys(t) || large(t); }, 60s))
      << s.dump();
  // End is needed only when the first page came before the spool was large; it makes quire read
  // on.
  if (!large(s)) s.typeKey(VTERM_KEY_END);
  ASSERT_TRUE(s.waitUntil(large, 60s)) << spoolSize(s.pid()) << " bytes kept\n" << s.dump();
  // Taken before the kill, so that the delivery of the signal counts in both times.
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(s.pid(), SIGTERM), 0);
  // The waits here are far longer than the limits checked below, so a slow run is still measured
  // and its time reported, not just cut off.
  ASSERT_TRUE(s.waitUntil([](const Session& t) { return !t.altScreen(); }, 5s)) << s.dump();
  const auto givenBack = std::chrono::steady_clock::now() - signalled;
  const auto status = s.waitExit(5s);
  const auto ended = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_TRUE(terminalRestored(s));
  // Two limits on purpose: the user gets the terminal back at once, and the process is gone just
  // as soon, so that giving up 2 GB of spool holds back neither.
  EXPECT_LT(givenBack, 100ms)
      << "the terminal given back after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(givenBack).count() << " ms";
  EXPECT_LT(ended, 100ms) << "ended after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()
                          << " ms";
}

TEST(CommandLine, PlusNPutsTheLineOnTheTopRow) {
  const TempDir dir;
  std::string text;
  for (int n = 1; n <= 100; ++n) text += "Line " + std::to_string(n) + "\r\n";
  dir.write("chapter.txt", text);
  Session s(SessionOptions{.argv = {QUIRE_BINARY, "+40", "chapter.txt"}, .workDir = dir.path()});
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  EXPECT_EQ(s.rowText(1), padded("Line 40"));
  EXPECT_EQ(s.rowText(24), padded("Line 63"));
  s.typeKey(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exitStatus(s), 0);
}

}  // namespace
}  // namespace quire::e2e
