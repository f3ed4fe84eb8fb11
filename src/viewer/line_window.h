#pragma once
// The sliding window of 400 lines over the open chapter: the one place where chapter bytes become
// displayable lines, read through a fixed block of memory whatever the chapter's length.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/text_file.h"
#include "toolkit/bounded_string.h"
#include "toolkit/toolkit.h"

namespace quire::viewer {

inline constexpr int LINE_WINDOW_SLOTS = 400;
inline constexpr int SLOT_CHARS = 80;
inline constexpr int MAX_LINE_CHARS = 79;
inline constexpr int PAGE_ROWS = 24;
inline constexpr int SLIDE_STEP = 300;
inline constexpr int SLIDE_FORWARD_AFTER = 375;
inline constexpr std::int16_t END_NOT_IN_WINDOW = 30000;

using Slot = toolkit::BoundedString<SLOT_CHARS>;
// 400 slots of a length byte and 80 characters: 32,400 bytes.
struct LineSlots {
  std::array<Slot, LINE_WINDOW_SLOTS> slots;
};
static_assert(sizeof(LineSlots) == 32400);

class LineWindow {
 public:
  // resumePending belongs to the book; the window only reads it.
  LineWindow(toolkit::Toolkit& toolkit, const bool& resumePending)
      : toolkit_(toolkit), resumePending_(resumePending) {}

  void readChapterLine();
  void loadFromStart();
  void showFirstPage();
  void slideForward();
  void slideBack();
  void showLoadingStatus();
  void showKeysStatus();

  // Slots are numbered 1-400; the block must have been taken.
  Slot& slot(int k) { return lineSlots->slots[static_cast<std::size_t>(k - 1)]; }
  [[nodiscard]] const Slot& slot(int k) const {
    return lineSlots->slots[static_cast<std::size_t>(k - 1)];
  }

  std::unique_ptr<LineSlots> lineSlots;  // taken when a text chapter opens, given back after
  std::int16_t currentSlot = 0;
  std::int16_t lastSlot = 0;
  std::int32_t linesConsumed = 0;
  std::int32_t currentLine = 0;
  bool hasEarlierLines = false;
  bool hasLaterLines = false;
  bool chapterScrambled = false;
  bool showWhileLoading = false;
  platform::TextFile chapterFile;
  toolkit::BoundedString<255> workLine;

 private:
  void readRawLine();
  void drainKeyboard();
  void showStatus(int colour, std::string_view text);

  toolkit::Toolkit& toolkit_;
  const bool& resumePending_;
};

}  // namespace quire::viewer
