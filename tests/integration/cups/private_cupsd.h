#pragma once
// A print server of the test's own: cupsd on a unix socket in a temporary folder, with one queue
// whose backend appends each job's bytes to a file. While it lives, libcups and the lp tools of
// this process talk to it and to nothing else.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quire::testing::cups {

// Sets an environment variable (or removes it, for nullopt) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Makes libcups read CUPS_SERVER again; it keeps the server it found first.
void reloadClientSettings();

class PrivateCupsd {
 public:
  static constexpr const char* QUEUE = "bookq";

  // A running server with the queue as its default destination, or null with the reason.
  static std::unique_ptr<PrivateCupsd> start(const std::filesystem::path& backend,
                                             std::string& why);
  struct Key {  // only start() makes one
   private:
    Key() = default;
    friend class PrivateCupsd;
  };
  PrivateCupsd(Key /*only start*/, std::filesystem::path root) : root_(std::move(root)) {}
  // Stops the server by its PID and waits for it.
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  [[nodiscard]] std::string socket() const { return (root_ / "run/cups.sock").string(); }
  [[nodiscard]] std::filesystem::path output() const { return root_ / "out/bookq.out"; }
  [[nodiscard]] std::string printed() const;

  // Runs an lp tool (lpadmin, cupsdisable, ...) against this server; true when it exits with 0.
  bool tool(const std::vector<std::string>& arguments) const;
  // Waits until the queue has no job left to do; false after a few seconds.
  bool idle() const;
  // Jobs the server ever had on any queue, done or not.
  [[nodiscard]] int jobsEver() const;

 private:
  bool launch(const std::filesystem::path& backend, std::string& why);
  void stop();

  std::filesystem::path root_;
  pid_t pid_ = -1;
  // The client's view of the world while the server runs: this server, no user or system
  // options from outside the folder.
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace quire::testing::cups
