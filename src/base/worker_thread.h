#pragma once
// Threads for work beside the main one. They are born with the asynchronous signals blocked: a
// break or a resize must reach the main thread, whose waiting read it cuts short.
#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace quire::base {

// While alive, threads started by this thread are born with every signal blocked but the faults,
// which stay with the thread that makes them.
class WorkersBornBlocked {
 public:
  WorkersBornBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
      sigdelset(&all, sig);
    }
    pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~WorkersBornBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  WorkersBornBlocked(const WorkersBornBlocked&) = delete;
  WorkersBornBlocked& operator=(const WorkersBornBlocked&) = delete;

 private:
  sigset_t saved_{};
};

// Throws std::system_error as std::jthread does when no thread can be had.
template <typename Work>
std::jthread startWorker(Work&& work) {
  const WorkersBornBlocked blocked;
  return std::jthread(std::forward<Work>(work));
}

}  // namespace quire::base
