#pragma once
// Replaces a file whole or not at all: the book written back, a chapter written by the authors'
// tool. The program's one place that writes over a file.
//
// What any implementation of it keeps to:
// - The new contents go to a temporary file in the target's own folder (so the rename never
//   crosses file systems), which takes the target's place by one rename, and only in commit()
//   once it is complete and synced. Until then, and after any failed step, the target is as it
//   was; dropped without a commit, the replacer removes its temporary file.
// - Through a symbolic link, the file the link names is replaced and the link kept; a dangling
//   link is replaced itself.
// - An existing target's permission bits go to the new file, and its owner and group as far as
//   the process may give them; a new file gets 0666 less the umask.
// - Nothing is created before begin(); the constructor only looks.
// - A failed step says in error() what failed and why, naming the file.
#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace quire::platform {

class FileReplacer {
 public:
  // What lies at the target now.
  struct Existing {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };

  explicit FileReplacer(std::string_view target);
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // The file that is replaced: past a symbolic link, the one it names.
  [[nodiscard]] const std::string& target() const { return target_; }
  [[nodiscard]] const Existing& existing() const { return existing_; }
  // Whether the target can be opened for writing as it is; opening may block on a FIFO.
  [[nodiscard]] bool writable() const;

  // Creates the temporary file; called once, before any write.
  [[nodiscard]] bool begin();
  [[nodiscard]] bool write(std::span<const std::uint8_t> data);
  [[nodiscard]] bool write(std::string_view text);
  [[nodiscard]] bool commit();

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  [[nodiscard]] std::string folder() const;
  bool fail(std::string what, int err);

  std::string target_;
  struct stat status_ {};
  Existing existing_;
  std::string temporary_;  // empty until created, and again once renamed
  UniqueFd out_;
  std::string error_;
};

}  // namespace quire::platform
