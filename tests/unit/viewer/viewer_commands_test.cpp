// The viewer's command table as data: one row for each key, and help texts that fit the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/message_lines.h"
#include "viewer/commands.h"

namespace quire::viewer {
namespace {

bool answersEveryScan(const CommandKey& key) {
  return key.source == CommandKey::Source::Scan && key.first == 0 && key.last == 255;
}

// A second row for a key runs after the first whenever the first hands the key on unchanged, so
// a row added for a key that is taken already would do both. Only the colour row that follows
// every extended key answers keys other rows answer.
TEST(ViewerCommands, EachKeyHasOneRow) {
  for (const bool extended : {false, true}) {
    for (int code = 0; code <= 255; ++code) {
      std::vector<std::size_t> rows;
      const auto commands = viewerCommands();
      for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandKey& key = commands[i].key;
        if (!answersEveryScan(key) && key.answers(static_cast<terminal::KeyCode>(code), extended)) {
          rows.push_back(i);
        }
      }
      EXPECT_LE(rows.size(), 1U) << (extended ? "scan code " : "key ") << code << " in rows "
                                 << ::testing::PrintToString(rows);
    }
  }
}

// The help box's frame has its heading on lines 2 and 3 and its last line on 21; each command's
// text goes between them, within the line, and clear of the others on its line.
TEST(ViewerCommands, HelpTextsFitBetweenTheFrameLines) {
  std::vector<std::string> taken(toolkit::MessageLines::LINE_COUNT + 1);
  for (const Command& command : viewerCommands()) {
    const HelpText& help = command.help;
    if (help.line == 0) continue;
    SCOPED_TRACE(std::string(help.text));
    ASSERT_GT(help.line, 3);
    ASSERT_LT(help.line, 21);
    ASSERT_GE(help.column, 0);
    const auto column = static_cast<std::size_t>(help.column);
    EXPECT_LE(column + help.text.size(), toolkit::MessageLines::LINE_CHARS);
    std::string& line = taken[static_cast<std::size_t>(help.line)];
    line.resize(std::max(line.size(), column + help.text.size()), ' ');
    const std::string place = line.substr(column, help.text.size());
    EXPECT_EQ(place.find_first_not_of(' '), std::string::npos) << "overlaps another text";
    line.replace(column, help.text.size(), help.text.size(), 'x');
  }
}

}  // namespace
}  // namespace quire::viewer
