// SPDX-License-Identifier: GPL-3.0-or-later
// The keyed layouts' command tests: a passphrase file, random messages, and hide and extract with
// the fixture's key picture, reporting in JSON.
#pragma once

#include <random>

#include "cli/CommandRunner.h"

namespace velmoor::testing {

class KeyedLayoutCommand : public Command {
 protected:
  void SetUp() override {
    Command::SetUp();
    writeBytes(folder / "pw", {'s', 'e', 'c', 'r', 'e', 't', '\n'});
  }
  void writeRandom(const std::string& name, std::size_t size) {
    std::mt19937 rng(static_cast<unsigned>(size));
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    writeBytes(folder / name, bytes);
  }
  CommandRun hideIn(const std::string& carrier, const std::string& message,
                    const std::string& output, const std::string& more = "") const {
    return velmoor("hide -c " + at(carrier) + " -k " + at("key.png") + " -m " + at(message) +
                       " -o " + at(output) + " --json " + more,
                   true);
  }
  CommandRun extract(const std::string& picture, const std::string& output,
                     const std::string& more = "") const {
    return velmoor("extract -i " + at(picture) + " -k " + at("key.png") + " -o " + at(output) +
                       " --json " + more,
                   true);
  }
  std::string passphrase() const { return "--passphrase-file " + at("pw"); }
};

}  // namespace velmoor::testing
