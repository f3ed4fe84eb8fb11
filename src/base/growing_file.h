#pragma once
// A file that is still being written while it is read: standard input kept in its spool. A reader
// that reaches the end of what it holds asks it for more, as far as the reader wants to read;
// nothing else makes it grow, so that a source that never ends costs only what is asked. What has
// not come yet is not waited for there: the reader's text ends for now, and whoever waits for keys
// waits on source() too, and reads on when it has more.
#include <cstdint>

namespace quire::base {

class GrowingFile {
 public:
  enum class Growth : std::uint8_t {
    Grew,     // more is held now
    Waiting,  // nothing came within the wait (or a signal cut it): ask again after a break check
    Held,     // the last line has gone on too long to be read on for a reader: End can
    Ended,    // the source has ended (or failed): the file is whole, for good
  };

  virtual ~GrowingFile() = default;

  // Whether the descriptor is open on this very file.
  [[nodiscard]] virtual bool isThisFile(int fd) const = 0;
  // For a reader at the end of what is held: waits up to waitMs for the source, then adds what
  // it has, so that at most `upTo` bytes are held. Held once the last line has run on for
  // LONG_LINE bytes without an end.
  virtual Growth bringTo(std::uint64_t upTo, int waitMs) = 0;
  // For the reader who asked for the end: the same, by the largest step, whatever the lines.
  virtual Growth readOn(int waitMs) = 0;
  [[nodiscard]] virtual bool ended() const = 0;
  // The descriptor to wait on, together with the keyboard, for what the source brings next; -1
  // once it has ended. Readers never wait themselves.
  [[nodiscard]] virtual int source() const = 0;
  // The last line has run on for LONG_LINE bytes: bringTo adds nothing more, readOn still does.
  [[nodiscard]] virtual bool held() const = 0;

  // A reader's line is read on to this length at most while it is still coming.
  static constexpr std::uint64_t LONG_LINE = std::uint64_t{1} << 20;
};

}  // namespace quire::base
