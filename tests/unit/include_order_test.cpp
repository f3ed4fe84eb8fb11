// The folders of src/ are rooms that include one way only: each includes itself and the folders
// before it in ORDER; tools/ may use any of them but the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/rows.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> ORDER = {"platform", "picture", "toolkit", "book",
                                                   "launcher", "viewer",  "menu",    "shell"};
constexpr std::string_view TOOLS = "tools";

std::optional<std::size_t> rank(std::string_view folder) {
  const auto* it = std::find(ORDER.begin(), ORDER.end(), folder);
  if (it == ORDER.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ORDER.begin());
}

// Whether a file of folder `from` may include a header of folder `to`.
bool mayInclude(std::string_view from, std::string_view to) {
  if (from == TOOLS) return to == TOOLS || (rank(to) && to != "shell");
  const auto source = rank(from);
  const auto target = rank(to);
  return source && target && *target <= *source;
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
TEST_P(IncludeRuleTest, AllowsOnlyItselfAndEarlierFolders) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(mayInclude(c.from, c.to), c.allowed) << c.from << " including " << c.to;
}

const RuleCase RULES[] = {
    {"ItselfFirst", "platform", "platform", true},
    {"ItselfLast", "shell", "shell", true},
    {"AnEarlierFolder", "viewer", "toolkit", true},
    {"TheFirstFromTheLast", "shell", "platform", true},
    {"TheNextFolder", "platform", "toolkit", false},
    {"TheShellFromTheViewer", "viewer", "shell", false},
    {"TheShellFromTheMenu", "menu", "shell", false},
    {"TheViewerFromTheBook", "book", "viewer", false},
    {"ToolsUseTheMenu", "tools", "menu", true},
    {"ToolsUseThemselves", "tools", "tools", true},
    {"ToolsNeverTheShell", "tools", "shell", false},
    {"NoFolderUsesTools", "shell", "tools", false},
    {"AnUnknownFolderIncluded", "viewer", "widgets", false},
    {"AnUnknownFolderIncluding", "widgets", "platform", false},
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
  std::string order;
  for (const std::string_view folder : ORDER) order += " " + std::string(folder);
  EXPECT_TRUE(broken.empty()) << "includes against the order" << order
                              << " (tools: any but shell):" << broken;
}

}  // namespace
}  // namespace quire::testing
