#pragma once
// A length-prefixed string of at most N characters (N <= 255). Assigning a longer value keeps its
// first N characters, silently.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quire::base {

template <std::size_t N>
class BoundedString {
  static_assert(N <= 255, "a bounded string holds at most 255 characters");

 public:
  static constexpr std::size_t MAX_LENGTH = N;

  constexpr BoundedString() = default;
  BoundedString(std::string_view text) { assign(text); }  // NOLINT(google-explicit-constructor)

  BoundedString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  template <std::size_t M>
  BoundedString& operator=(const BoundedString<M>& other) {
    assign(other.bytes());
    return *this;
  }

  void assign(std::string_view text) {
    assign(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  void assign(std::span<const std::uint8_t> bytes) {
    length_ = static_cast<std::uint8_t>(std::min(bytes.size(), N));
    std::copy_n(bytes.begin(), length_, chars_.begin());
  }

  [[nodiscard]] std::size_t size() const { return length_; }
  [[nodiscard]] bool empty() const { return length_ == 0; }
  // 0-based, as in C++; the program's 1-based positions are converted at the call.
  [[nodiscard]] std::uint8_t operator[](std::size_t i) const { return chars_[i]; }
  std::uint8_t& operator[](std::size_t i) { return chars_[i]; }

  [[nodiscard]] std::string_view view() const {
    return {reinterpret_cast<const char*>(chars_.data()), length_};
  }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {chars_.data(), length_}; }
  std::span<std::uint8_t> mutableBytes() { return {chars_.data(), length_}; }
  // All N places, for a reader that fills them and then sets the length.
  std::span<std::uint8_t, N> storage() { return std::span<std::uint8_t, N>(chars_); }
  // All N places as they lie, for a reader that looks past the length without counting it.
  [[nodiscard]] std::span<const std::uint8_t, N> storage() const {
    return std::span<const std::uint8_t, N>(chars_);
  }

  void clear() { length_ = 0; }
  void setLength(std::size_t n) { length_ = static_cast<std::uint8_t>(std::min(n, N)); }
  // Appends when there is room; reports whether it did.
  bool push(std::uint8_t c) {
    if (length_ >= N) return false;
    chars_[length_++] = c;
    return true;
  }
  void pop() {
    if (length_ > 0) --length_;
  }
  void insertFront(std::uint8_t c) {
    if (length_ >= N) return;
    std::copy_backward(chars_.begin(), chars_.begin() + length_, chars_.begin() + length_ + 1);
    chars_[0] = c;
    ++length_;
  }

  friend bool operator==(const BoundedString& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, N> chars_{};
};

}  // namespace quire::base
