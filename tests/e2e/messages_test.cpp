// Names from outside in the lines quire and quire-scramble write on standard error: a name holding
// control codes (a clipboard write, C1 codes, line ends) reaches the terminal escaped, never raw.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/raw_control.h"

namespace quire::e2e {
namespace {

// Every kind of control code a name can carry (NUL cannot be in one).
const std::string HOSTILE =
    "\x1b]52;c;aGk=\x07\x9b"
    "2J\xC2\x9b"
    "2J\x7f\r\n\tend";

// "*" in a word stands for the hostile name.
std::string withHostile(std::string word) {
  // Only the first star is replaced, so a word carries the hostile name once at most, and a word
  // with no star passes unchanged: "*.txt" becomes the name followed by ".txt".
  if (const std::size_t star = word.find('*'); star != std::string::npos) {
    word.replace(star, 1, HOSTILE);
  }
  return word;
}

// What lies between the last "quire: " and the line's own end.
std::string lastLine(std::string_view out, std::string_view prefix) {
  const std::size_t at = out.rfind(prefix);
  // An empty result fails the caller's starts_with check, since every expected start has text in
  // it.
  if (at == std::string_view::npos) return {};
  std::string_view line = out.substr(at);
  // Just one CR LF goes, the one that ends the message. A raw line end that came from the name
  // stays inside the line, where the check for control codes can meet it.
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  return std::string(line);
}

struct QuireCase {
  const char* name;
  std::vector<std::string> arguments;
  // Only the values go through withHostile; the variable names are used as written.
  std::vector<std::pair<std::string, std::string>> environment;
  const char* box;  // the box shown before the line; none when quire ends before drawing
  int status;
  // The doubled backslash makes this the visible characters \x1b, not the Esc byte, so a name
  // written raw cannot match.
  const char* said;  // the start of the line
  friend void PrintTo(const QuireCase& c, std::ostream* os) { *os << c.name; }
};

class HostileNameInQuire : public ::testing::TestWithParam<QuireCase> {};

TEST_P(HostileNameInQuire, ReachesTheTerminalEscaped) {
  const QuireCase& c = GetParam();
  const TempDir dir;
  dir.write("chapter.txt", chapter({"Line 1"}));
  dir.write(HOSTILE + ".exe", "#!/bin/sh\n");  // not executable
  SessionOptions options{.argv = {QUIRE_BINARY}, .workDir = dir.path()};
  for (const std::string& a : c.arguments) options.argv.push_back(withHostile(a));
  for (const auto& [name, value] : c.environment) {
    options.extraEnv.emplace_back(name, withHostile(value));
  }
  Session s(options);
  if (c.box != nullptr) {
    // The key is typed only once the box has settled, and quire is then expected to end.
    ASSERT_TRUE(settlesOn(s, c.box));
    s.typeChar(U'x');
  }
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first and a death
  // by signal fails here.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << *status;
  const std::string line = lastLine(s.transcript(), "quire: ");
  EXPECT_TRUE(line.starts_with(c.said)) << ::testing::PrintToString(line);
  // The start compared above covers only the first escape; this looks through the rest of the name
  // too. PrintToString keeps a failure report from sending the raw codes to the tester's own
  // terminal.
  EXPECT_EQ(testing::rawControlAt(line), std::nullopt) << ::testing::PrintToString(line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNameInQuire,
    ::testing::Values(
        QuireCase{"UnknownOption", {"-*"}, {}, nullptr, 2, "quire: unknown option '-\\x1b]52"},
        QuireCase{"BadLineNumber",
                  {"+*", "chapter.txt"},
                  {},
                  nullptr,
                  2,
                  "quire: bad line number '+\\x1b]52"},
        QuireCase{
            "MissingFile", {"*.txt"}, {}, "CANNOT READ FILE", 1, "quire: cannot read \\x1b]52"},
        QuireCase{"MissingBook",
                  {"*.cfg"},
                  {},
                  "Cannot find a configuration file.",
                  1,
                  "quire: cannot read \\x1b]52"},
        QuireCase{"ProgramThatCannotStart",
                  {"*.exe"},
                  {},
                  "CANNOT READ FILE",
                  1,
                  "quire: cannot start \\x1b]52"},
        QuireCase{"UnknownTerminal",
                  {"chapter.txt"},
                  {{"TERM", "*"}},
                  nullptr,
                  1,
                  "quire: the terminal type \\x1b]52"},
        QuireCase{"DemoThatCannotBeCopied",
                  {"--demo"},
                  {{"QUIRE_DEMO_DIR", "/nowhere/*"}},
                  nullptr,
                  1,
                  "quire: cannot copy the demo book: cannot read /nowhere/\\x1b]52"}),
    [](const auto& tc) { return std::string(tc.param.name); });

struct ScrambleCase {
  const char* name;
  // The first is the command word and must be there; the others are file names, put below the
  // folder.
  std::vector<std::string> arguments;  // in the fixture folder
  const char* said;
  friend void PrintTo(const ScrambleCase& c, std::ostream* os) { *os << c.name; }
};

class HostileNameInScramble : public ::testing::TestWithParam<ScrambleCase> {};

TEST_P(HostileNameInScramble, ReachesStandardErrorEscaped) {
  const TempDir dir;
  dir.write("plain.txt", "text\r\n");
  dir.write(HOSTILE + ".txt", "text\r\n");
  ::mkdir((dir.path() / (HOSTILE + ".dir")).c_str(), 0755);
  std::vector<std::string> argv = {QUIRE_SCRAMBLE_BINARY};
  for (const std::string& a : GetParam().arguments) {
    argv.push_back((dir.path() / withHostile(a)).string());
  }
  // The loop has put the folder before the command word as well, so "encode" became a path; this
  // sets the bare word back.
  argv[1] = GetParam().arguments[0];
  const PlainRun run = runPlain(argv, Stream::Null, Stream::Pipe);
  ASSERT_TRUE(run.status.has_value());
  EXPECT_TRUE(WIFEXITED(*run.status) && WEXITSTATUS(*run.status) == 1);
  std::string_view err = run.err;
  // This also guards the next step: removing a character from an empty view is undefined.
  ASSERT_TRUE(err.ends_with('\n')) << ::testing::PrintToString(run.err);
  err.remove_suffix(1);
  EXPECT_NE(err.find(GetParam().said), std::string_view::npos) << ::testing::PrintToString(err);
  EXPECT_EQ(testing::rawControlAt(err), std::nullopt) << ::testing::PrintToString(err);
}

// Both stars in OutputIsTheInput expand alike, giving the same existing file twice. Nothing
// creates the .gone name, which makes it the missing input.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNameInScramble,
    ::testing::Values(
        ScrambleCase{"MissingInput", {"encode", "*.gone", "out"}, "\\x1b]52"},
        ScrambleCase{"OutputIsTheInput", {"encode", "*.txt", "*.txt"}, "is the input file"},
        ScrambleCase{"OutputIsAFolder", {"encode", "plain.txt", "*.dir"}, "is a directory"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace quire::e2e
