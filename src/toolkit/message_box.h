#pragma once
// Framed, shadowed boxes drawn from the message lines over whatever is on the screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_error.h"
#include "terminal/key_codes.h"

namespace quire::toolkit {

// The "cannot read" box's second line for a file that is not there.
inline constexpr std::string_view MAYBE_MISSING = "Perhaps it is missing or misplaced.";
// Its second line for a file that could not be opened: a few words on why.
[[nodiscard]] std::string cannotReadReason(const base::FileError& error);

class Toolkit;

class MessageBoxes {
 public:
  explicit MessageBoxes(Toolkit& toolkit) : toolkit_(toolkit) {}

  // x or y of 0 or less centres the box both ways. In the boxes that ask "(y/n)", a click on
  // the y or the n answers it, and a movement of the pointer is no answer.
  void openMessageBox(int x, int y);
  void alertBox(int x, int y);
  void askYesNo(int x, int y);
  void askText(int x, int y);
  void selectInBox(int x, int y);
  // Clears the screen to say a chapter could not be read, or its program not started, and why;
  // any gesture closes it, back to the menu or, with none behind (one file), out of quire.
  void showCannotReadFile(std::string_view name, std::string_view why, bool menuBehind);

  // Which of the open box's first count lines the pointer is on, the frame left out: 1-count,
  // or 0 for none.
  [[nodiscard]] int pointedLine(int count) const;

  void openBox(int x, int y, int width, int lines);
  void drawBox(int width, int lines);

  std::int16_t boxLeft = 0;
  std::int16_t boxTop = 0;
  // The highlighted line of selectInBox; the chapter menu presets and reads it.
  std::int16_t menuSelection = 0;

 private:
  void drawSelectionRow(bool highlighted);
  [[nodiscard]] bool asksYesNo() const;
  // The answer of a click on the y or the n of a "(y/n)" in the box; none for any other gesture.
  [[nodiscard]] std::optional<terminal::Key> clickedAnswer() const;
  Toolkit& toolkit_;
};

}  // namespace quire::toolkit
