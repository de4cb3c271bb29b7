// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to temporary names when the program is told to stop.
//
// A handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE removes the temporary names that writers
// have registered, then lets the signal end the process as it would have (the shell reports
// 128 + the signal's number). SIGXFSZ is ignored, so that a file size limit turns into an
// ordinary write error with a message. A signal handler can only reach data with static
// storage: the table of registered names in InterruptCleanup.cpp is the program's one mutable
// global, and it is touched only through lock-free atomics and unlink(), both safe in a handler.
#pragma once

#include <csignal>
#include <string>

namespace velmoor::files {

// Installs the handlers for as long as it lives; the program's main owns one. Without it the
// registered names are still tracked, but nothing removes them on a signal.
class InterruptCleanup {
 public:
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  struct sigaction previous_[std::size(kSignals)]{};
};

// A temporary name that a signal removes for as long as it is registered. Destroying it or
// calling forget() ends the registration; neither removes the file itself.
class RegisteredName {
 public:
  RegisteredName() = default;
  ~RegisteredName() { forget(); }
  RegisteredName(const RegisteredName&) = delete;
  RegisteredName& operator=(const RegisteredName&) = delete;

  // Registers `path` in place of any earlier name. Should every slot be taken, the name is
  // simply not removed on a signal.
  void hold(const std::string& path);
  void forget();

 private:
  int slot_ = -1;  // -1 when not registered (or every slot was taken)
};

// Blocks the cleanup's signals while alive: creating a name and registering it become one step.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace velmoor::files
