/*
 * Starts a compressed chapter's decompressor with a spool fed from its output, and turns failures
 * into text for standard error or the unreadable box. The wait for the first page alternates
 * between filling the spool, testing whether enough has come, and reading keys, so a slow stream
 * can still be left.
 */
#include "viewer/compressed_input.h"

#include <cstring>

#include "terminal/key_codes.h"
#include "viewer/line_window.h"

namespace quire::viewer {

namespace {
// The first page is shown at most this long after its first byte.
constexpr std::uint64_t FIRST_PAGE_MS = 100;
// The box's reason line holds this much of libarchive's words.
constexpr std::size_t BOX_WORDS = 48;
}  // namespace

bool waitForFirstPage(toolkit::Console& console, base::PipeSpool& spool, bool untilMagicKnown) {
  std::uint64_t firstByteAt = 0;
  for (;;) {
    const base::GrowingFile::Growth growth = spool.bringTo(base::PipeSpool::CHUNK_BYTES, 0);
    if (growth == base::GrowingFile::Growth::Ended || growth == base::GrowingFile::Growth::Held) {
      return true;
    }
    const std::uint64_t now = console.nowMs();
    // 0 stands for no byte yet; the time limit counts from the first byte, not from the call.
    if (firstByteAt == 0 && spool.size() > 0) firstByteAt = now;
    int wait = -1;
    if (firstByteAt != 0 && !(untilMagicKnown && spool.size() < base::MAGIC_BYTES &&
                              base::startsAMagic(spool.held(base::MAGIC_BYTES)))) {
      if (spool.lines() >= PAGE_ROWS || now - firstByteAt >= FIRST_PAGE_MS) return true;
      // The test above has returned at 100 ms or more, so this stays above 0: 30 ms after the
      // first byte leaves 70.
      wait = static_cast<int>(FIRST_PAGE_MS - (now - firstByteAt));
    }
    // After growth the loop goes straight round for more, without sleeping.
    if (growth != base::GrowingFile::Growth::Grew) console.waitForInputOr(spool.source(), wait);
    while (console.keyPressed()) {
      const terminal::Key key = terminal::upperCased(console.readKey());
      if (key == terminal::KEY_ESC || key == terminal::Key::character('Q')) return false;
    }
  }
}

std::string damagedLine(base::Compression compression, std::string_view failure) {
  return "damaged " + std::string(base::compressionName(compression)) +
         " data: " + std::string(failure);
}

std::string damagedReason(base::Compression compression, std::string_view failure) {
  return "Its " + std::string(base::compressionName(compression)) + " data is damaged (" +
         std::string(failure.substr(0, BOX_WORDS)) + ").";
}

std::string notStartedReason(std::string_view why) {
  if (why == base::NO_DECOMPRESSION_LIBRARY || why == base::NO_XZ_LIBRARY) {
    return "The decompression library cannot be loaded.";
  }
  // Cut to 48 bytes before the full stop is added; an empty reason gives just ".".
  std::string reason(why.substr(0, BOX_WORDS));
  if (!reason.empty()) {
    reason[0] = static_cast<char>(terminal::upperCased(static_cast<std::uint8_t>(reason[0])));
  }
  return reason + ".";
}

std::string CompressedInput::start(base::UniqueFd input, base::Compression compression) {
  compression_ = compression;
  std::string why = decompressor_.start(std::move(input), {}, compression);
  if (!why.empty()) return why;
  // The decompressor must have started by now, as its output is the spool's source.
  if (const int error = spool_.create(base::temporaryDirectory(), decompressor_.output());
      error != 0) {
    return "cannot keep it in " + base::temporaryDirectory() + ": " + std::strerror(error);
  }
  return {};
}

}  // namespace quire::viewer
