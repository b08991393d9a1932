/*
 * Runs the file helpers on real files in a temporary folder and checks content, mode, error text
 * and leftovers. Content is read back with the testsupport helpers, so a fault in the code under
 * test cannot hide itself. Counting the entries of a folder shows whether a temporary file stayed
 * behind.
 */
#include "internal/fsx/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/testsupport/testsupport.h"

namespace qb::fsx {
namespace {

namespace fs = std::filesystem;

TEST(WriteFileAtomicTest, ReplacesTheFileWithTheModeOrLeavesItAlone) {
  testsupport::TempDir dir;
  const std::string path = dir.File("c.toml");
  testsupport::WriteFile(path, "old");
  ASSERT_TRUE(WriteFileAtomic(path, "new", 0600));
  EXPECT_EQ(testsupport::ReadFile(path), "new");
  EXPECT_EQ(testsupport::ModeOf(path), 0600u);
  // Unqualified, this is the ReadFile under test, unlike the testsupport one above.
  EXPECT_EQ(ReadFile(path), Result<std::string>("new"));

  auto missing_folder = WriteFileAtomic(dir.File("none/c.toml"), "x", 0600);
  ASSERT_FALSE(missing_folder);
  // The message names the file asked for, not the temporary name made from it.
  EXPECT_EQ(missing_folder.error().Message(),
            "create temporary file for " + dir.File("none/c.toml") + ": No such file or directory");
  EXPECT_TRUE(missing_folder.error().Is(ErrCreateTemporary));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(WriteFileAtomicUnderUmaskTest, TakesTheModeLessTheUmask) {
  struct Case {
    // The expected mode is 0644 without the mask's bits: 022 takes away nothing that 0644 has, 077
    // leaves 0600, and 0266 removes the owner's write bit and all read bits but the owner's,
    // leaving 0400.
    mode_t umask;
    unsigned mode;
  };
  const Case cases[] = {{000, 0644}, {022, 0644}, {077, 0600}, {0266, 0400}};
  testsupport::TempDir dir;
  const std::string path = dir.File("export.csv");
  for (const Case& c : cases) {
    // The mask belongs to the whole process, so it is put back before any check can leave the
    // test.
    const mode_t saved = ::umask(c.umask);
    const Status written = WriteFileAtomicUnderUmask(path, "data", 0644);
    ::umask(saved);
    ASSERT_TRUE(written) << c.umask;
    EXPECT_EQ(testsupport::ModeOf(path), c.mode) << "umask " << c.umask;
  }
  EXPECT_EQ(testsupport::ReadFile(path), "data");
}

// A file edited as a whole keeps what its owner gave it: its mode (never
// wider than asked), and a link that puts it elsewhere, however the link is
// written.
TEST(RewriteFileAtomicTest, KeepsTheModeAndWritesThroughLinks) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "central");
  const std::string target = dir.File("central/c.toml");
  testsupport::WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // A relative link is resolved from the folder it lies in. The next link is absolute and points
  // at this one, so following it takes two hops.
  fs::create_symlink("central/c.toml", dir.path() / "relative.toml");
  fs::create_symlink(dir.path() / "relative.toml", dir.path() / "chained.toml");
  for (const char* name : {"central/c.toml", "relative.toml", "chained.toml"}) {
    const std::string path = dir.File(name);
    // Writes the name as content, so each round proves its own write and not an earlier one. The
    // mode stays 0640, which is 0640 & 0644.
    ASSERT_TRUE(RewriteFileAtomic(path, name, 0644)) << name;
    EXPECT_EQ(testsupport::ReadFile(target), name);
    EXPECT_EQ(testsupport::ModeOf(target), 0640u) << name;
  }
  ASSERT_TRUE(RewriteFileAtomic(target, "private", 0600));
  EXPECT_EQ(testsupport::ModeOf(target), 0600u) << "the bits not asked for are dropped";
  // The links must still hold the text they were made with; a rename over the link itself would
  // have turned it into a plain file.
  EXPECT_EQ(fs::read_symlink(dir.path() / "relative.toml"), "central/c.toml");
  EXPECT_EQ(fs::read_symlink(dir.path() / "chained.toml"), dir.path() / "relative.toml");
  // Looks in the target's folder, because the temporary file is made next to the file the link
  // ends at.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "central"), fs::directory_iterator()), 1)
      << "no temporary left";

  // The link's target does not exist, so there is no mode to keep and the file is made with the
  // one asked for.
  fs::create_symlink("missing.toml", dir.path() / "dangling.toml");
  ASSERT_TRUE(RewriteFileAtomic(dir.File("dangling.toml"), "made", 0600));
  EXPECT_EQ(testsupport::ReadFile(dir.File("missing.toml")), "made") << "a file that is not there yet is made";
  EXPECT_EQ(testsupport::ModeOf(dir.File("missing.toml")), 0600u);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.toml"));
}

// Root may write any file, so the refusal shows only for another account.
TEST(RewriteFileAtomicTest, RefusesAFileWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes files whatever their mode";
  testsupport::TempDir dir;
  const std::string path = dir.File("c.toml");
  testsupport::WriteFile(path, "locked");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  fs::create_symlink(path, dir.path() / "link.toml");
  for (const std::string& name : {path, dir.File("link.toml")}) {
    auto written = RewriteFileAtomic(name, "new", 0600);
    ASSERT_FALSE(written) << name;
    EXPECT_TRUE(written.error().Is(ErrReadOnly)) << written.error().Message();
    // Both rounds expect the same path, since the message names the file the link ends at.
    EXPECT_EQ(written.error().Message(), "write " + path + ": file is read-only");
  }
  EXPECT_EQ(testsupport::ReadFile(path), "locked");
  EXPECT_EQ(testsupport::ModeOf(path), 0444u);
  // The two entries are the file and its link.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no temporary left";
}

TEST(WriteFileSyncedTest, FillsTheFileWithTheModeEvenWhenItExisted) {
  testsupport::TempDir dir;
  const std::string path = dir.File("queue.tmp");
  testsupport::WriteFile(path, "a longer stale content");
  // A mode other than the one asked for: open() applies its mode only to files it creates, so 0600
  // below proves that the mode is set separately.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // Shorter than the old content, so a file that was not emptied first would show a leftover tail.
  ASSERT_TRUE(WriteFileSynced(path, "fresh", 0600));
  EXPECT_EQ(testsupport::ReadFile(path), "fresh");
  EXPECT_EQ(testsupport::ModeOf(path), 0600u);

  auto missing_folder = WriteFileSynced(dir.File("none/queue.tmp"), "x", 0600);
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error().Message(), "open " + dir.File("none/queue.tmp") + ": No such file or directory");
}

TEST(MakeDirsTest, MakesTheMissingFoldersWithTheMode) {
  testsupport::TempDir dir;
  ASSERT_TRUE(MakeDirs(dir.File("a/b/c"), 0700));
  // 0700 has only owner bits, so a usual umask such as 022 or 077 takes nothing from it.
  EXPECT_EQ(testsupport::ModeOf(dir.File("a/b")), 0700u);
  EXPECT_EQ(testsupport::ModeOf(dir.File("a/b/c")), 0700u);
  EXPECT_TRUE(MakeDirs(dir.File("a/b/c"), 0700)) << "folders that exist are fine";
  // The empty path means the working folder, and nothing is made.
  EXPECT_TRUE(MakeDirs("", 0700));

  testsupport::WriteFile(dir.File("file"), "");
  // mkdir reports that the name exists, and the check that follows finds a file where a folder is
  // needed.
  auto blocked = MakeDirs(dir.File("file"), 0755);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().Message(), "mkdir " + dir.File("file") + ": not a directory");
}

}  // namespace
}  // namespace qb::fsx
