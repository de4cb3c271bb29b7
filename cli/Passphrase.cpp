// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Passphrase.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>

#include "envelope/SecretBytes.h"
#include "files/FileDescriptor.h"

namespace velmoor::cli {

namespace {

// Far longer than anyone types; a longer line is refused rather than cut.
constexpr std::size_t kMaxPassphraseBytes = 4096;

// A passphrase being read, in locked memory.
class PassphraseBuffer {
 public:
  // Takes all 4096 bytes at once, so appending never reallocates and leaves no partial copy of the
  // passphrase behind.
  PassphraseBuffer() : bytes_(kMaxPassphraseBytes) {}
  bool append(std::uint8_t byte) {
    if (length_ == bytes_.size()) return false;
    bytes_.data()[length_++] = byte;
    return true;
  }
  // Removes the last character, all of a UTF-8 sequence.
  void eraseCharacter() {
    // Steps back over continuation bytes (10xxxxxx) and stops once it has dropped a byte of
    // another kind. For "é", C3 A9, it drops A9, goes on, drops C3 and stops: two bytes for one
    // key press. An empty buffer stays empty.
    while (length_ > 0 && (bytes_.data()[--length_] & 0xC0) == 0x80) {
    }
  }
  // A view into the buffer, not a copy: it must not outlive the buffer, and a later append or
  // erase does not change its length.
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), length_}; }

 private:
  envelope::SecretBytes bytes_;
  std::size_t length_ = 0;
};

// Repeats after short writes and interrupted calls. Another error is dropped, so a prompt that
// cannot be shown does not by itself stop the reading.
void say(int terminal, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(terminal, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Echo, line editing and signal keys off while the passphrase is typed; the terminal's own
// settings back, and the signals that arrived meanwhile delivered, when it goes.
class QuietTerminal {
 public:
  explicit QuietTerminal(int terminal) : terminal_(terminal) {
    // The signals are held back before the terminal is touched. One that ended the process after
    // echo went off would leave the user's shell without echo.
    sigset_t deferred;
    sigemptyset(&deferred);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
      sigaddset(&deferred, signal);
    ::sigprocmask(SIG_BLOCK, &deferred, &signalsWere_);
    ready_ = ::tcgetattr(terminal_, &was_) == 0;
    if (!ready_) return;
    termios quiet = was_;
    // Without ICANON bytes arrive as typed, so the erase key has to be handled by readHidden.
    // Without ISIG the interrupt key arrives as a byte too, and raises no signal.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    // A read waits for at least one byte, with no time limit.
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    // TCSAFLUSH also discards input not yet read, so what was typed ahead, while echo was still
    // on, does not become part of the passphrase.
    ready_ = ::tcsetattr(terminal_, TCSAFLUSH, &quiet) == 0;
  }
  ~QuietTerminal() {
    // Settings first, signal mask second: a signal held back may end or stop the process as soon
    // as the mask is restored, and must find the terminal as it was.
    if (ready_) ::tcsetattr(terminal_, TCSAFLUSH, &was_);
    ::sigprocmask(SIG_SETMASK, &signalsWere_, nullptr);
  }
  QuietTerminal(const QuietTerminal&) = delete;
  QuietTerminal& operator=(const QuietTerminal&) = delete;

  bool ready() const { return ready_; }
  const termios& settings() const { return was_; }

 private:
  int terminal_;
  termios was_{};
  sigset_t signalsWere_{};
  bool ready_ = false;
};

enum class Typed { Line, Cancelled, TooLong, Failed };

// One line typed without echo; the terminal's interrupt and end-of-file keys cancel.
Typed readHidden(int terminal, std::string_view prompt, PassphraseBuffer& into) {
  QuietTerminal quiet(terminal);
  if (!quiet.ready()) return Typed::Failed;
  // Only now: whatever is typed after the prompt shows is not echoed.
  say(terminal, prompt);
  // These come from the settings saved before the change, so keys the user has remapped with stty
  // work here as well.
  const cc_t interrupt = quiet.settings().c_cc[VINTR];
  const cc_t endOfFile = quiet.settings().c_cc[VEOF];
  const cc_t erase = quiet.settings().c_cc[VERASE];
  Typed result = Typed::Line;
  for (;;) {
    std::uint8_t byte = 0;
    const ssize_t n = ::read(terminal, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the terminal has gone, for example after a hangup. That counts as a
    // failure, not as the end of the line.
    if (n <= 0) {
      result = Typed::Failed;
      break;
    }
    // The input flags are left alone, so Enter arrives as a line feed or as a carriage return,
    // depending on the terminal's settings. Neither is stored.
    if (byte == '\n' || byte == '\r') break;
    // The end-of-file key cancels only while nothing is typed, or after everything was erased.
    // Later in the line it is taken as an ordinary byte.
    if (byte == interrupt || (byte == endOfFile && into.text().empty())) {
      result = Typed::Cancelled;
      break;
    }
    // Terminals differ in whether Backspace sends DEL or BS, so both erase, whatever key is
    // configured.
    if (byte == erase || byte == 0x7F || byte == 0x08) {
      into.eraseCharacter();
      continue;
    }
    if (!into.append(byte)) {
      result = Typed::TooLong;
      break;
    }
  }
  // Enter was not echoed, so the cursor still stands after the prompt. Each way out of the loop
  // passes here, and later output starts on a fresh line.
  say(terminal, "\n");
  return result;
}

// Meant for results other than Line, which askOnTerminal handles itself. Line is listed so that
// the switch names each value without a default.
PassphraseProblem typedProblem(Typed typed) {
  switch (typed) {
    case Typed::Cancelled:
      return {runs::FailureKind::NoPassphrase, "no passphrase was given"};
    case Typed::TooLong:
      return {runs::FailureKind::PassphraseRefused,
              "the passphrase is longer than " + std::to_string(kMaxPassphraseBytes) + " bytes"};
    case Typed::Failed:
    case Typed::Line:
      break;
  }
  return {runs::FailureKind::Io, "the terminal could not be read"};
}

}  // namespace

std::optional<envelope::Passphrase> readPassphraseFile(const std::filesystem::path& path,
                                                       std::string& error) {
  // O_NOCTTY keeps a path that names a terminal device from becoming the controlling terminal.
  const files::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    error = path.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  PassphraseBuffer line;
  std::uint8_t chunk[256];
  // Ends at the first line feed or at the end of the file, so a last line without a line feed
  // counts in full.
  for (bool ended = false; !ended;) {
    const ssize_t n = ::read(file.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the wipe, while errno still belongs to the failed read.
      error = path.string() + ": " + std::strerror(errno);
      sodium_memzero(chunk, sizeof chunk);
      return std::nullopt;
    }
    ended = n == 0;
    for (ssize_t i = 0; i < n && !ended; ++i) {
      // Whatever follows the line feed in this chunk is ignored, and no further chunk is read.
      if (chunk[i] == '\n') {
        ended = true;
      } else if (!line.append(chunk[i])) {
        sodium_memzero(chunk, sizeof chunk);
        error = path.string() + ": the first line is longer than " +
                std::to_string(kMaxPassphraseBytes) + " bytes";
        return std::nullopt;
      }
    }
  }
  // The chunk is plain stack memory, unlike the locked buffer, and may hold the passphrase. The
  // early returns inside the loop wipe it too.
  sodium_memzero(chunk, sizeof chunk);
  std::string_view text = line.text();
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);  // written on Windows
  return envelope::Passphrase(text);
}

bool hasTerminal() {
  // Opening /dev/tty fails when the process has no controlling terminal, even if a standard stream
  // happens to be a terminal.
  return files::FileDescriptor(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)).get() >= 0;
}

std::optional<envelope::Passphrase> askOnTerminal(bool confirm, PassphraseProblem& error) {
  // Asks on /dev/tty rather than on the standard streams, which may be carrying the message or the
  // extracted file.
  const files::FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (terminal.get() < 0) {
    error = {runs::FailureKind::NoPassphrase,
             "a passphrase is needed, and there is no terminal to ask on: use --passphrase-file"};
    return std::nullopt;
  }
  PassphraseBuffer first;
  if (const Typed typed = readHidden(terminal.get(), "Passphrase: ", first); typed != Typed::Line) {
    error = typedProblem(typed);
    return std::nullopt;
  }
  if (confirm) {
    PassphraseBuffer second;
    // Each call sets up and restores the terminal by itself, so a signal held back during the
    // first prompt is delivered before the second one shows.
    const Typed typed = readHidden(terminal.get(), "Passphrase again: ", second);
    if (typed != Typed::Line) {
      error = typedProblem(typed);
      return std::nullopt;
    }
    if (first.text() != second.text()) {
      error = {runs::FailureKind::PassphraseRefused, "the two passphrases differ"};
      return std::nullopt;
    }
  }
  return envelope::Passphrase(first.text());
}

std::optional<envelope::Passphrase> PassphraseSource::get(runs::PassphrasePurpose purpose,
                                                          PassphraseProblem& problem) const {
  std::optional<envelope::Passphrase> passphrase;
  switch (kind_) {
    case Kind::None:
      problem = {runs::FailureKind::NoPassphrase,
                 "the hidden file is sealed with a passphrase: to open it, use --passphrase on a "
                 "terminal or --passphrase-file"};
      break;
    case Kind::Terminal:
      // Only sealing asks twice: a typing slip there would seal the file with a passphrase nobody
      // knows, while a slip on opening can simply be tried again.
      passphrase = askOnTerminal(purpose == runs::PassphrasePurpose::Seal, problem);
      break;
    case Kind::File:
      passphrase = readPassphraseFile(path_, problem.reason);
      // Set even when the file was read. The caller looks at the problem only when no passphrase
      // is returned.
      problem.kind = runs::FailureKind::Io;
      break;
  }
  return passphrase;
}

}  // namespace velmoor::cli
