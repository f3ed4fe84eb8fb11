/*
 * Turns the arguments into one CommandLine, or into a refusal that carries its message. The parser
 * first sorts arguments into options and operands and then checks the combination, since +N,
 * --demo and "-" may come in any order. It never looks at the disk; the folder check is a separate
 * step for a line already parsed.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "terminal/key_codes.h"

namespace quire::shell {

namespace {

// The digits of "+N"; 0 when they are not a line number: none, a sign, letters, 0 itself, or more
// than a file can hold, past 2^63 - 1. Leading zeros are allowed.
std::int64_t lineNumber(std::string_view digits) {
  // Checked first because from_chars stops at the first non-digit without an error: "12x" would
  // give 12.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} ? value : 0;
}

CommandLine refuse(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::Refuse;
  line.error = std::move(error);
  return line;
}

}  // namespace

// ".CFG" counts anywhere in the first 255 bytes, so "A.CFG.TXT" names a book too.
bool namesBook(std::string_view argument) {
  std::string copy(argument.substr(0, 255));
  for (char& c : copy) c = static_cast<char>(terminal::upperCased(static_cast<std::uint8_t>(c)));
  return copy.find(".CFG") != std::string::npos;
}

CommandLine parseCommandLine(std::span<const std::string> arguments, bool stdinIsTerminal) {
  CommandLine line;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    // An empty argument reads as a null character here and so becomes an operand.
    if (optionsEnded || argument == "-" || (argument[0] != '-' && argument[0] != '+')) {
      line.operands.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (argument == "-V" || argument == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    } else if (argument == "--demo") {
      line.demo = true;
    } else if (argument[0] == '+') {
      line.topLine = lineNumber(std::string_view(argument).substr(1));
      if (line.topLine == 0) return refuse("bad line number '" + argument + "' (try --help)");
    } else {
      return refuse("unknown option '" + argument + "' (try --help)");
    }
  }

  if (line.demo) {
    if (!line.operands.empty()) return refuse("--demo opens the demo book, not a FILE");
    if (line.topLine != 0) return refuse("+N needs a FILE");
    return line;
  }
  if (line.operands.size() > 1 && std::ranges::find(line.operands, "-") != line.operands.end()) {
    return refuse("'-' reads standard input, which cannot be one of several files");
  }
  // With no operands, input that is not a terminal is read; otherwise only a "-", which stands
  // alone by now.
  if (line.operands.empty() ? !stdinIsTerminal : line.operands[0] == "-") {
    if (stdinIsTerminal) return refuse("'-' reads standard input, but it is a terminal");
    line.standardInput = true;
    line.operands.clear();
  }
  // Standard input may take a line number; "+5" with no operands at a terminal is refused here.
  if (line.topLine != 0 && !line.standardInput &&
      (line.operands.size() != 1 || namesBook(line.operands[0]))) {
    return refuse("+N needs a FILE");
  }
  return line;
}

void refuseLineInFolder(CommandLine& line) {
  // A failed lookup yields false, so a missing file is not refused here.
  std::error_code notFolder;
  if (line.action == CommandLine::Action::Read && line.topLine != 0 && line.operands.size() == 1 &&
      std::filesystem::is_directory(line.operands[0], notFolder)) {
    line = refuse("+N needs a FILE");
  }
}

}  // namespace quire::shell
