#include "viewer/global_search.h"

#include "toolkit/toolkit.h"

namespace quire::viewer {

void GlobalSearch::globalSearch() { toolkit_.input.currentKey = toolkit::KEY_NONE; }

}  // namespace quire::viewer
