#pragma once
// Framed, shadowed boxes drawn from the message lines over whatever is on the screen.
#include <cstdint>
#include <string_view>

namespace quire::toolkit {

class Toolkit;

class MessageBoxes {
 public:
  explicit MessageBoxes(Toolkit& toolkit) : toolkit_(toolkit) {}

  // x or y of 0 or less centres the box both ways.
  void openMessageBox(int x, int y);
  void alertBox(int x, int y);
  void askYesNo(int x, int y);
  void askText(int x, int y);
  void selectInBox(int x, int y);
  // Clears the screen to say a chapter could not be read, or its program not started, and why
  // (by default that it may be missing); any gesture closes it.
  void showCannotReadFile(std::string_view name,
                          std::string_view why = "Perhaps it is missing or misplaced.");

  void openBox(int x, int y, int width, int lines);
  void drawBox(int width, int lines);

  std::int16_t boxLeft = 0;
  std::int16_t boxTop = 0;
  // The highlighted line of selectInBox; the chapter menu presets and reads it.
  std::int16_t menuSelection = 0;

 private:
  void drawSelectionRow(bool highlighted);
  Toolkit& toolkit_;
};

}  // namespace quire::toolkit
