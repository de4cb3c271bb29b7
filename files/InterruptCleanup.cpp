// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/InterruptCleanup.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace velmoor::files {

namespace {

// A slot is claimed by a registration (Filling), filled, then published (Ready); the handler
// acts only on published slots. A handful is plenty: a run writes one file or restores one folder
// at a time.
enum SlotState : int { Free, Filling, Ready };
struct Slot {
  std::atomic<int> state{Free};
  Registration::Kind kind{};            // set before the slot is published
  std::atomic<std::uint64_t> extra{0};  // how many numbered files, or the outermost folder's length
  char path[PATH_MAX]{};
};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
constexpr std::size_t kNumberRoom = 22;  // '/', twenty digits and the end

Slot registeredNames[8];  // see the header: the one global a signal handler needs

// Writes `number` in decimal at `at`, ended by a null; safe in a signal handler.
void writeNumber(char* at, std::uint64_t number) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
}

void removeNumberedFiles(const Slot& slot) {
  char path[PATH_MAX + kNumberRoom];
  const std::size_t length = std::strlen(slot.path);
  std::memcpy(path, slot.path, length);
  path[length] = '/';
  const std::uint64_t count = slot.extra.load(std::memory_order_acquire);
  for (std::uint64_t number = 0; number < count; ++number) {
    writeNumber(path + length + 1, number);
    ::unlink(path);
  }
  path[length] = '\0';
  ::rmdir(path);
}

void removeMadeFolders(const Slot& slot) {
  char path[PATH_MAX];
  std::size_t length = std::strlen(slot.path);
  std::memcpy(path, slot.path, length + 1);
  const std::uint64_t outermost = slot.extra.load(std::memory_order_acquire);
  while (length >= outermost && length > 1 && ::rmdir(path) == 0) {
    while (length > 0 && path[length - 1] != '/') --length;  // the part just removed
    while (length > 1 && path[length - 1] == '/') --length;  // and the slash before it
    path[length] = '\0';
  }
}

void removeRegisteredNamesAndStop(int signal) {
  using Kind = Registration::Kind;
  for (const Kind kind : {Kind::File, Kind::NumberedFiles, Kind::MadeFolders})
    for (const Slot& slot : registeredNames) {
      if (slot.state.load(std::memory_order_acquire) != Ready || slot.kind != kind) continue;
      if (kind == Kind::File) ::unlink(slot.path);
      if (kind == Kind::NumberedFiles) removeNumberedFiles(slot);
      if (kind == Kind::MadeFolders) removeMadeFolders(slot);
    }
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

void Registration::hold(Kind kind, const std::string& path, std::uint64_t extra) {
  forget();
  const std::size_t room = kind == Kind::NumberedFiles ? kNumberRoom : 1;
  if (path.size() + room > PATH_MAX) return;
  for (int i = 0; i < static_cast<int>(std::size(registeredNames)); ++i) {
    Slot& slot = registeredNames[i];
    int expected = Free;
    if (!slot.state.compare_exchange_strong(expected, Filling)) continue;
    slot.kind = kind;
    slot.extra.store(extra, std::memory_order_relaxed);
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(Ready, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void Registration::forget() {
  if (slot_ < 0) return;
  registeredNames[slot_].state.store(Free, std::memory_order_release);
  slot_ = -1;
}

void RegisteredStagingFolder::willMake(std::uint64_t number) {
  if (slot_ >= 0) registeredNames[slot_].extra.store(number + 1, std::memory_order_release);
}

SignalsHeld::SignalsHeld() {
  const sigset_t held = cleanupSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace velmoor::files
