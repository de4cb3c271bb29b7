// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to temporary names when the program is told to stop.
//
// A handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE removes the temporary names that writers
// have registered (files first, then a restore's staging folder with its files, then the
// folders made for it), then lets the signal end the process as it would have (the shell reports
// 128 + the signal's number). SIGXFSZ is ignored, so that a file size limit turns into an
// ordinary write error with a message. A signal handler can only reach data with static
// storage: the table of registered names in InterruptCleanup.cpp is the program's one mutable
// global, and the handler touches it only through lock-free atomics, unlink(), rmdir(), strlen()
// and memcpy(), all safe in a handler.
#pragma once

#include <csignal>
#include <cstdint>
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

// One registration in the handler's table. Destroying it or calling forget() ends it; neither
// removes anything. Should every slot be taken, nothing is removed on a signal.
class Registration {
 public:
  // What a signal removes, in this order: files, staging folders, the folders made around them.
  enum class Kind { File, NumberedFiles, MadeFolders };
  ~Registration() { forget(); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  void forget();

 protected:
  Registration() = default;
  // Registers in place of any earlier registration; `extra` is the kind's own number.
  void hold(Kind kind, const std::string& path, std::uint64_t extra);
  int slot_ = -1;  // -1 when not registered (or every slot was taken)
};

// A temporary file's name, which a signal removes.
class RegisteredName : public Registration {
 public:
  void hold(const std::string& path) { Registration::hold(Kind::File, path, 0); }
};

// A private folder being filled with files named 0, 1, 2, ... in that order: a signal removes
// the files and then the folder.
class RegisteredStagingFolder : public Registration {
 public:
  void hold(const std::string& path) { Registration::hold(Kind::NumberedFiles, path, 0); }
  // Call before the file named `number` is made.
  void willMake(std::uint64_t number);
};

// Folders made one inside the other, from `outermost` down to `innermost`: a signal removes
// each that is empty by then, innermost first (after any staging folder inside).
class RegisteredMadeFolders : public Registration {
 public:
  void hold(const std::string& innermost, const std::string& outermost) {
    Registration::hold(Kind::MadeFolders, innermost, outermost.size());
  }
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
