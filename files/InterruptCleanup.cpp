// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/InterruptCleanup.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace velmoor::files {

namespace {

// A slot is claimed by a writer (Filling), filled, then published (Ready); the handler removes
// only published names. A handful is plenty: a run writes one file at a time.
enum SlotState : int { Free, Filling, Ready };
struct Slot {
  std::atomic<int> state{Free};
  char path[PATH_MAX]{};
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot registeredNames[8];  // see the header: the one global a signal handler needs

void removeRegisteredNamesAndStop(int signal) {
  for (Slot& slot : registeredNames)
    if (slot.state.load(std::memory_order_acquire) == Ready) ::unlink(slot.path);
  // SA_RESETHAND restored the default action; it takes effect once the handler returns.
  ::raise(signal);
}

sigset_t cleanupSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, signal);
  return set;
}

}  // namespace

InterruptCleanup::InterruptCleanup() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    if (kSignals[i] == SIGXFSZ) {
      action.sa_handler = SIG_IGN;
    } else {
      action.sa_handler = removeRegisteredNamesAndStop;
      action.sa_flags = SA_RESETHAND;
    }
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
}

InterruptCleanup::~InterruptCleanup() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &previous_[i], nullptr);
}

void RegisteredName::hold(const std::string& path) {
  forget();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < static_cast<int>(std::size(registeredNames)); ++i) {
    Slot& slot = registeredNames[i];
    int expected = Free;
    if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(Ready, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void RegisteredName::forget() {
  if (slot_ < 0) return;
  registeredNames[slot_].state.store(Free, std::memory_order_release);
  slot_ = -1;
}

SignalsHeld::SignalsHeld() {
  const sigset_t held = cleanupSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace velmoor::files
