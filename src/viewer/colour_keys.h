#pragma once
// F3-F10 and the side arrows step one of the viewer's colours down or up.
#include <cstdint>

#include "toolkit/toolkit.h"
#include "viewer/commands.h"

namespace quire::viewer {

// Past either end of its range a colour comes back in applyColours.
template <std::int16_t toolkit::ColourScheme::*COLOUR, int STEP>
void stepColour(CommandContext& c) {
  std::int16_t& colour = c.toolkit.colours.*COLOUR;
  colour = static_cast<std::int16_t>(colour + STEP);
}

// After every extended key: each colour wraps into its range, and the text takes its colours.
void applyColours(CommandContext& c);

}  // namespace quire::viewer
