// The viewer's command table as data: one row for each key, and help texts that fit the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/message_lines.h"
#include "viewer/commands.h"

namespace quire::viewer {
namespace {

using terminal::Key;

// Every key there is: each character code, and each scan code.
std::vector<Key> everyKey() {
  std::vector<Key> keys;
  for (int code = 0; code <= 255; ++code) {
    keys.push_back(Key::character(static_cast<terminal::KeyCode>(code)));
    keys.push_back(Key::scan(static_cast<terminal::KeyCode>(code)));
  }
  return keys;
}

// The table is looked up by key: a second row for a key would never run.
TEST(ViewerCommands, EachKeyHasOneRow) {
  const auto commands = viewerCommands();
  for (const Key key : everyKey()) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].keys.holds(key)) rows.push_back(i);
    }
    EXPECT_LE(rows.size(), 1U) << (key.extended ? "scan code " : "key ") << int{key.code}
                               << " in rows " << ::testing::PrintToString(rows);
  }
}

// An extended key's own command runs, and then the command that takes what it leaves by its code:
// an extended key with a command of its own and the code of such a command would do both.
TEST(ViewerCommands, NoExtendedKeyOwnsACodeTakenAnyWay) {
  const auto commands = viewerCommands();
  for (const Command& command : commands) {
    if (!command.keys.first.extended) continue;
    for (int code = command.keys.first.code; code <= command.keys.last; ++code) {
      for (const Command& other : commands) {
        EXPECT_FALSE(other.keys.takesCode(static_cast<terminal::KeyCode>(code)))
            << "scan code " << code;
      }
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
