#include "viewer/find.h"

#include "toolkit/toolkit.h"

namespace quire::viewer {

void Finder::findInChapter() { toolkit_.input.currentKey = toolkit::KEY_NONE; }
void Finder::askSearchPhrase() {}
void Finder::findNext() {}

}  // namespace quire::viewer
