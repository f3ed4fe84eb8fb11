#include "viewer/help.h"

#include "toolkit/toolkit.h"

namespace quire::viewer {

void HelpScreen::showHelp() { toolkit_.input.currentKey = toolkit::KEY_NONE; }

}  // namespace quire::viewer
