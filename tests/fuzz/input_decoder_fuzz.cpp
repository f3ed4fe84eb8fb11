// The terminal input decoder, fed bytes at times the input chooses. A terminal's reads split its
// bytes anywhere, so a second decoder gets every chunk a byte at a time and must agree on every
// key, mouse report and pasted character.
//
// Input: a flags byte (bit 0: UTF-8; bit 1: keys taken only now and then, so that the queue fills;
// bits 2-7: the Esc delay, 0 for the default), then records of a control byte (bits 0-4: how many
// bytes follow; bits 5-7: how far the clock moves first) and those bytes. A record of no bytes is a
// tick.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "terminal/input_decoder.h"
#include "terminal/key_codes.h"
#include "terminal/mouse_model.h"

namespace {

using quire::fuzz::check;
using quire::terminal::InputDecoder;
using quire::terminal::Key;
using quire::terminal::MouseModel;

// The clock's moves, around the Esc delay and the paste timeout; the last one moves exactly to
// where what is held back settles.
constexpr std::array<std::uint64_t, 7> STEPS = {0, 1, 7, 24, 25, 26, 500};
constexpr std::size_t SETTLE_STEP = STEPS.size();

struct Side {
  explicit Side(bool utf8, unsigned escDelay) : decoder(mouse, utf8, escDelay) {}
  MouseModel mouse;
  InputDecoder decoder;
};

std::vector<Key> takeKeys(InputDecoder& decoder) {
  std::vector<Key> keys;
  std::size_t bytes = 0;  // as the PC counts them: an extended key takes two
  while (decoder.hasKey()) {
    keys.push_back(decoder.popKey());
    bytes += keys.back().extended ? 2 : 1;
    check(bytes <= InputDecoder::KEY_QUEUE_SIZE, "more keys than the queue holds");
  }
  check(decoder.popKey() == Key{}, "an empty queue gives a character 0");
  return keys;
}

// No key is a character 0: on the PC that would start an extended key, which Ctrl-@ is instead.
void checkNoCharacterZero(const std::vector<Key>& keys) {
  for (const Key key : keys) check(key.extended || key.code != 0, "a character 0");
}

void checkPaste(const InputDecoder& a, const InputDecoder& b, bool utf8) {
  const auto text = a.pastedText();
  check(text.size() <= InputDecoder::PASTE_SIZE, "pasted text beyond PASTE_SIZE");
  check(std::ranges::equal(text, b.pastedText()), "pasted text depends on how reads split");
  check(a.pasting() == b.pasting(), "pasting depends on how reads split");
  // Without UTF-8 every pasted byte is a character as typed; control bytes never get in.
  if (!utf8) {
    for (const std::uint8_t c : text) check(c >= 0x20 && c != 0x7F, "a control byte pasted");
  }
}

void checkSettleTime(int ms, const InputDecoder& decoder, unsigned escDelay) {
  const unsigned limit = decoder.pasting() ? InputDecoder::PASTE_TIMEOUT_MS : escDelay;
  check(ms >= -1 && ms <= static_cast<int>(limit), "msUntilSettled out of range");
  if (decoder.pasting()) check(ms >= 0, "a paste under way settles some time");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const bool takeRarely = (data[0] & 2) != 0;
  // A delay of 0 settles a lone Esc even within one read, which a split read cannot match.
  const unsigned escDelay = (data[0] >> 2) == 0 ? InputDecoder::DEFAULT_ESC_DELAY_MS
                                                : static_cast<unsigned>(data[0] >> 2);
  Side whole(utf8, escDelay);
  Side split(utf8, escDelay);

  std::uint64_t now = 1000;
  int lastWait = -1;
  std::uint64_t lastTime = now;
  std::size_t records = 0;
  for (std::size_t at = 1; at < size;) {
    const std::uint8_t control = data[at++];
    const std::size_t length = std::min<std::size_t>(control & 31U, size - at);
    const std::size_t step = control >> 5;
    if (step == SETTLE_STEP) {
      now += static_cast<std::uint64_t>(std::max(0, whole.decoder.msUntilSettled(now)));
    } else {
      now += STEPS[step];
    }

    // Waiting counts down, whatever the time asked at.
    const int wait = whole.decoder.msUntilSettled(now);
    check(wait == split.decoder.msUntilSettled(now), "the wait depends on how reads split");
    checkSettleTime(wait, whole.decoder, escDelay);
    if (lastWait < 0) {
      check(wait == -1, "a wait appeared without input");
    } else {
      const std::int64_t left =
          std::max<std::int64_t>(0, lastWait - static_cast<std::int64_t>(now - lastTime));
      check(wait == left, "the wait does not count down with the clock");
    }

    const std::span<const std::uint8_t> bytes(data + at, length);
    at += length;
    if (bytes.empty()) {
      whole.decoder.tick(now);
      split.decoder.tick(now);
      // Once due, what was held back is settled; nothing waits any more.
      if (wait == 0) check(whole.decoder.msUntilSettled(now) == -1, "a tick left a due wait");
    } else {
      whole.decoder.feed(bytes, now);
      for (const std::uint8_t b : bytes) split.decoder.feed({&b, 1}, now);
    }
    lastWait = whole.decoder.msUntilSettled(now);
    lastTime = now;
    check(lastWait == split.decoder.msUntilSettled(now), "the wait depends on how reads split");
    checkSettleTime(lastWait, whole.decoder, escDelay);

    ++records;
    if (!takeRarely || records % 16 == 0 || at >= size) {
      const std::vector<Key> keys = takeKeys(whole.decoder);
      check(keys == takeKeys(split.decoder), "keys depend on how reads split");
      checkNoCharacterZero(keys);
      checkPaste(whole.decoder, split.decoder, utf8);
      whole.decoder.clearPaste();
      split.decoder.clearPaste();
      const auto a = whole.mouse.read();
      const auto b = split.mouse.read();
      check(a.x == b.x && a.y == b.y && a.left == b.left && a.right == b.right,
            "the mouse depends on how reads split");
      check(a.x <= MouseModel::MAX_X && a.y <= MouseModel::MAX_Y, "the mouse left its range");
    }
  }
  return 0;
}
