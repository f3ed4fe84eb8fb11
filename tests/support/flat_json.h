#pragma once
// A reader of the one-line JSON objects quire-check writes, written apart from the writer.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/raw_control.h"

namespace quire::testing {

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

}  // namespace quire::testing
