#include "terminal/input_decoder.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "base/cp437.h"
#include "base/utf8_sequence.h"
#include "terminal/key_codes.h"

namespace quire::terminal {
namespace {

constexpr std::uint8_t ESC = 0x1B;

// The room a key takes in the queue, as in the PC's keyboard buffer.
constexpr std::size_t pcBytes(Key key) {
  return key.extended ? 2 : 1;
}

// Modifier bits as xterm counts them (its parameter is one more than these).
constexpr unsigned SHIFT = 1;
constexpr unsigned ALT = 2;
constexpr unsigned CTRL = 4;

enum class Named {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  BackTab,
  Enter,
};

struct NamedKey {
  Named key;
  unsigned modifiers = 0;
};

constexpr Named functionKey(int index) {
  return static_cast<Named>(static_cast<int>(Named::F1) + index);
}

Key translate(NamedKey named) {
  const unsigned m = named.modifiers;
  if (named.key >= Named::F1 && named.key <= Named::F10) {
    const auto index =
        static_cast<std::uint8_t>(static_cast<int>(named.key) - static_cast<int>(Named::F1));
    // The BIOS lets Alt win over Ctrl, and Ctrl over Shift.
    if (m & ALT) return Key::scan(static_cast<std::uint8_t>(SCAN_ALT_F1 + index));
    if (m & CTRL) return Key::scan(static_cast<std::uint8_t>(SCAN_CTRL_F1 + index));
    if (m & SHIFT) return Key::scan(static_cast<std::uint8_t>(SCAN_SHIFT_F1 + index));
    return Key::scan(static_cast<std::uint8_t>(SCAN_F1 + index));
  }
  struct Scan {
    std::uint8_t plain, ctrl;
  };
  Scan scan{};
  switch (named.key) {
    case Named::Home:
      scan = {SCAN_HOME, SCAN_CTRL_HOME};
      break;
    case Named::Up:
      scan = {SCAN_UP, SCAN_CTRL_UP};
      break;
    case Named::PgUp:
      scan = {SCAN_PGUP, SCAN_CTRL_PGUP};
      break;
    case Named::Left:
      scan = {SCAN_LEFT, SCAN_CTRL_LEFT};
      break;
    case Named::Right:
      scan = {SCAN_RIGHT, SCAN_CTRL_RIGHT};
      break;
    case Named::End:
      scan = {SCAN_END, SCAN_CTRL_END};
      break;
    case Named::Down:
      scan = {SCAN_DOWN, SCAN_CTRL_DOWN};
      break;
    case Named::PgDn:
      scan = {SCAN_PGDN, SCAN_CTRL_PGDN};
      break;
    case Named::Ins:
      scan = {SCAN_INS, SCAN_INS};
      break;
    case Named::Del:
      scan = {SCAN_DEL, SCAN_DEL};
      break;
    case Named::F11:
      scan = {SCAN_F11, SCAN_F11};
      break;
    case Named::F12:
      scan = {SCAN_F12, SCAN_F12};
      break;
    case Named::BackTab:
      scan = {SCAN_BACKTAB, SCAN_BACKTAB};
      break;
    case Named::Enter:
      return KEY_ENTER;
    default:
      break;
  }
  return Key::scan((m & CTRL) ? scan.ctrl : scan.plain);
}

// The number before `~` (and rxvt's `$`, `^`, `@`).
std::optional<NamedKey> tildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return NamedKey{Named::Home};
    case 2:
      return NamedKey{Named::Ins};
    case 3:
      return NamedKey{Named::Del};
    case 4:
    case 8:
      return NamedKey{Named::End};
    case 5:
      return NamedKey{Named::PgUp};
    case 6:
      return NamedKey{Named::PgDn};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return NamedKey{functionKey(number - 11)};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return NamedKey{functionKey(number - 12)};
    case 23:
      return NamedKey{Named::F11};
    case 24:
      return NamedKey{Named::F12};
    // rxvt's shifted F3-F10.
    case 25:
    case 26:
      return NamedKey{functionKey(number - 23), SHIFT};
    case 28:
    case 29:
      return NamedKey{functionKey(number - 24), SHIFT};
    case 31:
    case 32:
    case 33:
    case 34:
      return NamedKey{functionKey(number - 25), SHIFT};
    default:
      return std::nullopt;
  }
}

// The final letters the CSI and SS3 forms share.
std::optional<Named> letterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return Named::Up;
    case 'B':
      return Named::Down;
    case 'C':
      return Named::Right;
    case 'D':
      return Named::Left;
    case 'H':
      return Named::Home;
    case 'F':
      return Named::End;
    case 'P':
      return Named::F1;
    case 'Q':
      return Named::F2;
    case 'R':
      return Named::F3;
    case 'S':
      return Named::F4;
    default:
      return std::nullopt;
  }
}

// rxvt sends a-d for arrows with a modifier: after CSI for Shift, after SS3 for Ctrl.
std::optional<Named> rxvtArrow(std::uint8_t final) {
  if (final < 'a' || final > 'd') return std::nullopt;
  return letterKey(upperCased(final));
}

// Numeric parameters separated by `;`; an empty one is 0.
struct Parameters {
  static constexpr std::size_t MAX = 4;
  std::array<int, MAX> values{};
  std::size_t count = 0;
  bool valid = true;

  [[nodiscard]] int operator[](std::size_t i) const { return i < count ? values[i] : 0; }
};

Parameters parseParameters(std::span<const std::uint8_t> text) {
  Parameters p;
  p.count = 1;
  for (const std::uint8_t c : text) {
    if (c == ';') {
      if (p.count == Parameters::MAX) {
        p.valid = false;
        break;
      }
      ++p.count;
    } else if (c >= '0' && c <= '9') {
      int& v = p.values[p.count - 1];
      // Large enough for any cell; keeps absurd reports from overflowing.
      v = std::min(v * 10 + (c - '0'), 99999);
    } else {
      p.valid = false;
      break;
    }
  }
  return p;
}

unsigned xtermModifiers(int parameter) {
  return parameter >= 2 ? static_cast<unsigned>(parameter - 1) & (SHIFT | ALT | CTRL) : 0;
}

std::optional<std::uint8_t> altScan(std::uint8_t c) {
  constexpr std::string_view ROWS[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM", "1234567890"};
  constexpr std::uint8_t FIRST[] = {SCAN_ALT_Q, SCAN_ALT_A, SCAN_ALT_Z, SCAN_ALT_1};
  c = upperCased(c);
  for (std::size_t row = 0; row < std::size(ROWS); ++row) {
    const auto at = ROWS[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(FIRST[row] + at);
  }
  return std::nullopt;
}

constexpr bool isParameterByte(std::uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
constexpr bool isIntermediateByte(std::uint8_t c) {
  return c >= 0x20 && c <= 0x2F;
}
constexpr bool isFinalByte(std::uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

constexpr std::string_view PASTE_END = "\x1b[201~";
constexpr int PASTE_START_NUMBER = 200;

// One UTF-8 character at the start of the bytes: how many it used (0 when more are needed, never
// 0 when settle is set) and its code page 437 code, or -1 when it has none.
struct Utf8Char {
  std::size_t used;
  int code;
};

Utf8Char utf8Char(std::span<const std::uint8_t> p, bool settle) {
  const base::Utf8Sequence c = base::utf8Sequence(p);
  switch (c.form) {
    case base::Utf8Sequence::Form::Whole:
      return {c.length, base::unicodeToCp437(c.code)};
    case base::Utf8Sequence::Form::Cut:
      return {settle ? c.length : 0, -1};
    case base::Utf8Sequence::Form::Broken:
      break;
  }
  return {c.length, -1};  // a stray continuation byte or one no encoder produces
}

}  // namespace

InputDecoder::InputDecoder(MouseModel& mouse, bool utf8, unsigned escDelayMs)
    : mouse_(mouse), utf8_(utf8), escDelayMs_(escDelayMs) {}

void InputDecoder::feed(std::span<const std::uint8_t> bytes, std::uint64_t nowMs) {
  settleIfDue(nowMs);
  for (const std::uint8_t byte : bytes) accept(byte, nowMs);
}

void InputDecoder::tick(std::uint64_t nowMs) {
  settleIfDue(nowMs);
}

int InputDecoder::msUntilSettled(std::uint64_t nowMs) const {
  // Inside a paste nothing waits in pending_: every byte goes to the paste.
  const bool pasting = paste_.active;
  if (!pasting && pendingLength_ == 0) return -1;
  const std::uint64_t since = pasting ? paste_.lastByteAt : pendingSince_;
  const unsigned delay = pasting ? PASTE_TIMEOUT_MS : escDelayMs_;
  const std::uint64_t waited = nowMs > since ? nowMs - since : 0;
  return waited >= delay ? 0 : static_cast<int>(delay - waited);
}

Key InputDecoder::popKey() {
  if (count_ == 0) return {};
  const Key key = keys_[head_];
  head_ = (head_ + 1) % KEY_QUEUE_SIZE;
  --count_;
  bytes_ -= pcBytes(key);
  return key;
}

void InputDecoder::pushKey(Key key) {
  if (KEY_QUEUE_SIZE - bytes_ < pcBytes(key)) return;
  const std::size_t at = (head_ + count_) % KEY_QUEUE_SIZE;
  keys_[at] = key;
  arrivals_[at] = pendingSince_;
  ++count_;
  bytes_ += pcBytes(key);
}

Key InputDecoder::dropKeysAfter(std::uint64_t atMs) {
  // The keys that came later are the queue's last ones.
  const std::size_t before = count_;
  while (count_ > 0 && arrivals_[(head_ + count_ - 1) % KEY_QUEUE_SIZE] > atMs) {
    --count_;
    bytes_ -= pcBytes(keys_[(head_ + count_) % KEY_QUEUE_SIZE]);
  }
  return count_ == before ? Key{} : keys_[(head_ + before - 1) % KEY_QUEUE_SIZE];
}

void InputDecoder::accept(std::uint8_t byte, std::uint64_t nowMs) {
  if (paste_.active) {
    paste_.lastByteAt = nowMs;
    pasteByte(byte);
    return;
  }
  if (discarding_) {
    if (isParameterByte(byte) || isIntermediateByte(byte)) return;
    discarding_ = false;
    if (isFinalByte(byte)) return;
  }
  if (pendingLength_ == 0) pendingSince_ = nowMs;
  pending_[pendingLength_++] = byte;
  while (pendingLength_ > 0) {
    const std::size_t used = decodeOne(false);
    if (used == 0) break;
    consume(used);
    // Whatever is left is the byte that just arrived.
    pendingSince_ = nowMs;
    if (paste_.active) {
      paste_.lastByteAt = nowMs;
      // What follows a start marker is pasted, never keys.
      const std::array<std::uint8_t, 64> rest = pending_;
      const std::size_t restLength = pendingLength_;
      pendingLength_ = 0;
      for (std::size_t k = 0; k < restLength; ++k) accept(rest[k], nowMs);
      return;
    }
  }
  if (pendingLength_ == pending_.size()) {
    pendingLength_ = 0;
    discarding_ = true;
  }
}

void InputDecoder::settleIfDue(std::uint64_t nowMs) {
  if (msUntilSettled(nowMs) != 0) return;
  if (paste_.active) {
    // What is held of a marker or a character is dropped with it.
    endPaste();
    return;
  }
  while (pendingLength_ > 0) consume(decodeOne(true));
}

void InputDecoder::consume(std::size_t count) {
  count = std::min(count, pendingLength_);
  std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(count),
            pending_.begin() + static_cast<std::ptrdiff_t>(pendingLength_), pending_.begin());
  pendingLength_ -= count;
}

std::size_t InputDecoder::decodeOne(bool settle) {
  const std::uint8_t b = pending_[0];
  if (b == ESC) return decodeEscape(settle);
  if (b == 0x7F || b == 0x08) {
    pushKey(KEY_BACKSPACE);
  } else if (b == 0) {
    // Ctrl-@: as on the PC, whose 0 would have been the start of an extended key.
    pushExtended(SCAN_CTRL_AT);
  } else if (b >= 0x80 && utf8_) {
    const Utf8Char c = utf8Char({pending_.data(), pendingLength_}, settle);
    if (c.code >= 0) pushCharacter(static_cast<std::uint8_t>(c.code));
    return c.used;
  } else {
    pushCharacter(b);
  }
  return 1;
}

std::size_t InputDecoder::decodeEscape(bool settle) {
  if (pendingLength_ == 1) {
    if (!settle) return 0;
    pushKey(KEY_ESC);
    return 1;
  }
  const std::uint8_t next = pending_[1];
  if (next == '[') return decodeCsi(settle);
  if (next == 'O') return decodeSs3(settle);
  if (next >= 0x20 && next < 0x7F) {
    if (const auto scan = altScan(next)) {
      pushExtended(*scan);
    } else {
      pushKey(KEY_ESC);
      pushCharacter(next);
    }
    return 2;
  }
  // Esc and then a control key (or another Esc): the second byte starts afresh.
  pushKey(KEY_ESC);
  return 1;
}

std::size_t InputDecoder::decodeCsi(bool settle) {
  const std::span<const std::uint8_t> p(pending_.data(), pendingLength_);
  if (p.size() == 2) {
    if (!settle) return 0;
    pushKey(KEY_ESC);
    pushCharacter('[');
    return 2;
  }
  if (p[2] == '[') {
    // The Linux console's F1-F5.
    if (p.size() == 3) return settle ? 3 : 0;
    if (!isFinalByte(p[3])) return 3;
    if (p[3] >= 'A' && p[3] <= 'E') pushKey(translate({functionKey(p[3] - 'A')}));
    return 4;
  }
  if (p[2] == 'M') {
    // X10 mouse: three raw bytes, each offset by 32.
    if (p.size() < 6) return settle ? p.size() : 0;
    mouseReport(p[3] - 32, p[4] - 32, p[5] - 32, false);
    return 6;
  }
  const bool privateMarker = p[2] >= 0x3C && p[2] <= 0x3F;
  std::size_t i = 2;
  while (i < p.size() && isParameterByte(p[i])) ++i;
  const std::size_t parametersEnd = i;
  // rxvt ends Shift forms with `$`, which is otherwise an intermediate byte.
  if (i < p.size() && p[i] == '$' && !privateMarker) {
    csiFinal(p.subspan(2, parametersEnd - 2), '$');
    return i + 1;
  }
  while (i < p.size() && isIntermediateByte(p[i])) ++i;
  if (i == p.size()) return settle ? p.size() : 0;
  if (!isFinalByte(p[i])) return i;  // malformed: drop it and read the stray byte afresh
  if (i == parametersEnd) csiFinal(p.subspan(2, parametersEnd - 2), p[i]);
  return i + 1;
}

void InputDecoder::csiFinal(std::span<const std::uint8_t> parameters, std::uint8_t final) {
  const auto push = [this](NamedKey named) { pushKey(translate(named)); };
  if (!parameters.empty() && parameters[0] == '<') {
    const Parameters m = parseParameters(parameters.subspan(1));
    if ((final == 'M' || final == 'm') && m.valid && m.count == 3) {
      mouseReport(m[0], m[1], m[2], final == 'm');
    }
    return;
  }
  const Parameters p = parseParameters(parameters);
  if (!p.valid) return;
  if (final == '~' && p.count == 1 && p[0] == PASTE_START_NUMBER) {
    paste_.active = true;
    return;
  }
  switch (final) {
    case '~':
    case '$':
    case '^':
    case '@':
      if (auto named = tildeKey(p[0])) {
        if (final == '~') named->modifiers |= xtermModifiers(p[1]);
        if (final == '$' || final == '@') named->modifiers |= SHIFT;
        if (final == '^' || final == '@') named->modifiers |= CTRL;
        push(*named);
      }
      return;
    default:
      break;
  }
  // Letter forms carry 1 first when they have a modifier; anything else there is a report
  // such as the cursor position, not a key.
  if (p.count > 2 || p[0] > 1) return;
  if (final == 'Z') {
    push({Named::BackTab});
  } else if (const auto letter = letterKey(final)) {
    push({*letter, xtermModifiers(p[1])});
  } else if (const auto arrow = rxvtArrow(final)) {
    push({*arrow, SHIFT});
  }
}

std::size_t InputDecoder::decodeSs3(bool settle) {
  const std::span<const std::uint8_t> p(pending_.data(), pendingLength_);
  std::size_t i = 2;
  while (i < p.size() && isParameterByte(p[i])) ++i;
  if (i == p.size()) {
    if (!settle) return 0;
    if (i == 2) pushExtended(*altScan('O'));
    return i;
  }
  const std::uint8_t final = p[i];
  if (!isFinalByte(final)) {
    if (i > 2) return i;
    // Alt-O and then a control key.
    pushExtended(*altScan('O'));
    return 2;
  }
  // Old xterms put the modifier straight after SS3.
  const Parameters parameters = parseParameters(p.subspan(2, i - 2));
  const unsigned modifiers =
      parameters.valid ? xtermModifiers(parameters[parameters.count - 1]) : 0;
  const auto push = [this](NamedKey named) { pushKey(translate(named)); };
  if (final == 'M') {
    push({Named::Enter});
  } else if (const auto letter = letterKey(final)) {
    push({*letter, modifiers});
  } else if (const auto arrow = rxvtArrow(final)) {
    push({*arrow, CTRL});
  } else if (final >= 'j' && final <= 'y') {
    // The keypad in application mode.
    constexpr std::string_view KEYPAD = "*+,-./0123456789";
    pushCharacter(static_cast<std::uint8_t>(KEYPAD[final - 'j']));
  } else if (final == 'X') {
    pushCharacter('=');
  }
  return i + 1;
}

void InputDecoder::mouseReport(int buttons, int column, int row, bool released) {
  if (buttons < 0 || column < 1 || row < 1) return;
  if (buttons & 64) {
    const int wheel = buttons & 3;
    if (!released && wheel < 2) {
      mouse_.wheel(wheel == 0 ? -1 : 1, column, row);
    } else {
      mouse_.motion(column, row);
    }
    return;
  }
  if (buttons & (32 | 128)) {
    mouse_.motion(column, row);
    return;
  }
  const auto button = static_cast<MouseModel::Button>(buttons & 3);
  // X10 reports a release as button 3, without saying which.
  if (released || button == MouseModel::Button::None) {
    mouse_.release(button, column, row);
  } else {
    mouse_.press(button, column, row);
  }
}

void InputDecoder::pasteByte(std::uint8_t byte) {
  Paste& p = paste_;
  if (byte == static_cast<std::uint8_t>(PASTE_END[p.endMatched])) {
    if (++p.endMatched == PASTE_END.size()) endPaste();
    return;
  }
  // Not the end marker after all: what looked like its start was pasted text. Only its first
  // byte is an Esc, so the byte that broke the match can only start a new one.
  const std::size_t held = std::exchange(p.endMatched, 0);
  for (std::size_t k = 0; k < held; ++k) pasteText(static_cast<std::uint8_t>(PASTE_END[k]));
  if (byte == static_cast<std::uint8_t>(PASTE_END[0])) {
    p.endMatched = 1;
    return;
  }
  pasteText(byte);
}

void InputDecoder::pasteText(std::uint8_t byte) {
  Paste& p = paste_;
  if (!utf8_ || (byte < 0x80 && p.partialLength == 0)) {
    pasteCharacter(byte);
    return;
  }
  p.partial[p.partialLength++] = byte;
  while (p.partialLength > 0) {
    std::size_t used = 1;
    if (p.partial[0] < 0x80) {
      // The byte that cut a character short starts afresh.
      pasteCharacter(p.partial[0]);
    } else {
      const Utf8Char c = utf8Char({p.partial.data(), p.partialLength}, false);
      if (c.used == 0) return;
      used = c.used;
      if (c.code >= 0) storePasted(static_cast<std::uint8_t>(c.code));
      p.afterCr = false;
    }
    std::copy(p.partial.begin() + static_cast<std::ptrdiff_t>(used),
              p.partial.begin() + static_cast<std::ptrdiff_t>(p.partialLength), p.partial.begin());
    p.partialLength -= used;
  }
}

void InputDecoder::pasteCharacter(std::uint8_t byte) {
  const bool afterCr = std::exchange(paste_.afterCr, byte == '\r');
  if (byte == '\n' && afterCr) return;
  if (byte == '\r' || byte == '\n' || byte == '\t') {
    storePasted(' ');
  } else if (byte >= 0x20 && byte != 0x7F) {
    storePasted(byte);
  }
}

void InputDecoder::storePasted(std::uint8_t code) {
  if (paste_.length < PASTE_SIZE) paste_.text[paste_.length++] = code;
}

void InputDecoder::endPaste() {
  Paste& p = paste_;
  p.active = false;
  p.endMatched = 0;
  p.partialLength = 0;
  p.afterCr = false;
}

}  // namespace quire::terminal
