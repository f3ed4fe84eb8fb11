#pragma once
// The folders that belong to this user (the XDG base folders), and making them.
#include <string>
#include <string_view>

namespace quire::base {

// An XDG base folder: the variable's value when it is an absolute path (a relative one is to be
// ignored), else home joined with fallback (".local/share", ".local/state"); "" when home is not
// an absolute path either.
[[nodiscard]] std::string baseFolder(std::string_view value, std::string_view home,
                                     std::string_view fallback);

// Makes the folder and any missing above it, each new one 0700 as the base folders want. 0 when
// it is there as a folder now; otherwise an errno value.
[[nodiscard]] int createFolders(const std::string& path);

// Copies the folder source, with all it holds, to target, which must not exist yet: into a new
// folder beside target (".NAME.XXXXXX"), renamed to target once complete, so that no half copy
// ever stands under target's name. From the new folder's making to its rename the parent folder is
// held locked shared (flock), waiting first while a removal below holds it. Files keep their
// permission bits, with the owner's write bit added. "" when done (or when another run made target
// meanwhile); otherwise what failed.
[[nodiscard]] std::string copyFolder(const std::string& source, const std::string& target);

// Removes the half copies to target that runs killed while copying left beside it: only folders
// (never a link) named exactly as copyFolder names its own, and only while no copy to that parent
// is being made (its lock taken alone, without waiting); otherwise nothing, until a later call.
void removeHalfCopies(const std::string& target);

// A folder of this process's own (0700, from mkdtemp) in parent, removed with all it holds when
// this ends; symbolic links in it are removed, not followed.
class PrivateFolder {
 public:
  // path() is "" when it cannot be made, and error() then says why (an errno value).
  PrivateFolder(std::string_view parent, std::string_view prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

}  // namespace quire::base
