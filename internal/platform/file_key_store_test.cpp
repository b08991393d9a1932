/*
 * Tests the file-backed key store on real files in a temporary folder, and the folder name that
 * KeyDir works out from the environment. Key makes a missing key and leaves a damaged one where it
 * is, while KeyForNewSecrets moves the damaged one aside and makes another. Tests open a new store
 * over the same folder to stand for the next run or another process, as the key file is all that
 * the stores share. File modes are checked too, both on fresh keys and after others were given
 * access.
 */
#include "internal/platform/key_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "internal/testsupport/testsupport.h"

namespace qb::platform {
namespace {

class FileKeyStoreTest : public ::testing::Test {
 protected:
  testsupport::TempDir tmp_;
  // Neither folder exists at first, so the first key has to create both levels. It is built from
  // tmp_, which must therefore stay declared before it.
  std::filesystem::path dir_ = tmp_.path() / "config" / "keys";
};

TEST_F(FileKeyStoreTest, MakesAPrivateKeyOnceAndReadsItBackEverywhere) {
  auto first = NewFileKeyStore(dir_)->Key("device-credentials");
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(first->size(), kSecretKeyBytes);
  EXPECT_EQ(testsupport::ModeOf(dir_ / "device-credentials.key"), 0600u);
  EXPECT_EQ(testsupport::ModeOf(dir_), 0700u);

  // Another store over the folder (the next run) finds the same key; another
  // name gets a key of its own.
  auto again = NewFileKeyStore(dir_)->Key("device-credentials");
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(*again, *first);
  auto other = NewFileKeyStore(dir_)->Key("staff-session");
  ASSERT_TRUE(other);
  // Each name has its own file, "<name>.key", and so its own random key.
  EXPECT_NE(*other, *first);
}

// Every thread has its own store, so the mutex inside a store does not order them. They agree
// because the finished key is linked into place: one link succeeds, the others find the name
// taken, and each store then reads back the file that is there.
TEST_F(FileKeyStoreTest, RacingStoresAgreeOnOneKey) {
  std::vector<std::string> keys(8);
  {
    // The jthreads join when this inner scope ends, so all keys are written before they are
    // compared.
    std::vector<std::jthread> threads;
    // The vector has its full size already, so the references stay valid and each thread writes
    // only its own element.
    for (auto& key : keys) {
      threads.emplace_back([&] {
        auto made = NewFileKeyStore(dir_)->Key("k");
        key = made ? *made : "failed: " + made.error().Message();
      });
    }
  }
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 1u) << keys[0];
  // One distinct value could also be one shared error message; the length rules that out.
  EXPECT_EQ(keys[0].size(), kSecretKeyBytes);
}

TEST_F(FileKeyStoreTest, DamagedKeyFileIsAnErrorAndIsKept) {
  std::filesystem::create_directories(dir_);
  // Five bytes is the wrong length for a key, which the store reports as damage and not as a
  // missing file.
  testsupport::WriteFile(dir_ / "k.key", "short");
  auto key = NewFileKeyStore(dir_)->Key("k");
  ASSERT_FALSE(key);
  EXPECT_NE(key.error().Message().find("is damaged"), std::string::npos) << key.error().Message();
  EXPECT_EQ(testsupport::ReadFile(dir_ / "k.key"), "short") << "a key that protects stored data is never replaced";

  // Names become file names, so only lower-case letters, digits, '-' and '_' pass; these fail as
  // empty, for a dot or slash, or for the capital.
  for (std::string_view bad : {"", "../k", "a/b", "K"}) EXPECT_FALSE(NewFileKeyStore(dir_)->Key(bad)) << bad;
}

TEST_F(FileKeyStoreTest, AKeyForNewSecretsSetsADamagedKeyFileAsideAndNeverFollowsALink) {
  namespace fs = std::filesystem;
  const fs::path key = dir_ / "k.key";
  // Never created, so the link points at nothing; writing through it would make this file appear.
  const fs::path target = tmp_.path() / "target";
  // Each entry is found damaged in its own way: a wrong length, a folder or pipe that is not a
  // plain file, and a link that the open refuses to follow. The pipe has no writer, so the test
  // would hang here if the store opened it in blocking mode.
  const std::vector<std::pair<std::string, std::function<void()>>> damages = {
      {"short", [&] { testsupport::WriteFile(key, "short"); }},
      {"folder", [&] { fs::create_directory(key); }},
      {"pipe", [&] { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); }},
      {"link", [&] { fs::create_symlink(target, key); }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    damage();
    auto store = NewFileKeyStore(dir_);
    // This must come first: it shows that Key alone changes nothing, so the damage is still there
    // for the next call.
    EXPECT_FALSE(store->Key("k")) << "reading alone keeps the damage";
    auto fresh = store->KeyForNewSecrets("k");
    ASSERT_TRUE(fresh) << fresh.error().Message();
    EXPECT_EQ(fresh->size(), kSecretKeyBytes);
    // A plain read through another store finds the fresh key, so it was saved under the usual
    // name.
    EXPECT_EQ(NewFileKeyStore(dir_)->Key("k").value_or(""), *fresh);
    EXPECT_EQ(testsupport::ModeOf(key), 0600u);
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().starts_with("k.key.damaged-")) aside.push_back(entry.path());
    }
    // The damaged entry goes into a new folder beside the key; exactly one shows that Key did not
    // set anything aside as well.
    EXPECT_EQ(aside.size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(target)) << "nothing was written through the link";
}

TEST_F(FileKeyStoreTest, KeyFilesAndTheFolderOpenToOthersAreMadePrivateOrRefused) {
  namespace fs = std::filesystem;
  struct Case {
    std::string what;  // "file" or "folder"
    unsigned mode;
    bool others;  // handed to another user
    bool refused;
  };
  // A mode with any group or other bit is repaired when the owner is this user and refused
  // otherwise. The last case passes although another user owns the file: with 0600 there is
  // nothing to repair, and the owner is looked at only after the mode.
  const std::vector<Case> cases = {
      {"file", 0600, false, false},   {"file", 0640, false, false},  {"file", 0604, false, false},
      {"file", 0666, false, false},   {"folder", 0700, false, false}, {"folder", 0750, false, false},
      {"folder", 0777, false, false}, {"file", 0644, true, true},     {"folder", 0755, true, true},
      {"file", 0600, true, false},
  };
  testsupport::CapturedLog log;
  for (const Case& c : cases) {
    // Only root can hand a file to another user.
    if (c.others && ::geteuid() != 0) continue;
    std::ostringstream trace;
    trace << c.what << " 0" << std::oct << c.mode << (c.others ? " of another user" : "");
    SCOPED_TRACE(trace.str());
    fs::remove_all(dir_);
    // Makes a good key under the normal modes first, so that the chmod and chown below are the
    // only things out of order.
    auto made = NewFileKeyStore(dir_)->Key("k");
    ASSERT_TRUE(made);
    const fs::path target = c.what == "file" ? dir_ / "k.key" : dir_;
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    if (c.others) ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    // The log is shared by all cases, so only the lines added after this point count for this one.
    const std::size_t logged = log.Lines().size();

    auto key = NewFileKeyStore(dir_, log.Logger())->Key("k");
    if (c.refused) {
      ASSERT_FALSE(key);
      EXPECT_NE(key.error().Message().find("is open to other users"), std::string::npos) << key.error().Message();
      EXPECT_EQ(testsupport::ModeOf(target), c.mode) << "someone else's is left alone";
      continue;
    }
    ASSERT_TRUE(key) << key.error().Message();
    EXPECT_EQ(*key, *made);
    const unsigned private_mode = c.what == "file" ? 0600u : 0700u;
    // 0604 has a bit outside the owner's and ends as 0600; 0700 on the folder has none and stays
    // as it was.
    EXPECT_EQ(testsupport::ModeOf(target), (c.mode & 077) ? private_mode : c.mode);
    const bool repaired = (c.mode & 077) != 0;
    // One warning for a repair and none otherwise: a second line would mean that the folder and
    // the file were both touched.
    ASSERT_EQ(log.Lines().size(), logged + (repaired ? 1 : 0));
    if (repaired) {
      EXPECT_NE(log.Lines().back().find(R"("msg":"key )" + c.what + R"( was open to other users, made private")"),
                std::string::npos)
          << log.Lines().back();
    }
  }
}

TEST(KeyDirTest, PerProfileUnderTheConfigurationFolder) {
  testsupport::ScopedEnv env;
  env.Set("HOME", "/home/till");
  // Unset so that values from the environment running the tests cannot leak in; the path then
  // falls back to .config under HOME.
  env.Unset("XDG_CONFIG_HOME");
  env.Unset("QUARN_BRENK_PROFILE");
  EXPECT_EQ(KeyDir().value(), "/home/till/.config/QuarnBrenk/keys");
  env.Set("XDG_CONFIG_HOME", "/etc/xdg-user");
  env.Set("QUARN_BRENK_PROFILE", "Staging");
  // The profile is added to the folder name in lower case, "Staging" as "-staging", and
  // XDG_CONFIG_HOME takes the place of HOME's .config.
  EXPECT_EQ(KeyDir().value(), "/etc/xdg-user/QuarnBrenk-staging/keys");
}

}  // namespace
}  // namespace qb::platform
