#include "viewer/colour_keys.h"

namespace quire::viewer {

namespace {
constexpr std::int16_t LAST_COLOUR = 15;
// The text's background keeps to the eight dark colours.
constexpr std::int16_t LAST_TEXT_BACKGROUND = 7;

// Above the range starts it again from 0, below it from the top.
void wrap(std::int16_t& colour, std::int16_t last) {
  if (colour > last) colour = 0;
  if (colour < 0) colour = last;
}
}  // namespace

void applyColours(CommandContext& c) {
  toolkit::ColourScheme& colours = c.toolkit.colours;
  wrap(colours.textFg, LAST_COLOUR);
  wrap(colours.highlightBg, LAST_COLOUR);
  wrap(colours.highlightFg, LAST_COLOUR);
  wrap(colours.textBg, LAST_TEXT_BACKGROUND);
  c.toolkit.console.setTextColour(colours.textFg);
  c.toolkit.console.setBackground(colours.textBg);
}

}  // namespace quire::viewer
