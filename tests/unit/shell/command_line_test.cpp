// The command line read into what to do, before any terminal is touched.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>

#include "support/files.h"

namespace quire::shell {
namespace {

using Action = CommandLine::Action;

// One row of the table: the arguments given and what the parser must make of them. Rows are filled
// by position, so a refusal has to spell out {}, false, 0 just to reach its error text. A new
// field belongs at the end, with a default, or the values in the longer rows land in the wrong
// fields.
struct Case {
  // Doubles as the test's own name through the lambda that closes the table, so it has to be
  // unique and made of letters and digits, with no spaces.
  const char* name;
  // What follows the program's name; {} is a run with nothing typed after it.
  std::vector<std::string> arguments;
  // Handed to the parser as a value, so a row gives the same result wherever the test's own
  // standard input leads. It settles the rows without arguments: on a terminal standardInput stays
  // false, from a pipe it must be true.
  bool stdinIsTerminal;
  Action action;
  // Compared as a whole, order included. After "--" a name keeps its leading dash or plus, as "+6"
  // does in {"+5", "--", "+6"}, where only the +5 is a line number.
  std::vector<std::string> operands = {};
  bool standardInput = false;
  // Zero means that no +N was given. It cannot be mistaken for a line asked for, since "+0" and
  // "+000" are refused. 64 bits are needed: 2199999990 is already more than the 2147483647 a
  // 32-bit int holds.
  std::int64_t topLine = 0;
  // Checked in every row, so a row that leaves it out also demands that Read, Help or Version
  // comes with no message.
  std::string error = {};
  bool demo = false;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure;
  // without it the row would be dumped as raw bytes.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// Holds nothing of its own: TEST_P needs a fixture class to carry the parameter, and the
// instantiation below refers to it by this name.
class CommandLineTest : public ::testing::TestWithParam<Case> {};

// Runs once for each row. The action and the error are compared every time, the remaining fields
// only when the line is to be read.
TEST_P(CommandLineTest, ReadsAsAUserMeansIt) {
  const Case& c = GetParam();
  // The files named in the rows are not created here, so "my.cfg" after +5 has to be refused for
  // its name alone.
  const CommandLine line = parseCommandLine(c.arguments, c.stdinIsTerminal);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.error, c.error);
  // Under Help, Version or Refuse the other fields are left open: after {"notes.txt", "--version"}
  // the operands may or may not hold notes.txt, and neither fails the row.
  if (c.action != Action::Read) return;
  EXPECT_EQ(line.operands, c.operands);
  EXPECT_EQ(line.standardInput, c.standardInput);
  EXPECT_EQ(line.topLine, c.topLine);
  EXPECT_EQ(line.demo, c.demo);
}

// These two stand for stdinIsTerminal, so that the third value of a row can be read without
// looking up the field.
constexpr bool TTY = true;
constexpr bool PIPE = false;

// Some rows only make sense in pairs. "--help -x" is Help but "-x --help" is refused: the first of
// the two decides. The largest N, 9223372036854775807, is taken, and one more is refused, not
// wrapped round. Zeros in front do not count towards the limit, so +0009223372036854775807 passes
// with its 22 digits. "+12" alone is good from a pipe and "+5" alone is refused on a terminal,
// where there is no text to apply it to. "a.CfG.txt" is taken for a book: case and place in the
// name do not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        Case{"NothingOnATerminalReadsBookCfg", {}, TTY, Action::Read},
        Case{"NothingFromAPipeReadsThePipe", {}, PIPE, Action::Read, {}, true},
        Case{"AFile", {"notes.txt"}, TTY, Action::Read, {"notes.txt"}},
        Case{"AFileWinsOverAPipe", {"notes.txt"}, PIPE, Action::Read, {"notes.txt"}},
        Case{"ExtraNamesAreKeptInOrder", {"a", "b"}, TTY, Action::Read, {"a", "b"}},
        Case{"AnEmptyArgumentIsAName", {""}, TTY, Action::Read, {""}},
        Case{"DashReadsThePipe", {"-"}, PIPE, Action::Read, {}, true},
        Case{"DashOnATerminal",
             {"-"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "'-' reads standard input, but it is a terminal"},
        Case{"ShortHelp", {"-h"}, TTY, Action::Help},
        Case{"LongHelp", {"--help"}, TTY, Action::Help},
        Case{"ShortVersion", {"-V"}, TTY, Action::Version},
        Case{"LongVersion", {"--version"}, TTY, Action::Version},
        Case{"AnOptionAfterTheFile", {"notes.txt", "--version"}, TTY, Action::Version},
        Case{"HelpBeforeABadOption", {"--help", "-x"}, TTY, Action::Help},
        Case{"ABadOptionBeforeHelp",
             {"-x", "--help"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "unknown option '-x' (try --help)"},
        Case{"UnknownLongOption",
             {"notes.txt", "--verbose"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "unknown option '--verbose' (try --help)"},
        Case{"OptionsAreNotBundled",
             {"-hV"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "unknown option '-hV' (try --help)"},
        Case{"DoubleDashEndsTheOptions",
             {"--", "-x", "--help"},
             TTY,
             Action::Read,
             {"-x", "--help"}},
        Case{"Demo", {"--demo"}, TTY, Action::Read, {}, false, 0, {}, true},
        // The demo is a book: a pipe on standard input is not what it shows.
        Case{"DemoFromAPipe", {"--demo"}, PIPE, Action::Read, {}, false, 0, {}, true},
        Case{"DemoWithAFile",
             {"--demo", "notes.txt"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "--demo opens the demo book, not a FILE"},
        Case{"DemoWithDash",
             {"-", "--demo"},
             PIPE,
             Action::Refuse,
             {},
             false,
             0,
             "--demo opens the demo book, not a FILE"},
        Case{"DemoWithPlusN",
             {"--demo", "+3"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "+N needs a FILE"},
        Case{"DemoAfterDoubleDashIsAName", {"--", "--demo"}, TTY, Action::Read, {"--demo"}},
        Case{"PlusN", {"+12", "notes.txt"}, TTY, Action::Read, {"notes.txt"}, false, 12},
        Case{
            "PlusNAfterTheFile", {"notes.txt", "+12"}, TTY, Action::Read, {"notes.txt"}, false, 12},
        Case{"PlusNFromAPipe", {"+12"}, PIPE, Action::Read, {}, true, 12},
        Case{"APlusNameAfterDoubleDash", {"+5", "--", "+6"}, TTY, Action::Read, {"+6"}, false, 5},
        Case{"PlusNPastTwoToThe31",
             {"+2199999990", "f"},
             TTY,
             Action::Read,
             {"f"},
             false,
             2199999990},
        Case{"TheLargestN",
             {"+9223372036854775807", "f"},
             TTY,
             Action::Read,
             {"f"},
             false,
             INT64_MAX},
        Case{"LeadingZeros", {"+007", "f"}, TTY, Action::Read, {"f"}, false, 7},
        Case{"LeadingZerosBeforeTheLargestN",
             {"+0009223372036854775807", "f"},
             TTY,
             Action::Read,
             {"f"},
             false,
             INT64_MAX},
        Case{"OnePastTheLargestN",
             {"+9223372036854775808", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+9223372036854775808' (try --help)"},
        Case{"AHugeN",
             {"+99999999999999999999", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+99999999999999999999' (try --help)"},
        Case{"ZerosAlone",
             {"+000", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+000' (try --help)"},
        Case{"PlusZero",
             {"+0", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+0' (try --help)"},
        Case{"PlusAlone",
             {"+", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+' (try --help)"},
        Case{"PlusWords",
             {"+abc", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+abc' (try --help)"},
        Case{"PlusNegative",
             {"+-3", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+-3' (try --help)"},
        Case{"PlusTrailingLetters",
             {"+12x", "f"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "bad line number '+12x' (try --help)"},
        Case{"PlusNWithoutAFile", {"+5"}, TTY, Action::Refuse, {}, false, 0, "+N needs a FILE"},
        Case{"PlusNWithABook",
             {"+5", "my.cfg"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "+N needs a FILE"},
        Case{"PlusNWithSeveralFiles",
             {"+5", "a.txt", "b.txt"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "+N needs a FILE"},
        Case{"DashAmongSeveralFiles",
             {"a.txt", "-"},
             PIPE,
             Action::Refuse,
             {},
             false,
             0,
             "'-' reads standard input, which cannot be one of several files"},
        Case{"DashFirstOfSeveralFiles",
             {"-", "a.txt"},
             PIPE,
             Action::Refuse,
             {},
             false,
             0,
             "'-' reads standard input, which cannot be one of several files"},
        Case{"APlainDashNameAmongSeveralFiles",
             {"a.txt", "./-"},
             TTY,
             Action::Read,
             {"a.txt", "./-"}},
        Case{"PlusNWithABookNamedInCapitalsInside",
             {"+5", "a.CfG.txt"},
             TTY,
             Action::Refuse,
             {},
             false,
             0,
             "+N needs a FILE"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// +N stays with a FILE: a folder is a book.
TEST(CommandLineInFolderTest, PlusNWithAFolderIsRefused) {
  // Declared before the object that depends on it, and so destroyed after it.
  const testing::TempDir dir;
  // One write serves two rows: it makes the file and, on the way, the folder "notes" that holds
  // it.
  dir.write("notes/a.txt", "");
  // The rows use relative names, which are looked up from the current folder.
  const testing::WorkingFolder here(dir.path());
  struct FolderCase {
    const char* name;
    std::vector<std::string> arguments;
    // Also settles the expected action: empty means the line is still to be read, anything else
    // that it is refused.
    std::string error;
  };
  // Only the first element names its type; the compiler deduces the list's type from it, and the
  // plain braces after it follow. "gone" keeps its +5: the refusal is for a folder that is really
  // there, not for a name that leads nowhere.
  for (const FolderCase& c : {FolderCase{"a folder", {"+5", "notes"}, "+N needs a FILE"},
                              {"a file", {"+5", "notes/a.txt"}, ""},
                              {"a missing name", {"+5", "gone"}, ""},
                              {"a folder without +N", {"notes"}, ""}}) {
    SCOPED_TRACE(c.name);
    // Not const, because the next call changes it in place. The true says that standard input is a
    // terminal.
    CommandLine line = parseCommandLine(c.arguments, true);
    // A second step after parsing, since "notes" does not show by its spelling that it is a
    // folder; that takes a look at the disk.
    refuseLineInFolder(line);
    EXPECT_EQ(line.error, c.error);
    // Message and action have to change together: a refusal without its text, or a text on a line
    // still to be read, fails here.
    EXPECT_EQ(line.action, c.error.empty() ? Action::Read : Action::Refuse);
  }
}

}  // namespace
}  // namespace quire::shell
