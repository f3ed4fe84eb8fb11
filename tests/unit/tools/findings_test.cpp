// The forms quire-check prints a finding in: the editors' line, and JSON that reads back to the
// same finding, whatever bytes its names hold.
#include "tools/findings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/flat_json.h"
#include "support/rows.h"

namespace quire::testing {
namespace {

using tools::Finding;
using tools::Severity;

// The text and readBack fields are equal except where text is not valid UTF-8. JSON cannot carry
// such bytes, so they come back as U+FFFD.
struct JsonCase {
  const char* name;
  std::string text;
  std::string written;  // by jsonString
  std::string readBack;
};

std::vector<JsonCase> jsonCases() {
  return {
      {"plain", "CH1.TXT", "\"CH1.TXT\"", "CH1.TXT"},
      {"quotes and backslashes", "a \"b\" \\c", "\"a \\\"b\\\" \\\\c\"", "a \"b\" \\c"},
      {"UTF-8 as it is", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"C0 codes, DEL", std::string("a\nb\tc\x1b[2J\x7f\x01", 11) + std::string(1, '\0'),
       "\"a\\nb\\tc\\u001b[2J\\u007f\\u0001\\u0000\"",
       std::string("a\nb\tc\x1b[2J\x7f\x01", 11) + std::string(1, '\0')},
      {"C1 codes and line separators",
       "\xC2\x9B"
       "2J \xE2\x80\xA8",
       "\"\\u009b2J \\u2028\"",
       "\xC2\x9B"
       "2J \xE2\x80\xA8"},
      {"bytes that are no UTF-8", "CAF\x90.TXT \xE2\x82 \xFF", "\"CAF\\ufffd.TXT \\ufffd \\ufffd\"",
       "CAF\xEF\xBF\xBD.TXT \xEF\xBF\xBD \xEF\xBF\xBD"},
  };
}

struct JsonStrings : ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, AreEscapedAndReadBack) {
  const JsonCase& c = GetParam();
  const std::string written = tools::jsonString(c.text);
  EXPECT_EQ(written, c.written);
  // FlatJson reads whole objects, so the bare string is wrapped as the value of one key.
  const auto object = FlatJson::parse("{\"s\":" + written + "}");
  ASSERT_NE(object, std::nullopt) << written;
  EXPECT_EQ(object->at("s"), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Rows, JsonStrings, ::testing::ValuesIn(jsonCases()), RowName());

// One finding with both its printed forms. The gcc text is compared byte for byte, the JSON as
// parsed keys and values, so the order of keys in the written line does not matter.
struct FormCase {
  const char* name;
  Finding finding;
  std::string gcc;
  FlatJson::Object json;
};

// Column 0 means the whole line: the editors' line leaves it out, while the JSON keeps the key
// without a value. An error carries no severity word in the editors' line, but warnings and notes
// do. In the last row control bytes become visible text such as \x1b, and a real backslash is
// doubled, so the name's own \x cannot pass for an escape.
std::vector<FormCase> formCases() {
  return {
      {"error of a line",
       {"book.cfg", 16, 0, Severity::Error, "GONE.TXT is not found"},
       "book.cfg:16: GONE.TXT is not found",
       {{"file", "book.cfg"},
        {"line", "16"},
        {"column", std::nullopt},
        {"severity", "error"},
        {"message", "GONE.TXT is not found"}}},
      {"warning at a column",
       {"CH1.TXT", 2, 3, Severity::Warning, "looks like \"Latin-1\""},
       "CH1.TXT:2:3: warning: looks like \"Latin-1\"",
       {{"file", "CH1.TXT"},
        {"line", "2"},
        {"column", "3"},
        {"severity", "warning"},
        {"message", "looks like \"Latin-1\""}}},
      // Names from outside read as the editors' line shows them, in either form.
      {"note with a hostile name",
       {"b\x1b]52;\x07/book.cfg", 48, 0, Severity::Note, "R\x9b\\xUN.COM is a DOS program"},
       "b\\x1b]52;\\x07/book.cfg:48: note: R\\x9b\\\\xUN.COM is a DOS program",
       {{"file", "b\\x1b]52;\\x07/book.cfg"},
        {"line", "48"},
        {"column", std::nullopt},
        {"severity", "note"},
        {"message", "R\\x9b\\\\xUN.COM is a DOS program"}}},
  };
}

struct FindingForms : ::testing::TestWithParam<FormCase> {};

TEST_P(FindingForms, ReadTheSameInBoth) {
  const FormCase& c = GetParam();
  EXPECT_EQ(tools::gccLine(c.finding), c.gcc);
  const std::string json = tools::jsonLine(c.finding);
  // A raw line feed would split the finding for a reader that takes one line at a time.
  EXPECT_EQ(json.find('\n'), std::string::npos) << "one object a line";
  EXPECT_EQ(FlatJson::parse(json), c.json) << json;
}

INSTANTIATE_TEST_SUITE_P(Rows, FindingForms, ::testing::ValuesIn(formCases()), RowName());

// Names compare by byte value, so CH1.TXT and CH2.TXT come before book.cfg, and lines compare as
// numbers, so 9 comes before 10. Column 0 puts h ahead of f at 12 and e at 40. Findings b and d
// share one place and must keep their input order, which needs a stable sort.
TEST(Findings, SortByFileLineAndColumnKeepingTheOrderOfOnePlace) {
  std::vector<Finding> findings = {
      {"book.cfg", 20, 0, Severity::Error, "a"}, {"CH2.TXT", 1, 0, Severity::Error, "b"},
      {"book.cfg", 3, 0, Severity::Error, "c"},  {"CH2.TXT", 1, 0, Severity::Note, "d"},
      {"CH1.TXT", 9, 40, Severity::Error, "e"},  {"CH1.TXT", 9, 12, Severity::Error, "f"},
      {"CH1.TXT", 10, 0, Severity::Error, "g"},  {"CH1.TXT", 9, 0, Severity::Error, "h"},
  };
  tools::sortFindings(findings);
  std::string order;
  for (const Finding& f : findings) order += f.message;
  EXPECT_EQ(order, "hfegbdca");
}

}  // namespace
}  // namespace quire::testing
