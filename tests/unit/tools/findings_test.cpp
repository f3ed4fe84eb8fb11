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

#include "support/raw_control.h"
#include "support/rows.h"

namespace quire::testing {
namespace {

using tools::Finding;
using tools::Severity;

// A reader of one flat JSON object of strings, numbers and null, written apart from the writer:
// each value as its text (a string decoded to UTF-8, null as nullopt); nullopt for the whole when
// it is not such an object, a string holds a raw control code or the text is no UTF-8.
class FlatJson {
 public:
  using Object = std::map<std::string, std::optional<std::string>>;
  static std::optional<Object> parse(std::string_view text) {
    if (rawControlAt(text)) return std::nullopt;
    FlatJson in(text);
    Object object;
    if (!in.take('{')) return std::nullopt;
    do {
      std::optional<std::string> key = in.string();
      if (!key || !in.take(':')) return std::nullopt;
      std::optional<std::string> value;
      if (in.peek() == '"') {
        value = in.string();
        if (!value) return std::nullopt;
      } else if (in.text_.substr(in.at_, 4) == "null") {
        in.at_ += 4;
      } else {
        std::string digits;
        while (in.peek() >= '0' && in.peek() <= '9') digits += in.text_[in.at_++];
        if (digits.empty()) return std::nullopt;
        value = digits;
      }
      if (!object.emplace(*key, value).second) return std::nullopt;
    } while (in.take(','));
    if (!in.take('}') || in.at_ != text.size()) return std::nullopt;
    return object;
  }

 private:
  explicit FlatJson(std::string_view text) : text_(text) {}
  [[nodiscard]] char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  static void putUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = peek();
      ++at_;
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = simple.find(e); k != std::string_view::npos) {
        out += meant[k];
      } else if (e == 'u' && at_ + 4 <= text_.size()) {
        putUtf8(out,
                static_cast<char32_t>(std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16)));
        at_ += 4;
      } else {
        return std::nullopt;
      }
    }
    if (!take('"')) return std::nullopt;
    return out;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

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
  const auto object = FlatJson::parse("{\"s\":" + written + "}");
  ASSERT_NE(object, std::nullopt) << written;
  EXPECT_EQ(object->at("s"), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(Rows, JsonStrings, ::testing::ValuesIn(jsonCases()), RowName());

struct FormCase {
  const char* name;
  Finding finding;
  std::string gcc;
  FlatJson::Object json;
};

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
  EXPECT_EQ(json.find('\n'), std::string::npos) << "one object a line";
  EXPECT_EQ(FlatJson::parse(json), c.json) << json;
}

INSTANTIATE_TEST_SUITE_P(Rows, FindingForms, ::testing::ValuesIn(formCases()), RowName());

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
