#pragma once
// Thrown to end the program: shutdown, the book mode's own end and the break key unwind to the
// entry, which gives the terminal back and returns the exit code.
namespace quire::toolkit {

struct ProgramEnd {
  int exitCode = 0;
  int signal = 0;  // the break signal that ended it, or 0
};

}  // namespace quire::toolkit
