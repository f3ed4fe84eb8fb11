#pragma once
// The page over the line window moved by a line, by a page or to either end, never past the
// chapter's lines.

namespace quire::viewer {

struct CommandContext;

void lineUp(CommandContext& c);
void lineDown(CommandContext& c);
void pageDown(CommandContext& c);
void pageUp(CommandContext& c);
void firstPage(CommandContext& c);
// Slides the window to the chapter's end, which drains the keys typed meanwhile: the last of
// them is left in currentKey.
void lastPage(CommandContext& c);

}  // namespace quire::viewer
