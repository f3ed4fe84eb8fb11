#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "terminal/key_codes.h"
#include "terminal/mouse_model.h"

namespace quire::terminal {

// Turns the bytes a terminal sends into the PC keyboard's keys and the mouse model's reports.
// Pure: fed bytes and times.
//
// Text pasted between the bracketed-paste markers (ESC [ 200 ~ ... ESC [ 201 ~) never becomes
// keys: it is kept apart as code page 437 codes, decoded as typed characters are. A line end
// (CR, LF or CR LF) and a tab become one blank, other control bytes are dropped, so a pasted
// line break presses no Enter and a pasted escape sequence is no key.
class InputDecoder {
 public:
  static constexpr unsigned DEFAULT_ESC_DELAY_MS = 25;
  // Measured in the PC's bytes: an extended key takes two, its 0 and its scan code.
  static constexpr std::size_t KEY_QUEUE_SIZE = 256;
  // Pasted text beyond this is dropped; no field takes more than a line anyway.
  static constexpr std::size_t PASTE_SIZE = 4096;
  // A paste whose end marker does not come ends after this long without a byte, so keys typed
  // later are not swallowed. Longer than the Esc delay: a long paste may pause between reads.
  static constexpr unsigned PASTE_TIMEOUT_MS = 500;

  explicit InputDecoder(MouseModel& mouse, bool utf8 = true,
                        unsigned escDelayMs = DEFAULT_ESC_DELAY_MS);

  // Bytes read from the terminal at time nowMs.
  void feed(std::span<const std::uint8_t> bytes, std::uint64_t nowMs);
  // Settles a lone Esc (or an unfinished sequence) that has waited the Esc delay.
  void tick(std::uint64_t nowMs);
  // Milliseconds until tick() would settle what is held back; -1 when nothing is held back.
  [[nodiscard]] int msUntilSettled(std::uint64_t nowMs) const;

  [[nodiscard]] bool hasKey() const { return count_ > 0; }
  // The next key; only when hasKey() (else a character 0, which no key gives).
  Key popKey();
  // Drops every key waiting.
  void clearKeys() { head_ = count_ = bytes_ = 0; }
  // Drops the keys waiting whose first byte was fed later than atMs; returns the last of them (a
  // character 0 when none was).
  Key dropKeysAfter(std::uint64_t atMs);

  // The characters pasted since the last clearPaste(); a paste under way adds to them.
  [[nodiscard]] std::span<const std::uint8_t> pastedText() const {
    return {paste_.text.data(), paste_.length};
  }
  void clearPaste() { paste_.length = 0; }
  // Inside a paste: its end marker is still to come.
  [[nodiscard]] bool pasting() const { return paste_.active; }

 private:
  void pushKey(Key key);
  void pushCharacter(std::uint8_t code) { pushKey(Key::character(code)); }
  void pushExtended(std::uint8_t scan) { pushKey(Key::scan(scan)); }
  void accept(std::uint8_t byte, std::uint64_t nowMs);
  // Takes what is held back as complete once it has waited the Esc delay.
  void settleIfDue(std::uint64_t nowMs);
  void consume(std::size_t count);
  // Each decodes one unit at the start of pending_ and returns the bytes it used: 0 when more
  // bytes are needed, never 0 when settle is set.
  std::size_t decodeOne(bool settle);
  std::size_t decodeEscape(bool settle);
  std::size_t decodeCsi(bool settle);
  std::size_t decodeSs3(bool settle);
  void csiFinal(std::span<const std::uint8_t> parameters, std::uint8_t final);
  void mouseReport(int buttons, int column, int row, bool released);
  // A byte inside a paste: part of the end marker or of the text.
  void pasteByte(std::uint8_t byte);
  void pasteText(std::uint8_t byte);
  void pasteCharacter(std::uint8_t byte);
  void storePasted(std::uint8_t code);
  void endPaste();

  MouseModel& mouse_;
  bool utf8_;
  unsigned escDelayMs_;
  std::array<Key, KEY_QUEUE_SIZE> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;                                 // of KEY_QUEUE_SIZE
  std::array<std::uint64_t, KEY_QUEUE_SIZE> arrivals_{};  // when each key's first byte was fed
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingLength_ = 0;
  std::uint64_t pendingSince_ = 0;
  // A sequence too long for pending_ is swallowed up to its final byte.
  bool discarding_ = false;

  struct Paste {
    bool active = false;
    std::uint64_t lastByteAt = 0;
    std::array<std::uint8_t, PASTE_SIZE> text{};
    std::size_t length = 0;
    // How much of the end marker the latest bytes match.
    std::size_t endMatched = 0;
    // A UTF-8 character still missing bytes.
    std::array<std::uint8_t, 4> partial{};
    std::size_t partialLength = 0;
    // The last character was a CR, so an LF now ends the same line.
    bool afterCr = false;
  };
  Paste paste_;
};

}  // namespace quire::terminal
