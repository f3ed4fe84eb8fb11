#pragma once
// Threads for work beside the main one. They are born with the break and resize signals blocked:
// those must reach the main thread, whose waiting read they cut short.
#include <pthread.h>

#include <csignal>
#include <thread>
#include <utility>

namespace quire::platform {

// Throws std::system_error as std::jthread does when no thread can be had.
template <typename Work>
std::jthread startWorker(Work&& work) {
  sigset_t asynchronous;
  sigemptyset(&asynchronous);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaddset(&asynchronous, sig);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &asynchronous, &previous);
  struct Restore {
    sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::jthread(std::forward<Work>(work));
}

}  // namespace quire::platform
