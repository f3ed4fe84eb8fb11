#pragma once
// The Terminal on a real terminal through ncursesw. Construction takes the terminal (raw input,
// mouse reporting, the alternate screen); destruction, the break signals and crash signals give
// it back exactly as it was found.
#include <memory>
#include <string>

#include "terminal/terminal.h"

namespace quire::terminal {

class NcursesTerminal final : public Terminal {
 public:
  // Fails (returns null and sets why) when standard input or output is not a terminal, or the
  // terminal cannot be driven. Nothing is touched then. Only one may exist at a time.
  static std::unique_ptr<NcursesTerminal> open(std::string& why);
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const CellBytes& cells, CursorPlace cursor, int spareRow) override;
  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override;
  std::size_t readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) override;
  [[nodiscard]] int breakSignal() const override;
  [[nodiscard]] bool hasMouse() const override;
  void setMouseReporting(bool on) override;
  [[nodiscard]] int screenRowAt(int terminalRow) const override;
  void bell() override;
  void release() override;
  void reclaim() override;
  void farewell(std::span<const std::string_view> lines) override;
  [[nodiscard]] PictureRoom pictureRoom() override;
  void showPicture(std::string_view drawing, const PictureDrawer& redraw) override;
  void endPicture() override;

  // Whether typed characters arrive as UTF-8 (the locale's character set).
  [[nodiscard]] bool utf8() const;

  struct Impl;

 private:
  // Only open() can make the key, so only open() constructs.
  struct Key {
    explicit Key() = default;
  };

 public:
  NcursesTerminal(Key, std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quire::terminal
