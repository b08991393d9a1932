/*
 * Runs ConfigPath and Load against real files under a temporary home folder. A test puts a file in
 * place or leaves it out, loads, and then compares the provider's values, the bytes on disk and
 * the log records. Three tests load twice, because only a second start shows that the device ID
 * made by the first one reached the file.
 */
#include "internal/config/load.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/config/template.h"
#include "internal/config/testing/replaced.h"
#include "internal/testsupport/testsupport.h"

namespace qb::config {
namespace {

using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::VariantWith;
using testing::Replaced;
using testsupport::AttrOf;
using testsupport::ModeOf;
using testsupport::ReadFile;
using testsupport::RecordingHandler;
using testsupport::WriteFile;

// A fixed ID, so that a kept ID can be told from a newly generated one.
constexpr char kOldID[] = "01HZZZZZZZZZZZZZZZZZZZZZZZ";

// HOME is a fresh folder and no QUARN_BRENK_ variable is set; the
// environment as it was comes back at the end.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A variable left over from the developer's shell would override values from the file, or
    // point Load at another file.
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", home().string());
  }

  const std::filesystem::path& home() const { return home_.path(); }
  // Spelled out here instead of asked from the program, so a change of the folder's name shows up.
  // Holds only while no profile is set.
  std::filesystem::path DataDir() const { return home() / "Library" / "Application Support" / "QuarnBrenk"; }
  std::filesystem::path DefaultPath() const { return DataDir() / "quarn-brenk.toml"; }

  // Uses EXPECT because ASSERT needs a function that returns void. A failed load gives nullptr, so
  // callers check the result before they use it.
  std::shared_ptr<WritableProvider> MustLoad() {
    auto loaded = Load(logging::Logger(handler_));
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().Message());
    return loaded ? *loaded : nullptr;
  }

  // Records pile up over every load of one test; an unchanged count after a second load means that
  // load logged nothing.
  std::vector<logging::Record> Logged() const { return handler_->Records(); }

  // Declared before env_ and so destroyed after it: HOME is put back while this object still
  // exists.
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
  std::shared_ptr<RecordingHandler> handler_ = std::make_shared<RecordingHandler>();
};

// The profile becomes a slug: " Dev Till#2 " loses its outer spaces, turns to lower case and gets
// hyphens, giving "dev-till-2". An empty file variable counts as unset, and a named file wins over
// the profile.
TEST_F(LoadTest, ConfigPathFollowsTheProfileUnlessAFileIsNamed) {
  struct Case {
    const char* profile;      // nullptr: unset
    const char* config_file;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {nullptr, nullptr, "Library/Application Support/QuarnBrenk/quarn-brenk.toml"},
      {" Dev Till#2 ", nullptr, "Library/Application Support/QuarnBrenk-dev-till-2/quarn-brenk-dev-till-2.toml"},
      {"dev", "", "Library/Application Support/QuarnBrenk-dev/quarn-brenk-dev.toml"},
      {nullptr, "/srv/till/custom.toml", "/srv/till/custom.toml"},
      {"dev", "/srv/till/custom.toml", "/srv/till/custom.toml"},
  };
  for (const auto& c : cases) {
    // Both variables are set or unset for each row, since the environment carries over from the
    // row before.
    c.profile ? env_.Set("QUARN_BRENK_PROFILE", c.profile) : env_.Unset("QUARN_BRENK_PROFILE");
    c.config_file ? env_.Set("QUARN_BRENK_CONFIG_FILE", c.config_file) : env_.Unset("QUARN_BRENK_CONFIG_FILE");
    std::string expected = c.expected.starts_with("/") ? c.expected : (home() / c.expected).string();
    EXPECT_EQ(ConfigPath(), expected) << (c.profile ? c.profile : "-") << " " << (c.config_file ? c.config_file : "-");
  }
}

TEST_F(LoadTest, FirstStartWritesTheTemplateWithANewDeviceIDThatTheNextStartReads) {
  auto first = MustLoad();
  ASSERT_NE(first, nullptr);
  std::string id = first->GetString("app.device_id");
  // The 26 characters of a ULID; its alphabet leaves out I, L, O and U.
  EXPECT_THAT(id, MatchesRegex("[0-9A-HJKMNP-TV-Z]{26}"));
  std::string written = ReadFile(DefaultPath());
  // Only the ID's line differs, so the template's comments and other values come through
  // untouched.
  EXPECT_EQ(written, Replaced(std::string(ConfigTemplate()), "device_id = \"\"", "device_id = \"" + id + "\""));
  EXPECT_EQ(ModeOf(DataDir()), 0700u);
  EXPECT_EQ(ModeOf(DefaultPath()), 0600u);
  EXPECT_EQ(first->ConfigFilePath(), DefaultPath().string());

  auto second = MustLoad();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetString("app.device_id"), id);
  EXPECT_EQ(ReadFile(DefaultPath()), written);
  // The template has an empty device_id line to fill, so neither load has reason to warn.
  EXPECT_TRUE(Logged().empty());
}

TEST_F(LoadTest, CorruptFileIsBackedUpAndRegeneratedWithItsDeviceID) {
  std::filesystem::create_directories(DataDir());
  // The doubled equals sign breaks the parse, while the ID's line above it stays readable.
  std::string corrupt = std::string("[app]\n  device_id = \"") + kOldID + "\"\ntheme = = broken\n";
  WriteFile(DefaultPath(), corrupt);

  auto provider = MustLoad();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->GetString("app.device_id"), kOldID);
  std::string backup = DefaultPath().string() + ".bak";
  EXPECT_EQ(ReadFile(backup), corrupt);
  // A rename keeps the mode the old file had, so the backup needs its own chmod.
  EXPECT_EQ(ModeOf(backup), 0600u);
  EXPECT_EQ(ReadFile(DefaultPath()),
            Replaced(std::string(ConfigTemplate()), "device_id = \"\"", std::string("device_id = \"") + kOldID + "\""));

  auto logged = Logged();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].level, logging::Level::kWarn);
  EXPECT_EQ(logged[0].message, "config file is corrupt, regenerating from defaults");
  EXPECT_EQ(AttrOf(logged[0], "path"), logging::Value(DefaultPath().string()));
  // The wording belongs to the parser; only its presence is checked.
  EXPECT_THAT(AttrOf(logged[0], "error"), VariantWith<std::string>(Not(IsEmpty())));
  EXPECT_EQ(logged[1].level, logging::Level::kInfo);
  EXPECT_EQ(logged[1].message, "config regenerated successfully");
  EXPECT_EQ(AttrOf(logged[1], "backup"), logging::Value(backup));
}

TEST_F(LoadTest, HandWrittenFileWithoutTheEmptyIDLineKeepsItsGeneratedID) {
  std::filesystem::path path = home() / "till.toml";
  env_.Set("QUARN_BRENK_CONFIG_FILE", path.string());
  WriteFile(path, "[ui]\ntheme = \"dark\"\n");

  auto first = MustLoad();
  ASSERT_NE(first, nullptr);
  std::string id = first->GetString("app.device_id");
  // The missing table is added at the end, after a blank line, and the lines written by hand stay
  // as they were.
  EXPECT_EQ(ReadFile(path), "[ui]\ntheme = \"dark\"\n\n[app]\ndevice_id = \"" + id + "\"\n");
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_EQ(Logged()[0].level, logging::Level::kWarn);

  auto second = MustLoad();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetString("app.device_id"), id);
  EXPECT_EQ(second->GetString("ui.theme"), "dark");
  // Still the one warning from the first load: the second finds the ID and does not touch the
  // file.
  EXPECT_EQ(Logged().size(), 1u);
}

// Every way TOML nests, 100,000 levels deep: the parser never sees such a
// file (it would build and destroy the tree by recursion and exhaust the
// stack), which is recovered like any corrupt file.
TEST_F(LoadTest, AFileNestedTooDeeplyIsRecoveredLikeAnyCorruptFile) {
  constexpr int kLevels = 100000;
  auto repeated = [](std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  struct Form {
    const char* name;
    std::string text;
  } forms[] = {
      {"dotted_key", "[x]\n" + repeated("a.", kLevels) + "a = 1\n"},
      {"table_header", "[" + repeated("a.", kLevels) + "a]\nb = 1\n"},
      {"arrays", "x = " + repeated("[", kLevels) + repeated("]", kLevels) + "\n"},
      {"inline_tables", "x = " + repeated("{a=", kLevels) + "1" + repeated("}", kLevels) + "\n"},
      {"dotted_key_in_inline_table", "x = { " + repeated("a.", kLevels) + "a = 1 }\n"},
      {"inline_tables_in_arrays", "x = " + repeated("[{a=", kLevels) + "1" + repeated("}]", kLevels) + "\n"},
  };
  std::filesystem::create_directories(DataDir());
  for (const auto& form : forms) {
    // The ID stands ahead of the deep part, and must be recovered although the file as a whole is
    // refused.
    std::string deep = std::string("[app]\ndevice_id = \"") + kOldID + "\"\n" + form.text;
    WriteFile(DefaultPath(), deep);

    auto provider = MustLoad();
    ASSERT_NE(provider, nullptr) << form.name;
    EXPECT_EQ(provider->GetString("app.device_id"), kOldID) << form.name;
    EXPECT_EQ(ReadFile(DefaultPath().string() + ".bak"), deep) << form.name;
    // Earlier forms have logged too, so the last record is the one that counts; back() needs a
    // list that is not empty.
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ(Logged().back().message, "config regenerated successfully") << form.name;
  }
}

TEST_F(LoadTest, HandEditedFormsKeepTheirDeviceID) {
  std::filesystem::path path = home() / "till.toml";
  env_.Set("QUARN_BRENK_CONFIG_FILE", path.string());
  struct Form {
    const char* text;
    bool decoy;  // holds `device_id = ""` in a comment or a string
  } forms[] = {
      {"[ app ]\ndevice_id = \"\"\n", false},
      {"[app]\n\"device_id\" = \"\"\n", false},
      {"[app]\ndevice_id=\"\"\n", false},
      {"app.device_id = ''\n", false},
      {"app = { device_id = \"\" }\n", false},
      {"app = { log_level = \"info\" }\n", false},
      {"# device_id = \"\"\n[app]\nlog_level = \"info\"\n", true},
      {"[app]\nnote = \"\"\"\ndevice_id = \"\"\n\"\"\"\n", true},
      {"\xEF\xBB\xBF[app]\ndevice_id = \"\"\n", false},
      {"\xEF\xBB\xBF[app]\nlog_level = \"info\"\n", false},
  };
  for (const auto& form : forms) {
    WriteFile(path, form.text);
    auto first = MustLoad();
    ASSERT_NE(first, nullptr);
    std::string id = first->GetString("app.device_id");
    auto second = MustLoad();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetString("app.device_id"), id) << form.text;
    std::string written = ReadFile(path);
    // A placeholder that is the real key must be gone after the ID is set, while the same
    // characters in a comment or a multi-line string must survive.
    EXPECT_EQ(written.find("device_id = \"\"") != std::string::npos, form.decoy) << written;
    EXPECT_EQ(written.starts_with("\xEF\xBB\xBF"), std::string_view(form.text).starts_with("\xEF\xBB\xBF"))
        << "a byte-order mark stays where it was";
  }
}

TEST_F(LoadTest, FileOverDefaultsAndEnvironmentOverFile) {
  std::filesystem::path path = home() / "till.toml";
  env_.Set("QUARN_BRENK_CONFIG_FILE", path.string());
  WriteFile(path, "[app]\ndevice_id = \"01J0000000000000000000TILL\"\n[ui]\ntheme = \"light\"\n"
                  "[events]\nworkers = 3\n[print]\nspooler_workers = 4\n[connect.retry]\nlimit = 2.5\n");
  env_.Set("QUARN_BRENK_UI_THEME", "dark");
  // Every underscore becomes a dot, so this sets events.buffer.size, and events.buffer_size keeps
  // its default of 100.
  env_.Set("QUARN_BRENK_EVENTS_BUFFER_SIZE", "5");
  env_.Set("QUARN_BRENK_PRINT_SPOOLER_WORKERS", "9");
  // The bare prefix leaves no key name; it is skipped, and the empty key read below stays absent.
  env_.Set("QUARN_BRENK_", "ignored");

  auto provider = MustLoad();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->Get("ui.theme"), Value(std::string("dark")));
  EXPECT_EQ(provider->Get("events.workers"), Value(std::int64_t{3}));
  EXPECT_EQ(provider->Get("events.buffer_size"), Value(std::int64_t{100}));
  // Values from the environment are stored as text, unlike the integer 3 read from the file.
  EXPECT_EQ(provider->Get("events.buffer.size"), Value(std::string("5")));
  EXPECT_EQ(provider->GetInt("print.spooler_workers"), 4);
  EXPECT_EQ(provider->GetString("print.spooler.workers"), "9");
  // QUARN_BRENK_CONFIG_FILE carries the prefix too, so it also appears as the key config.file.
  EXPECT_EQ(provider->GetString("config.file"), path.string());
  EXPECT_EQ(provider->Get(""), std::nullopt);
  EXPECT_EQ(provider->Sub("connect")->GetFloat("retry.limit"), 2.5);
  EXPECT_EQ(provider->GetString("app.log_level"), "info");
}

TEST_F(LoadTest, FolderThatCannotBeMadeFailsTheStart) {
  // A dangling link where the folder should be.
  std::filesystem::create_symlink(home() / "missing" / "target", home() / "link");
  // Nothing is found behind the dangling link, so Load takes the path of a first start and fails
  // at making the folder.
  env_.Set("QUARN_BRENK_CONFIG_FILE", (home() / "link" / "c.toml").string());
  auto loaded = Load(logging::Logger(handler_));
  ASSERT_FALSE(loaded);
  // Load and the step that creates the file each put their own prefix before the error from mkdir.
  EXPECT_EQ(loaded.error().Message(), "create default config: create config dir: mkdir " + (home() / "link").string() +
                                          ": No such file or directory");
}

}  // namespace
}  // namespace qb::config
