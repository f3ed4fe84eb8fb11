/*
 * Runs a throwaway cupsd and points libcups and the lp tools of this process at it. start() makes
 * a temporary folder; launch() fills it, spawns the server, switches the environment over, waits
 * for the socket to answer and then creates the queue with lpadmin. A server that does not start
 * or answer is reported as text in why, partly taken from the logs in the folder. The destructor
 * goes the other way: the server ends first, then the environment comes back, then the folder
 * goes.
 */
#include "cups/private_cupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quire::testing::cups {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A failed open leaves the stream in a failed state too, so the one check at the end covers both
// opening and writing.
void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that does not exist reads as an empty string, so printed() gives "" when no job has
// reached the backend.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts a program found on PATH with its output appended to a log; its PID, or -1.
pid_t spawn(const std::vector<std::string>& arguments, const fs::path& log, char* const* env) {
  // The pointers borrow from arguments, which outlives the spawn; the list has to end in a null.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Appending keeps the output of earlier tools, since every tool() call shares one log.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The actions run in the order they were added, so stdout is already the log when stderr is made
  // a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  // The result is an error number, not -1 with errno.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  return failed != 0 ? -1 : pid;
}

// True as soon as something listens on the socket. No request is sent, so this says nothing about
// how the server would reply.
bool answers(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte is left alone, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// The old value is copied before the change, because setenv may invalidate what getenv returned.
// The name is kept as a bare pointer and must outlive the object; the callers pass literals.
ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// A variable that was unset before is removed again, not left empty.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

// Needed after each change of CUPS_SERVER, both when it is set and when it is put back.
void reloadClientSettings() {
  cupsSetServer(nullptr);
}

std::unique_ptr<PrivateCupsd> PrivateCupsd::start(const fs::path& backend, std::string& why) {
  if (geteuid() != 0) {
    why = "cupsd runs its backends as another user, which needs root";
    return nullptr;
  }
  // mkdtemp fills in the X's in place, so afterwards pattern is the name of the new folder.
  std::string pattern = (fs::temp_directory_path() / "quire-cups-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    why = "cannot make a temporary folder";
    return nullptr;
  }
  auto server = std::make_unique<PrivateCupsd>(Key{}, pattern);
  // On failure the destructor runs here and cleans up whatever launch() had got to; why keeps the
  // reason.
  if (!server->launch(backend, why)) return nullptr;
  return server;
}

bool PrivateCupsd::launch(const fs::path& backend, std::string& why) {
  const fs::path& c = root_;
  // Parents are created along the way: "lib/backend" also makes lib, where the links below go.
  for (const char* dir : {"etc/ppd", "etc/ssl", "spool/tmp", "cache", "state", "log", "run", "out",
                          "lib/backend", "lib/filter", "home", "client"}) {
    fs::create_directories(c / dir);
  }
  // ServerBin points at the folder's own lib, so the system's helper programs have to be linked
  // in. The backend folder holds only tofile.
  fs::create_directory_symlink("/usr/lib/cups/daemon", c / "lib/daemon");
  fs::create_directory_symlink("/usr/lib/cups/notifier", c / "lib/notifier");
  // Mode 0700: cupsd runs such a backend as root, so that it may write where the test says.
  fs::copy_file(backend, c / "lib/backend/tofile");
  fs::permissions(c / "lib/backend/tofile", fs::perms::owner_all, fs::perm_options::replace);
  const std::string r = c.string();
  writeFile(c / "etc/cups-files.conf",
            "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nServerKeychain " +
                r + "/etc/ssl\nServerBin " + r + "/lib\nDataDir /usr/share/cups\nErrorLog " + r +
                "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                "/log/page_log\nPrintcap " + r +
                "/run/printcap\nFileDevice Yes\nSystemGroup root\nUser lp\nGroup lp\n");
  // One unix socket and no network, and a policy without authentication, so lpadmin and the other
  // tools work without a password.
  writeFile(c / "etc/cupsd.conf", "Listen " + socket() +
                                      "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n"
                                      "DefaultAuthType None\n"
                                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                      "  </Limit>\n</Policy>\n");

  // The server gets this one variable and nothing of the test's environment.
  std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  std::array<char*, 2> serverEnv = {path.data(), nullptr};
  // With -f cupsd stays in the foreground, so pid_ remains the server itself and can be waited
  // for.
  const std::vector<std::string> command = {
      "cupsd", "-f", "-c", r + "/etc/cupsd.conf", "-s", r + "/etc/cups-files.conf"};
  pid_ = spawn(command, c / "log/cupsd.out", serverEnv.data());
  if (pid_ < 0) {
    why = "cannot run cupsd";
    return false;
  }
  env_.push_back(std::make_unique<ScopedEnv>("CUPS_SERVER", socket()));
  env_.push_back(std::make_unique<ScopedEnv>("HOME", r + "/home"));
  env_.push_back(std::make_unique<ScopedEnv>("CUPS_SERVERROOT", r + "/client"));
  // Either of these variables would override the default destination set with lpadmin -d below.
  env_.push_back(std::make_unique<ScopedEnv>("LPDEST", std::nullopt));
  env_.push_back(std::make_unique<ScopedEnv>("PRINTER", std::nullopt));
  reloadClientSettings();

  const Clock::time_point giveUp = Clock::now() + 5s;
  while (!answers(socket())) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped and its PID may be reused, so stop() must not signal it.
      pid_ = -1;
      why = "cupsd ended at once: " + readFile(c / "log/cupsd.out") + readFile(c / "log/error_log");
      return false;
    }
    if (Clock::now() > giveUp) {
      why = "cupsd does not answer on " + socket();
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  // After -p, -E enables the queue and makes it accept jobs. The scheme of the device URI names
  // the backend, so "tofile:" runs lib/backend/tofile.
  if (!tool({"lpadmin", "-p", QUEUE, "-E", "-v", "tofile:" + output().string()}) ||
      !tool({"lpadmin", "-d", QUEUE})) {
    why = "cannot make the queue: " + readFile(c / "log/tools.log");
    return false;
  }
  return true;
}

PrivateCupsd::~PrivateCupsd() {
  stop();
  // Must come before the reload, or libcups would pick up the private socket again.
  env_.clear();
  reloadClientSettings();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// Does nothing if the server never started or has already been reaped. One that ignores SIGTERM
// for 5 s is killed, and the last wait then blocks until it is gone.
void PrivateCupsd::stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  const Clock::time_point giveUp = Clock::now() + 5s;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > giveUp) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  pid_ = -1;
}

std::string PrivateCupsd::printed() const {
  return readFile(output());
}

bool PrivateCupsd::tool(const std::vector<std::string>& arguments) const {
  // Passes on the current environment, where launch() has set CUPS_SERVER to the private socket.
  const pid_t pid = spawn(arguments, root_ / "log/tools.log", environ);
  if (pid < 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A tool ended by a signal counts as failed too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PrivateCupsd::idle() const {
  const Clock::time_point giveUp = Clock::now() + 5s;
  for (;;) {
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users. An error gives -1, which is not taken for an empty
    // queue but tried again until the time is up.
    const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, QUEUE, 0, CUPS_WHICHJOBS_ACTIVE);
    if (active > 0) cupsFreeJobs(active, jobs);
    if (active == 0) return true;
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(10ms);
  }
}

int PrivateCupsd::jobsEver() const {
  cups_job_t* jobs = nullptr;
  // A null name means every queue, so the count also works after the test's queue is deleted. An
  // error comes back as -1 and matches no expected count.
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  if (count > 0) cupsFreeJobs(count, jobs);
  return count;
}

}  // namespace quire::testing::cups
