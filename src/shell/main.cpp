// quire's entry: reads the command line, picks the real platform, runs the program, gives the
// terminal back.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/pipe_spool.h"
#include "base/real_clock.h"
#include "base/unique_fd.h"
#include "base/user_folders.h"
#include "base/visible_text.h"
#include "devices/alsa_tone.h"
#include "devices/cups_printer.h"
#include "programs/posix_process_runner.h"
#include "shell/command_line.h"
#include "shell/demo.h"
#include "shell/program.h"
#include "terminal/ncurses_terminal.h"

namespace {

constexpr std::string_view USAGE =
    "usage: quire [OPTION]... [BOOK.CFG | FILE | DIR | -]\n"
    "       quire FILE FILE [FILE]...\n"
    "  quire            reads the book book.cfg in the current directory\n"
    "  quire NAME.CFG   reads that book (any name containing .CFG, in any case)\n"
    "  quire FILE       shows one file in the viewer\n"
    "  quire A B C      a menu of these files (up to 100), each read as text:\n"
    "                   nothing is run, whatever its name, and nothing written\n"
    "  quire DIR        reads the book in DIR, or else a menu of its files\n"
    "  quire +N FILE    shows FILE with line N at the top of the page\n"
    "  cmd | quire      shows what cmd writes (so does quire -)\n"
    "  quire --demo     reads your own copy of the demo book, made the first time\n"
    "\n"
    "  -h, --help       this text\n"
    "  -V, --version    the version\n"
    "  --               ends the options: a FILE after it may start with '-'\n"
    "\n"
    "In the viewer:\n"
    "  arrows, PgUp, PgDn, Home, End  move     Esc or Q  leave the chapter\n"
    "  S  find in the chapter                  G  search the whole book\n"
    "  P  print the chapter                    F1 help, colours, autoscroll, sound\n"
    "  Space, b  page down, up                 /  find, as S\n"
    "  n, N  the next, the previous match      h  help, as F1\n"
    "  g, G  start, end (a FILE or a pipe)     =  where the page is\n"
    "  M  mouse reports off, for the terminal to select text, and on again\n"
    "\n"
    "Exit status: 0 when all went well, 1 when the book or file could not be read\n"
    "(or the book was replaced while open, and so not written back),\n"
    "2 when the command line was wrong.\n";

// One line on standard error. What it says may hold names from outside (a file's, an option's, a
// folder's from the environment), so every control code in it is shown escaped.
void say(std::string_view text) {
  std::fprintf(stderr, "quire: %s\n", quire::base::visibleText(text).c_str());
}

// An environment variable's value; "" when it is not set.
std::string_view environment(const char* name) {
  // getenv returns null for an unset name, and a string_view cannot be built from null. Callers
  // therefore see unset and empty alike.
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  // The character set alone, which ncurses needs: quire's texts are English, and loading the
  // other categories only cost time and memory at every start.
  std::setlocale(LC_CTYPE, "");
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  quire::shell::CommandLine line =
      quire::shell::parseCommandLine(arguments, ::isatty(STDIN_FILENO) != 0);
  quire::shell::refuseLineInFolder(line);
  switch (line.action) {
    case quire::shell::CommandLine::Action::Help:
      std::fputs(USAGE.data(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case quire::shell::CommandLine::Action::Version:
      std::printf("quire %s\n", QUIRE_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case quire::shell::CommandLine::Action::Refuse:
      say(line.error);
      return quire::shell::EXIT_USAGE;
    case quire::shell::CommandLine::Action::Read:
      break;
  }

  if (line.demo) {
    // Tests point this at the source tree's demo.
    std::string_view installed = environment("QUIRE_DEMO_DIR");
    if (installed.empty()) installed = QUIRE_DEMO_INSTALLED;
    std::string why;
    const std::string copy = quire::shell::demoCopy(
        installed,
        quire::base::baseFolder(environment("XDG_DATA_HOME"), environment("HOME"), ".local/share"),
        why);
    if (copy.empty()) {
      say(why);
      return quire::shell::EXIT_UNREADABLE;
    }
    // Its programs and batch files look for their files in the current folder.
    if (::chdir(copy.c_str()) != 0) {
      const int error = errno;
      say("cannot open " + copy + ": " + std::strerror(error));
      return quire::shell::EXIT_UNREADABLE;
    }
  }
  const std::string stateHome =
      quire::base::baseFolder(environment("XDG_STATE_HOME"), environment("HOME"), ".local/state");
  const std::string placesFile = stateHome.empty() ? std::string() : stateHome + "/quire/places";

  // Standard input is kept apart before the terminal opens, which may take its place.
  const quire::base::UniqueFd input(line.standardInput ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                                                       : -1);
  if (line.standardInput && input.get() < 0) {
    const int error = errno;
    say(std::string("cannot read standard input: ") + std::strerror(error));
    return quire::shell::EXIT_UNREADABLE;
  }

  int exitCode = 0;
  int breakSignal = 0;
  std::string failure;
  std::string notice;
  {
    // Let go only once the terminal has been given back: freeing a large one takes long.
    quire::base::PipeSpool spool;
    std::string why;
    auto terminal = quire::terminal::NcursesTerminal::open(why);
    if (!terminal) {
      say(why);
      return 1;
    }
    {
      quire::base::RealClock clock;
      quire::devices::AlsaTone tone;
      quire::programs::PosixProcessRunner runner;
      quire::devices::CupsPrinter printer;
      quire::shell::Program program({*terminal, clock, tone, runner, printer, terminal->utf8()});
      exitCode = program.run(line.operands, {.topLine = line.topLine,
                                             .input = input.get(),
                                             .spool = &spool,
                                             .placesFile = placesFile});
      breakSignal = program.breakSignal();
      failure = program.failure();
      notice = program.notice();
    }
    terminal.reset();  // the terminal is given back here
  }
  if (breakSignal != 0) {
    std::signal(breakSignal, SIG_DFL);
    std::raise(breakSignal);
  }
  if (!notice.empty()) say(notice);
  if (!failure.empty()) say(failure);
  return exitCode;
}
