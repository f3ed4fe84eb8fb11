#pragma once
// Replaces a file whole or not at all: the book written back, a chapter written by the authors'
// tool, the user's places file. The program's one place that writes over a file.
//
// A HeldFile is where the file lies, taken once: its folder is held open from then on and every
// later step goes through that descriptor, so a folder renamed or a path component swapped later
// redirects nothing. An output named by a path is that name itself: a symbolic link there (to a
// file, or dangling) is never written through nor its target made, and a replacer refuses it. A
// file already open (the book, opened through any links) is the file held, its links kept. What
// lay there at that moment (a file, or nothing) is all a replacer ever replaces: at the commit the
// name must still name that very file (device and inode), or still nothing; otherwise nothing is
// written.
//
// A FileReplacer writes the new contents to a temporary file in that folder: an unnamed one
// (O_TMPFILE) where the file system has them, named only for the moment of the rename; otherwise
// ".NAME.XXXXXXXX.quire-tmp", locked while in use. An unlocked one of those is what a writer that
// was killed left, and the next HeldFile of that NAME removes it. The temporary is synced, takes
// the old file's place by one rename, and the folder is synced after. Until then, and after any
// failed step, the old file is as it was; dropped without a commit, the temporary goes too.
//
// The new file keeps the old one's owner and group, permission bits and every extended attribute
// this process can read (the access ACL, user.*, and for root trusted.* and security.* too), all
// given after the last write, which would drop file capabilities; a new file gets 0666 less the
// umask (or the folder's default ACL). Where these cannot all be kept, where the file has other
// names (hard links), or where the folder refuses the rename, the old file is instead written in
// place: the new contents first complete in the temporary (or, where the folder takes no file, an
// unnamed one in the temporary directory), its blocks reserved in the old file so a full disk
// fails before anything is overwritten, then copied over it, cut to length and synced. A crash in
// that copy can leave a mix; nothing else can. Where even that cannot be (the old file may not be
// written), the rename keeps what it could and attributesLost() names the attributes it could not.
//
// From begin() until the replacer is gone, SIGINT, SIGTERM, SIGHUP and SIGQUIT are held back: one
// that comes makes the next write or the commit fail, the temporary is removed, and the signal is
// then delivered as it would have been.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/signal_hold.h"
#include "base/unique_fd.h"

namespace quire::base {

class HeldFile {
 public:
  // What lay at the name when it was taken.
  struct Existing {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    bool link = false;  // a symbolic link, for an output named by a path
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  // What the name names now, against what it named then.
  enum class Now { Same, Gone, Replaced };

  // The name target as it is now, never past a symbolic link: for an output about to be written.
  explicit HeldFile(std::string_view target);
  // The file open as opened, reached by the name target through any links: only that file is ever
  // replaced.
  HeldFile(std::string_view target, int opened);

  // The file held: for an opened one past symbolic links, the one they name.
  [[nodiscard]] const std::string& target() const { return target_; }
  [[nodiscard]] const Existing& existing() const { return existing_; }
  [[nodiscard]] Now now() const;
  // Whether the file may be written over: it is still the one held and a regular file, its mode
  // and its folder's each grant their owner a write bit, and this process may write it. The same
  // for every user, root included: a read-only file is left as it is.
  [[nodiscard]] bool rewritable() const;
  // Reads the file held, whole, never through a symbolic link. 0 when read; EFBIG when it is over
  // limit bytes; EAGAIN when the name names another file than the one held; otherwise an errno
  // value (ENOENT when there is none). text is empty unless read.
  [[nodiscard]] int read(std::string& text, std::size_t limit) const;

  [[nodiscard]] int folder() const { return folder_.get(); }
  [[nodiscard]] bool folderOpen() const { return folder_.valid(); }
  // Why the folder could not be opened.
  [[nodiscard]] int folderError() const { return folderError_; }
  [[nodiscard]] const std::string& folderName() const { return folderName_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const struct stat& status() const { return status_; }

 private:
  void hold(std::string_view target, bool followLinks);
  void note(const struct stat& st);
  void removeLeftovers() const;

  std::string given_;
  std::string target_;
  std::string folderName_;
  std::string name_;  // within the folder
  UniqueFd folder_;
  int folderError_ = 0;
  struct stat status_ {};
  Existing existing_;
};

class FileReplacer {
 public:
  // Named: the temporary is a named file even where unnamed ones can be had (for tests of that
  // path).
  enum class Temporary { Unnamed, Named };

  explicit FileReplacer(const HeldFile& file, Temporary kind = Temporary::Unnamed);
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  // Creates the temporary file; called once, before any write.
  [[nodiscard]] bool begin();
  [[nodiscard]] bool write(std::span<const std::uint8_t> data);
  [[nodiscard]] bool write(std::string_view text);
  [[nodiscard]] bool commit();

  [[nodiscard]] const std::string& error() const { return error_; }
  // The commit found the name naming another file than the one held, and wrote nothing.
  [[nodiscard]] bool changed() const { return changed_; }
  // After the commit: the old file was written in place rather than replaced by a rename.
  [[nodiscard]] bool inPlace() const { return inPlace_; }
  // After a commit by rename: the old file's extended attributes that the new one lacks, because
  // they could not be read or given to it (and the old file could not be written in place).
  [[nodiscard]] const std::vector<std::string>& attributesLost() const { return lost_; }

 private:
  bool fail(std::string what, int err);
  bool createTemporary();
  bool createInFolder();
  bool createSpool();
  // Gives the temporary the old file's owner, mode and attributes; false when not all can be.
  bool copyMetadata();
  bool openForInPlace();
  bool renameOver();
  bool writeInPlace();
  void removeTemporary();

  const HeldFile& file_;
  Temporary kind_;
  std::optional<SignalHold> hold_;
  UniqueFd out_;
  UniqueFd inPlaceFd_;    // the old file, open for writing, when it is written in place
  std::string named_;     // the temporary's name in the folder while it has one
  bool unnamed_ = false;  // out_ is an O_TMPFILE of the folder
  bool spooled_ = false;  // out_ lies outside the folder: only an in-place write can use it
  bool inPlace_ = false;
  bool changed_ = false;
  std::vector<std::string> lost_;
  std::string error_;
};

// "its attribute A" or "its attributes A, B": what a file written lacks, for a line that says so.
[[nodiscard]] std::string attributeList(const std::vector<std::string>& names);

}  // namespace quire::base
