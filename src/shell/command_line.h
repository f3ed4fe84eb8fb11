#pragma once
// What quire's command line asks for, decided before the terminal is touched.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quire::shell {

// The exit status of a command line that quire cannot make sense of.
inline constexpr int EXIT_USAGE = 2;

struct CommandLine {
  enum class Action : std::uint8_t { Read, Help, Version, Refuse };
  Action action = Action::Read;
  // The book, the file, the folder or the files, as Program::run takes them; empty for book.cfg
  // or standard input.
  std::vector<std::string> operands;
  // Shown from standard input: "-", or no name while standard input is not a terminal.
  bool standardInput = false;
  // --demo: the user's copy of the demo book, read in its folder.
  bool demo = false;
  // +N: the chapter line for the page's top row, 1 to 2^63 - 1; 0 when not given.
  std::int64_t topLine = 0;
  // Refuse: the line for standard error, without the program's name in front.
  std::string error;
};

// The arguments after the program's name. Options may stand anywhere up to "--".
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string> arguments,
                                           bool stdinIsTerminal);

// The same line refused when its +N goes with a folder, which is a book: the one check that looks
// at the disk.
void refuseLineInFolder(CommandLine& line);

// Whether the program takes this argument for a book: ".CFG" anywhere in its first 255 characters
// once a-z are upper-cased.
[[nodiscard]] bool namesBook(std::string_view argument);

}  // namespace quire::shell
