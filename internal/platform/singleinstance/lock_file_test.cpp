#include "internal/platform/singleinstance/lock_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "internal/testsupport/testsupport.h"

namespace qb::singleinstance::lockfile {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// An open file description of its own, locked as another process would hold it.
class OtherHolder {
 public:
  explicit OtherHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(TryLock(fd_), Attempt::kAcquired);
  }
  ~OtherHolder() { ::close(fd_); }

 private:
  int fd_;
};

class LockFileTest : public ::testing::Test {
 protected:
  // Puts a new file with `content` at the lock path, as a rename does.
  void ReplaceWith(const std::string& content) {
    testsupport::WriteFile(replacement_, content);
    ASSERT_EQ(::rename(replacement_.c_str(), path_.c_str()), 0);
  }

  testsupport::TempDir dir_;
  std::string path_ = dir_.File("quarn-brenk.lock");
  std::string replacement_ = dir_.File("replacement");
  std::optional<OtherHolder> holder_;
};

TEST_F(LockFileTest, TheLockTakenIsOnTheFileThePathNamesAfterwards) {
  struct Case {
    const char* name;
    std::function<void()> gap;  // what happens once, between open and lock
    bool acquired;
  } cases[] = {
      // A holder releasing: it deletes its file, then drops the lock.
      {"deleted", [this] { ::unlink(path_.c_str()); }, true},
      // Another process has put a new file there and locked it.
      {"replaced by a held file",
       [this] {
         ReplaceWith("");
         holder_.emplace(path_);
       },
       false},
  };
  for (const auto& c : cases) {
    testsupport::WriteFile(path_, "old");
    bool gap_done = false;
    auto fd = OpenLocked(path_, [&] {
      if (!std::exchange(gap_done, true)) c.gap();
    });
    ASSERT_TRUE(fd) << c.name << ": " << fd.error().Message();
    if (c.acquired) {
      ASSERT_GE(*fd, 0) << c.name;
      EXPECT_EQ(IsAt(*fd, path_), true) << c.name;
      EXPECT_EQ(OpenLocked(path_), -1) << c.name << ": a second locker must find it held";
      ::close(*fd);
    } else {
      EXPECT_EQ(*fd, -1) << c.name;
    }
    holder_.reset();
    ::unlink(path_.c_str());
  }
}

TEST_F(LockFileTest, GivesUpOnAFileThatKeepsBeingDeleted) {
  auto fd = OpenLocked(path_, [&] { ::unlink(path_.c_str()); });
  ASSERT_FALSE(fd);
  EXPECT_THAT(fd.error().Message(), StartsWith("lock file: "));
  EXPECT_THAT(fd.error().Message(), HasSubstr("times in a row"));
}

TEST_F(LockFileTest, UnlinksOnlyAnUnlockedFileThatIsStillThere) {
  testsupport::WriteFile(path_, "stale");
  EXPECT_EQ(UnlinkIfUnlocked(path_), Removal::kRemoved);
  EXPECT_FALSE(fs::exists(path_));

  {
    OtherHolder holder(path_);
    EXPECT_EQ(UnlinkIfUnlocked(path_), Removal::kHeld);
    EXPECT_TRUE(fs::exists(path_));
  }

  // The stale file was judged, then a starting process put its own there:
  // that one is not to be removed.
  testsupport::WriteFile(path_, "stale");
  EXPECT_EQ(UnlinkIfUnlocked(path_, [&] { ReplaceWith("fresh"); }), Removal::kReplaced);
  EXPECT_EQ(testsupport::ReadFile(path_), "fresh");

  ::unlink(path_.c_str());
  EXPECT_FALSE(UnlinkIfUnlocked(path_));
}

}  // namespace
}  // namespace qb::singleinstance::lockfile
