// quire's entry: picks the real platform, runs the program, gives the terminal back.
#include <langinfo.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/alsa_tone.h"
#include "platform/cups_printer.h"
#include "platform/ncurses_terminal.h"
#include "platform/posix_process_runner.h"
#include "platform/real_clock.h"
#include "shell/program.h"

namespace {

constexpr std::string_view USAGE =
    "usage: quire [BOOK.CFG | FILE]\n"
    "  quire            reads the book book.cfg in the current directory\n"
    "  quire NAME.CFG   reads that book (any name containing .CFG, in any case)\n"
    "  quire FILE       shows one file in the viewer\n"
    "  quire --help     this text\n"
    "  quire --version  the version\n";

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!arguments.empty() && arguments[0] == "--help") {
    std::fputs(USAGE.data(), stdout);
    return 0;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    std::printf("quire %s\n", QUIRE_VERSION);
    return 0;
  }

  int exitCode = 0;
  int breakSignal = 0;
  {
    std::string why;
    auto terminal = quire::platform::NcursesTerminal::open(why);
    if (!terminal) {
      std::fprintf(stderr, "quire: %s\n", why.c_str());
      return 1;
    }
    quire::platform::RealClock clock;
    quire::platform::AlsaTone tone;
    quire::platform::PosixProcessRunner runner;
    quire::platform::CupsPrinter printer;
    quire::shell::Program program({*terminal, clock, tone, runner, printer, terminal->utf8()});
    exitCode = program.run(arguments);
    breakSignal = program.breakSignal();
  }  // the terminal is given back here
  if (breakSignal != 0) {
    std::signal(breakSignal, SIG_DFL);
    std::raise(breakSignal);
  }
  return exitCode;
}
