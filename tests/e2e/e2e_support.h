// What the end-to-end tests share: the binary, the fixtures and the terminal checks.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "vterm_harness.h"

namespace quire::e2e {

inline constexpr std::string_view KEY_LINE =
    "     Use arrows & Page keys. Press [F1] for Help & Options. [Esc] to Quit. ";

inline constexpr int WHITE = 15;
inline constexpr int BLUE = 1;
inline constexpr int BLACK = 0;
inline constexpr int LIGHT_GREY = 7;

// A screen row as the terminal holds it: the text, then blanks to the right edge.
inline std::string padded(std::string_view text, std::size_t width = 80) {
  std::string row(text);
  // Count code points, not bytes: glyphs above 127 take several bytes.
  std::size_t cells = 0;
  for (const char c : row) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (cells < width) row.append(width - cells, ' ');
  return row;
}

// Lines joined the way chapters end them.
inline std::string chapter(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const auto line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// A book file: the default colours, three header lines, the chapters (title, file name) with the
// QUIT entry added, and the resume lines.
inline std::string bookText(
    std::string_view title,
    std::initializer_list<std::pair<std::string_view, std::string_view>> entries,
    std::string_view resume = "FALSE") {
  std::string text;
  const auto line = [&text](std::string_view l) {
    text += l;
    text += "\r\n";
  };
  for (const std::string_view l :
       {std::string_view("N"), title, std::string_view("15"), std::string_view("1"),
        std::string_view("15"), std::string_view("2"), std::string_view("0"), std::string_view("7"),
        std::string_view("14"), std::string_view("0"), std::string_view("Header one"),
        std::string_view("Header two"), std::string_view("Header three"),
        std::string_view("no sound")}) {
    line(l);
  }
  for (const auto& [entry, file] : entries) {
    line(entry);
    line(file);
  }
  line("QUIT");
  line("");
  line(resume);
  line("1");
  line("0");
  return text;
}

// Whether any row shows the text.
inline bool shows(const Session& s, std::string_view text) {
  for (int r = 1; r <= s.rows(); ++r) {
    if (s.rowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// Waits for the text with quire idle again: the next key is not typed ahead of its wait.
inline ::testing::AssertionResult settlesOn(Session& s, std::string_view text) {
  if (s.waitUntil([&](const Session& t) { return shows(t, text) && t.quiet(); })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "never showed \"" << text << "\"\n" << s.dump();
}

inline std::unique_ptr<Session> startQuire(const TempDir& dir, std::string_view file, int rows = 25,
                                           int cols = 80) {
  return std::make_unique<Session>(SessionOptions{.argv = {QUIRE_BINARY, std::string(file)},
                                                  .workDir = dir.path(),
                                                  .rows = rows,
                                                  .cols = cols});
}

inline bool keyLineShown(const Session& s) {
  return s.rowText(25) == padded(KEY_LINE);
}
// The key line is up and the reader sits waiting for the next key.
inline bool readyForKeys(const Session& s) {
  return s.quiet() && keyLineShown(s);
}

// The terminal as the child found it: normal screen, no mouse reports, cursor shown, and the line
// discipline's settings back as they were.
inline ::testing::AssertionResult terminalRestored(const Session& s) {
  std::string wrong;
  const PrivateModes modes = s.privateModes();
  for (const int mode : {47, 1047, 1049, 9, 1000, 1002, 1003, 1005, 1006, 1015}) {
    if (modes.on(mode)) wrong += " mode ?" + std::to_string(mode) + " left on;";
  }
  if (!modes.on(25)) wrong += " cursor left hidden (?25);";
  if (s.altScreen()) wrong += " emulator still on the alternate screen;";
  if (s.mouseMode() != VTERM_PROP_MOUSE_NONE) wrong += " emulator still reports the mouse;";
  if (!s.cursorVisible()) wrong += " emulator's cursor hidden;";
  const auto now = s.termiosNow();
  if (!now) {
    wrong += " termios unreadable;";
  } else {
    const termios& before = s.termiosBefore();
    if ((now->c_lflag & ICANON) == 0) wrong += " ICANON off;";
    if ((now->c_lflag & ECHO) == 0) wrong += " ECHO off;";
    if (now->c_lflag != before.c_lflag) wrong += " c_lflag differs;";
    if (now->c_iflag != before.c_iflag) wrong += " c_iflag differs;";
    if (now->c_oflag != before.c_oflag) wrong += " c_oflag differs;";
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "terminal not given back:" << wrong;
}

}  // namespace quire::e2e
