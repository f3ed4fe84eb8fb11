#pragma once
// An advisory lock (flock) that processes take in turn around a read-modify-write of a file they
// share. It is taken on a lock file of its own, never on the shared file: that one is replaced by
// a rename, and a lock on the old file would not keep out a writer that opened the new one.
#include <chrono>
#include <string>

#include "base/unique_fd.h"

namespace quire::base {

class FileLock {
 public:
  // Takes the lock on the file at path, made (0600) when missing and never opened through a
  // symbolic link. While another process holds it, it is tried again after a pause that grows from
  // 1 to 10 ms (a wait costs no processor time), and given up once wait has passed with no change
  // to the file at guarded: holders that each replace it in turn (on a disk slow to sync, or many
  // at once) are waited for, one that is stuck is not.
  FileLock(const std::string& path, std::chrono::milliseconds wait, const std::string& guarded);

  // Held until the object goes.
  [[nodiscard]] bool held() const { return fd_.valid(); }
  // Why it is not held.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  UniqueFd fd_;
  std::string error_;
};

}  // namespace quire::base
