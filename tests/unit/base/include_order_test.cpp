// The folders of src/ are floors that include one way only: each includes itself and the floors
// below it, as the build links them; tools/ may use any of them but the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/rows.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

struct Floor {
  std::string_view name;
  std::vector<std::string_view> uses;  // the floors right below it
};

// Lowest first; the same edges as the libraries in CMakeLists.txt.
const std::array<Floor, 12> FLOORS = {{
    {"base", {}},
    {"text", {"base"}},
    {"terminal", {"base"}},
    {"devices", {"base"}},
    {"programs", {"base"}},
    {"picture", {"terminal"}},
    {"toolkit", {"terminal", "devices"}},
    {"book", {"toolkit", "text", "programs"}},
    {"launcher", {"book", "picture"}},
    {"viewer", {"launcher"}},
    {"menu", {"viewer"}},
    {"shell", {"menu"}},
}};
constexpr std::string_view TOOLS = "tools";

const Floor* floorNamed(std::string_view name) {
  const auto* it =
      std::find_if(FLOORS.begin(), FLOORS.end(), [name](const Floor& f) { return f.name == name; });
  return it == FLOORS.end() ? nullptr : &*it;
}

// Whether floor `from` stands on floor `to`, itself included.
bool standsOn(std::string_view from, std::string_view to) {
  const Floor* floor = floorNamed(from);
  if (floor == nullptr || floorNamed(to) == nullptr) return false;
  if (from == to) return true;
  return std::any_of(floor->uses.begin(), floor->uses.end(),
                     [to](std::string_view below) { return standsOn(below, to); });
}

// Whether a file of folder `from` may include a header of folder `to`.
bool mayInclude(std::string_view from, std::string_view to) {
  if (from == TOOLS) return to == TOOLS || (floorNamed(to) != nullptr && to != "shell");
  return standsOn(from, to);
}

// The folder a path starts with; none for a bare file name, which says nothing of its room.
std::string folderOf(const fs::path& path) {
  const fs::path relative = path.lexically_normal();
  if (std::distance(relative.begin(), relative.end()) < 2) return "";
  return relative.begin()->string();
}

struct RuleCase {
  const char* name;
  const char* from;
  const char* to;
  bool allowed;
};

class IncludeRuleTest : public ::testing::TestWithParam<RuleCase> {};

// The rule itself, so that a checker that lets everything through cannot pass the tree for it.
TEST_P(IncludeRuleTest, AllowsOnlyItselfAndTheFloorsBelow) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(mayInclude(c.from, c.to), c.allowed) << c.from << " including " << c.to;
}

const RuleCase RULES[] = {
    {"ItselfFirst", "base", "base", true},
    {"ItselfLast", "shell", "shell", true},
    {"TheFloorRightBelow", "viewer", "launcher", true},
    {"AFloorFarBelow", "viewer", "toolkit", true},
    {"TheFirstFromTheLast", "shell", "base", true},
    {"BothFloorsBelow", "book", "programs", true},
    {"TheFloorAbove", "base", "text", false},
    {"ASiblingFloor", "text", "terminal", false},
    {"AnotherSibling", "devices", "programs", false},
    {"PicturesNeverReadText", "picture", "text", false},
    {"TheToolkitRunsNoProgram", "toolkit", "programs", false},
    {"TheShellFromTheViewer", "viewer", "shell", false},
    {"TheShellFromTheMenu", "menu", "shell", false},
    {"TheViewerFromTheBook", "book", "viewer", false},
    {"ToolsUseTheMenu", "tools", "menu", true},
    {"ToolsUseTheBase", "tools", "base", true},
    {"ToolsUseThemselves", "tools", "tools", true},
    {"ToolsNeverTheShell", "tools", "shell", false},
    {"NoFolderUsesTools", "shell", "tools", false},
    {"AnUnknownFolderIncluded", "viewer", "widgets", false},
    {"AnUnknownFolderIncluding", "widgets", "base", false},
    {"TheOldPlatformFolder", "viewer", "platform", false},
    {"AHeaderWithoutItsFolder", "viewer", "", false},
};

INSTANTIATE_TEST_SUITE_P(Rows, IncludeRuleTest, ::testing::ValuesIn(RULES), RowName());

struct Include {
  fs::path file;  // under src/
  int line;
  std::string header;
};

// The header a line includes in quotes, if it does.
std::optional<std::string> quotedInclude(std::string_view line) {
  const auto skipBlanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (!line.starts_with('#')) return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with("include")) return std::nullopt;
  line.remove_prefix(std::string_view("include").size());
  skipBlanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  const std::size_t end = line.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(line.substr(0, end));
}

std::vector<Include> quotedIncludes(const fs::path& root) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Include> includes;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      if (auto header = quotedInclude(text)) {
        includes.push_back({file.lexically_relative(root), line, std::move(*header)});
      }
    }
  }
  return includes;
}

TEST(IncludeOrderTest, EveryIncludeUnderSrcKeepsTheOrder) {
  const fs::path src = fs::path(QUIRE_SOURCE_DIR) / "src";
  const std::vector<Include> includes = quotedIncludes(src);
  ASSERT_FALSE(includes.empty()) << "no includes read under " << src;
  std::string broken;
  for (const Include& i : includes) {
    if (!mayInclude(folderOf(i.file), folderOf(i.header))) {
      broken += "\n  src/" + i.file.generic_string() + ":" + std::to_string(i.line) +
                ": #include \"" + i.header + "\"";
    }
  }
  EXPECT_TRUE(broken.empty()) << "includes of a floor that is not below the file's own (the floors "
                                 "and what each stands on are FLOORS, above):"
                              << broken;
}

// The floors a folder's CMakeLists.txt gives its library, read from its quire_floor(NAME USES ...)
// line; other libraries named there (the thread library) are left out.
std::optional<std::vector<std::string>> linkedFloors(const fs::path& cmakeLists) {
  std::ifstream in(cmakeLists);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t at = text.find("quire_floor(");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t end = text.find(')', at);
  std::istringstream words(text.substr(at, end - at));
  std::vector<std::string> floors;
  for (std::string word; words >> word;) {
    if (word.starts_with("quire_") && !word.starts_with("quire_floor(")) {
      floors.push_back(word.substr(std::string_view("quire_").size()));
    }
  }
  return floors;
}

// The table above is the build's own: a floor linked in CMake but not written there, or the other
// way round, would let the two tell different orders.
TEST(IncludeOrderTest, EachFolderLinksTheFloorsItsTableNames) {
  const fs::path src = fs::path(QUIRE_SOURCE_DIR) / "src";
  for (const Floor& floor : FLOORS) {
    const auto linked = linkedFloors(src / floor.name / "CMakeLists.txt");
    ASSERT_TRUE(linked) << "src/" << floor.name << "/CMakeLists.txt has no quire_floor line";
    const std::vector<std::string> named(floor.uses.begin(), floor.uses.end());
    EXPECT_EQ(*linked, named) << "src/" << floor.name << "/CMakeLists.txt";
  }
}

}  // namespace
}  // namespace quire::testing
