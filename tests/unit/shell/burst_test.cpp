// Keys that arrive together, as a terminal over ssh sends them: each counts, in order, unless it
// came while an action ran longer than Console::LONG_ACTION_MS.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

constexpr std::string_view LOADING = "Loading file, please wait one moment";

const std::map<std::string, std::string>& keyBytes() {
  static const std::map<std::string, std::string> named = {{"Enter", "\r"},     {"Esc", "\x1b"},
                                                           {"Up", "\x1b[A"},    {"Down", "\x1b[B"},
                                                           {"PgDn", "\x1b[6~"}, {"End", "\x1b[F"}};
  return named;
}

// The keys as one write, after a person's pause.
void burst(ScriptedTerminal& t, const std::vector<std::string>& keys, std::uint64_t pause = 400) {
  std::string bytes;
  for (const std::string& k : keys) {
    const auto it = keyBytes().find(k);
    bytes += it != keyBytes().end() ? it->second : k;
  }
  t.after(pause).bytes(bytes);
}

bool everShown(const ScriptedTerminal& t, std::string_view text) {
  for (const terminal::CellBytes& f : t.frames) {
    if (frameShows(f, text)) return true;
  }
  return false;
}

// File work under the loading notice takes 200 ms between looks at the keyboard. Opening the
// chapter is such work too: the first keys wait a second.
void slowDisk(Scenario& s) {
  s.terminal.slowWork(200,
                      [](const terminal::CellBytes& cells) { return frameShows(cells, LOADING); });
}

struct BurstCase {
  const char* name;
  std::function<void(Scenario&)> script;  // Esc after it leaves the chapter
  int currentLine;                        // where the viewer is left
  std::string shown = {};                 // a text some frame shows, if any
  std::string notShown = {};              // a text no frame shows, if any
};

TEST(BurstTest, KeysTypedTogetherInTheViewer) {
  const std::vector<BurstCase> cases = {
      {"ten Downs in one write move ten lines",
       [](Scenario& s) { burst(s.terminal, std::vector<std::string>(10, "Down")); }, 34},
      {"three PgDn in one write move three pages",
       [](Scenario& s) {
         burst(s.terminal, {"PgDn", "PgDn", "PgDn"});
       },
       93},
      {"keys typed during a short End count",
       [](Scenario& s) {
         burst(s.terminal, {"End"});
         burst(s.terminal, {"Up", "Up", "Up"}, 1);
       },
       997},
      {"keys typed during a long End are dropped",
       [](Scenario& s) {
         slowDisk(s);
         burst(s.terminal, {"End"}, 1000);
         burst(s.terminal, {"Up", "Up", "Up"}, 1);
       },
       1000},
      {"keys typed before a long End began still count",
       [](Scenario& s) {
         slowDisk(s);
         burst(s.terminal, {"End", "Up", "Up", "Up"}, 1000);
       },
       997},
      // Of the keys a long slide drops the last still goes on by its code: J is the help.
      {"J typed during a long End shows the help",
       [](Scenario& s) {
         slowDisk(s);
         burst(s.terminal, {"End"}, 1000);
         burst(s.terminal, {"Up", "J"}, 1);
         burst(s.terminal, {"Up"});
       },
       1000, "HELP SCREEN"},
      {"j typed during a long End is no J",
       [](Scenario& s) {
         slowDisk(s);
         burst(s.terminal, {"End"}, 1000);
         burst(s.terminal, {"j"}, 1);
         burst(s.terminal, {"Up"});
       },
       999, "", "HELP SCREEN"},
      {"keys typed with the key that stops autoscroll are dropped",
       [](Scenario& s) {
         burst(s.terminal, {"1"});
         burst(s.terminal, {"x", "Down", "Down"}, 1000);
         burst(s.terminal, {"Down"});
       },
       26},
      {"text typed fast into the find box is all typed",
       [](Scenario& s) {
         burst(s.terminal, {"S"});
         burst(s.terminal, {"ctrl-q", "Enter"});
         burst(s.terminal, {"Esc"});
       },
       513, "ctrl-q 500"},
      {"keys typed during a short find count",
       [](Scenario& s) {
         burst(s.terminal, {"S"});
         burst(s.terminal, {"needle", "Enter"});
         burst(s.terminal, {"Enter"}, 1);  // on to the second match
         burst(s.terminal, {"Esc"});
       },
       913, "needle 900"},
      {"keys typed during a long find are dropped",
       [](Scenario& s) {
         slowDisk(s);
         burst(s.terminal, {"S"}, 1000);
         burst(s.terminal, {"needle", "Enter"});
         burst(s.terminal, {"Enter"}, 1);
         burst(s.terminal, {"Esc"}, 2000);
       },
       113, "needle 100", "needle 900"},
  };
  std::vector<std::string> lines;
  for (int i = 1; i <= 1000; ++i) {
    std::string line = "line " + std::to_string(i);
    if (i == 100 || i == 900) line = "needle " + std::to_string(i);
    if (i == 500) line = "ctrl-q 500";
    lines.push_back(line);
  }
  for (const BurstCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("chapter.txt", crlfLines(lines));
    s.terminal.keepFrames = true;
    c.script(s);
    burst(s.terminal, {"Esc"});
    int code = -1;
    EXPECT_NO_THROW(code = s.run({"chapter.txt"}));  // a dropped Esc leaves the script dry
    if (code != 0) {
      ADD_FAILURE() << "the run did not end well";
      continue;
    }
    EXPECT_TRUE(s.terminal.scriptEmpty());
    EXPECT_EQ(s.program->window.currentLine(), c.currentLine);
    EXPECT_TRUE(c.shown.empty() || everShown(s.terminal, c.shown));
    EXPECT_TRUE(c.notShown.empty() || !everShown(s.terminal, c.notShown));
  }
}

// Down and Enter together in the menu open the entry under the bar.
TEST(BurstTest, DownEnterInTheMenuOpensTheChapter) {
  Scenario s;
  s.dir.write("book.cfg", plainBook({{"Chapter 1", "CH1.TXT"}, {"Chapter 2", "CH2.TXT"}}));
  s.dir.write("CH1.TXT", crlfLines({"first chapter"}));
  s.dir.write("CH2.TXT", crlfLines({"second chapter"}));
  s.terminal.keepFrames = true;
  burst(s.terminal, {"Down", "Enter"});
  burst(s.terminal, {"Esc"});  // back to the menu
  burst(s.terminal, {"Esc"});  // in the menu: the question
  burst(s.terminal, {"y"});
  EXPECT_EQ(s.run({}), 0);
  EXPECT_TRUE(everShown(s.terminal, "second chapter"));
  EXPECT_TRUE(s.terminal.scriptEmpty());
}

}  // namespace
}  // namespace quire::testing
