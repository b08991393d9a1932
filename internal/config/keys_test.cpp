/*
 * Checks the table of declared keys against the string literals that the program's sources pass to
 * the configuration getters, and against the template, which is parsed back and compared with the
 * defaults. The source scan reads the tree at QB_SOURCE_DIR while the test runs, so a new read of
 * an undeclared key fails here without an edit to the test.
 */
#include "internal/config/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "internal/config/template.h"
#include "internal/config/toml_read.h"
#include "internal/testsupport/testsupport.h"

namespace qb::config {
namespace {

namespace fs = std::filesystem;

// Every literal key the program's sources read through a provider. A module
// reads its own section's view, so a key in internal/modules/<id>/ is taken
// relative to <id>; the print pipeline is built by the entry point from the
// whole configuration, so its keys are written in full.
std::set<std::string> KeysReadBySources() {
  const fs::path root(QB_SOURCE_DIR);
  std::set<std::string> keys;
  for (const char* tree : {"internal", "cmd"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / tree)) {
      const std::string name = entry.path().filename().string();
      // Tests may read keys that nobody declares, so their literals must not count.
      if (!entry.is_regular_file() || name.ends_with("_test.cpp") || entry.path().parent_path().filename() == "testing") {
        continue;
      }
      if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
      const fs::path relative = fs::relative(entry.path(), root);
      if (relative.string().starts_with("internal/config/")) continue;
      std::string prefix;
      auto part = relative.begin();
      // The && chain also walks down the path: internal/modules/analytics/x.cpp stops at
      // "analytics", so a read of "ingest_url" becomes "analytics.ingest_url". A path that leaves
      // the chain early keeps an empty prefix.
      if (*part == "internal" && *++part == "modules" && *++part != "print") prefix = part->string() + ".";
      const std::string text = testsupport::ReadFile(entry.path());
      for (const char* call : {"Get(\"", "GetInt(\"", "GetString(\"", "GetBool(\"", "GetFloat(\""}) {
        for (auto at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
          auto begin = at + std::string_view(call).size();
          auto end = text.find('"', begin);
          // A literal counts only when the closing parenthesis follows at once; in Get("ui." +
          // name) the literal is just a part of the key.
          if (end != std::string::npos && text.compare(end, 2, "\")") == 0) {
            keys.insert(prefix + text.substr(begin, end - begin));
          }
        }
      }
    }
  }
  return keys;
}

TEST(KeysTest, EveryKeyTheCodeReadsIsDeclaredOrListedAsAbsent) {
  std::set<std::string> known;
  for (const KeySpec& spec : Keys()) EXPECT_TRUE(known.insert(spec.key).second) << "declared twice: " << spec.key;
  for (const UndeclaredKey& undeclared : UndeclaredKeys()) known.emplace(undeclared.key);
  std::set<std::string> read = KeysReadBySources();
  // An empty scan would let the loop below pass with nothing checked. One key is read in full, the
  // other gets its prefix from the module's folder, so both ways are proved.
  EXPECT_THAT(read, ::testing::Contains("app.log_level")) << "the scan finds the core's reads";
  EXPECT_THAT(read, ::testing::Contains("analytics.ingest_url")) << "the scan finds a module's reads";
  for (const std::string& key : read) EXPECT_TRUE(known.contains(key)) << "read but not declared: " << key;
  for (const UndeclaredKey& undeclared : UndeclaredKeys()) {
    EXPECT_TRUE(read.contains(std::string(undeclared.key))) << "listed but never read: " << undeclared.key;
  }
}

TEST(KeysTest, TheTemplateWritesEveryListedKeyWithItsDefault) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.path() / "t.toml", ConfigTemplate());
  // Starts empty, without the defaults loaded, so a key found here can only come from the
  // template.
  Store read;
  ASSERT_TRUE(MergeTOMLFile(dir.File("t.toml"), read));
  for (const KeySpec& spec : Keys()) {
    auto found = read.find(spec.key);
    ASSERT_EQ(found != read.end(), spec.in_template) << spec.key;
    if (found == read.end()) continue;
    // The file may hold an integer where the default is a float, and a Value compares unequal
    // across types; numbers are therefore compared as floats.
    bool number = !std::holds_alternative<std::string>(spec.value) && !std::holds_alternative<bool>(spec.value);
    if (number) {
      EXPECT_EQ(ToFloat(found->second), ToFloat(spec.value)) << spec.key;  // "0" may stand for 0.0
    } else {
      EXPECT_EQ(found->second, spec.value) << spec.key;
    }
  }
}

TEST(KeysTest, DefaultIntReadsTheTable) {
  EXPECT_EQ(DefaultInt("events.workers"), 8);
  EXPECT_EQ(DefaultInt("print.spooler_workers"), 2);
  // An undeclared key has an empty text as its default, which converts to 0.
  EXPECT_EQ(DefaultInt("no.such_key"), 0);
}

// The cloud link's tuning has its defaults in the table, and still never
// reaches the file: neither the template nor a rewrite writes it.
TEST(KeysTest, TheCloudLinksTuningIsDeclaredButNotWritten) {
  for (const auto& [key, value] : std::vector<std::pair<std::string, Value>>{
           {"connect.sync_interval_seconds", std::int64_t{300}},
           {"connect.local_ip_probe", std::string("8.8.8.8")},
           {"connect.receipt_logo_hosts", std::string("media.dresk.cloud, *.storage.googleapis.com")}}) {
    const auto spec = std::ranges::find(Keys(), key, &KeySpec::key);
    ASSERT_NE(spec, Keys().end()) << key;
    // Compares type as well as content, hence the explicit std::int64_t and std::string above.
    EXPECT_EQ(spec->value, value) << key;
    EXPECT_FALSE(spec->persisted) << key;
    EXPECT_FALSE(spec->in_template) << key;
  }
}

}  // namespace
}  // namespace qb::config
