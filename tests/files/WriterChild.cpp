// SPDX-License-Identifier: GPL-3.0-or-later
// A program that writes one file the way velmoor does, for the interrupt tests: it opens the
// output, writes, tells the test through a pipe that the output is open, and waits for a byte on
// standard input before it puts the file in place. The test signals it in between, knowing
// exactly where it stands.
//
//   writer_child TARGET keep|replace NOTIFY_FD
// Exit status: 0 written, 1 kept an existing file, 2 any other failure.
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "files/AtomicFileWriter.h"
#include "files/InterruptCleanup.h"

int main(int argc, char** argv) {
  using namespace velmoor::files;
  if (argc != 4) return 2;
  const InterruptCleanup cleanup;
  const ReplacePolicy policy = std::string_view(argv[2]) == "replace"
                                   ? ReplacePolicy::ReplaceExisting
                                   : ReplacePolicy::KeepExisting;
  AtomicFileWriter writer(argv[1], policy);
  const std::vector<std::uint8_t> content(1 << 20, 'w');
  if (!writer.open() || !writer.write(content)) return 2;

  const int notify = std::atoi(argv[3]);
  const char open = 'o';
  if (::write(notify, &open, 1) != 1) return 2;
  ::close(notify);
  char go = 0;
  if (::read(STDIN_FILENO, &go, 1) != 1) return 2;

  if (writer.commit()) return 0;
  return writer.keptExisting() ? 1 : 2;
}
