#include "viewer/autoscroll.h"

#include "toolkit/toolkit.h"

namespace quire::viewer {

void Autoscroll::autoscroll() { toolkit_.input.currentKey = toolkit::KEY_NONE; }
void Autoscroll::autoscrollRun() {}

}  // namespace quire::viewer
