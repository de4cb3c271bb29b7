// SPDX-License-Identifier: GPL-3.0-or-later
// Saving into a folder the user may not write: the hide and the extract run refuse, write
// nothing and leave an existing file alone. CI runs as root, whom permissions do not stop, so the
// test lays down the capabilities that let root past them for its duration.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "RunsFixture.h"
#include "runs/Messages.h"

namespace velmoor::testing {
namespace {

namespace text = runs::text;
using ::testing::ElementsAre;

// While it lives, this thread is held to file permissions even as root.
class PermissionsApply {
 public:
  PermissionsApply() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionsApply() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }
  PermissionsApply(const PermissionsApply&) = delete;
  PermissionsApply& operator=(const PermissionsApply&) = delete;

  bool active() const { return active_ || ::geteuid() != 0; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

class ReadOnlyFolder : public RunsTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(locked);
    writeBytes(locked / "s.png", {1, 2, 3});
    writeBytes(locked / "out.bin", {9, 9, 9});
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
  }
  void TearDown() override {
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  }

  std::filesystem::path locked = folder / "locked";
};

TEST_F(ReadOnlyFolder, HideAndExtractWriteNothingThereAndKeepWhatIsThere) {
  const auto key = keyPicture();
  const auto carrier = picture("c.png", randomPicture(120, 60));
  const auto message = file("m.bin", randomBytes(50));
  ASSERT_EQ(hide(carrier, key, message, folder / "hidden.png").messages.back().text,
            std::string(text::kImageSaved) + (folder / "hidden.png").string());
  {
    const PermissionsApply permissions;
    if (!permissions.active()) GTEST_SKIP() << "cannot lay down root's override here";
    EXPECT_EQ(hide(carrier, key, message, locked / "new.png").messages.back().text,
              text::kCannotWriteImage);
    EXPECT_EQ(hide(carrier, key, message, locked / "s.png").messages.back().text,
              text::kCannotWriteImage);
    EXPECT_THAT(extract(folder / "hidden.png", key, locked / "out").texts(),
                ElementsAre(text::kProblemWriting, text::kProblemExtracting));
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(locked))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("out.bin", "s.png"));
  EXPECT_EQ(readBytes(locked / "s.png"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(readBytes(locked / "out.bin"), (std::vector<std::uint8_t>{9, 9, 9}));
}

}  // namespace
}  // namespace velmoor::testing
