/*
 * Drives the whole module through its public methods and the bus, with a fake transport, installer
 * and clock in place of the network, the platform and real time. A test serves a manifest and
 * artifact, starts the module, waits for an event or log record and then checks what was recorded.
 * The work runs on other threads, so each step waits for a visible effect of the one before. Tests
 * that expect an absence call Drain first, which stops the module and then the bus, so that late
 * events are counted too.
 */
#include "internal/modules/updater/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fmt/format.h>

#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/updater/digest.h"
#include "internal/modules/updater/testing/fake_transport.h"
#include "internal/modules/updater/testing/recorders.h"
#include "internal/modules/updater/topics.h"
#include "internal/testsupport/testsupport.h"

namespace qb::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AttrOf;
using testing::FakeTransport;
using testing::kWait;
using testing::Recorder;
using testing::WaitableLog;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records the calls instead of installing and returns a result the test chooses, success by
// default. Apply runs on one of the module's tasks while the test reads from its own thread, so
// the mutex guards all the fields and the getters return copies.
class FakeSelfUpdater final : public selfupdate::SelfUpdater {
 public:
  Status Apply(const std::string& artifact, const selfupdate::Relaunch& relaunch) override {
    std::lock_guard lock(mu_);
    applied_.push_back(artifact);
    args_ = relaunch.args;
    cv_.notify_all();
    return result_;
  }
  void SetResult(Status result) {
    std::lock_guard lock(mu_);
    result_ = std::move(result);
  }
  // Counts the calls since construction, not since the last wait, so a call made earlier satisfies
  // it at once. Returns false when kWait runs out.
  bool WaitForApply(int count = 1) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] { return static_cast<int>(applied_.size()) >= count; });
  }
  std::vector<std::string> Applied() {
    std::lock_guard lock(mu_);
    return applied_;
  }
  std::vector<std::string> Args() {
    std::lock_guard lock(mu_);
    return args_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> applied_;
  std::vector<std::string> args_;
  Status result_ = Ok();
};

// Holds the fakes and builds one module at a time around them. The bus, recorder, transport and
// installer outlive a module, so their counts add up when a test starts several.
class UpdaterModuleTest : public ::testing::Test {
 protected:
  const std::string kManifestURL = "https://u.example/downloads/brenk/latest.json";
  const std::string kArtifactURL = "https://u.example/downloads/brenk/quarn-brenk-1.5.0.tar.gz";
  const std::string kArtifact = std::string(150 * 1024, 'z');

  void SetUp() override {
    // Settings from the developer's own environment would otherwise leak into the module under
    // test; HOME moves into the temporary folder for the same reason.
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", dir_.path().string());
    ASSERT_TRUE(bus_->Start());
  }
  void TearDown() override {
    // The module goes first because its last tasks may still publish. After Drain this is a second
    // Stop, which the module allows.
    if (module_) (void)module_->Stop(Context::Background());
    bus_->Stop();
  }

  std::string Sha() const {
    Sha256 hasher;
    hasher.Update(kArtifact);
    return hasher.HexDigest();
  }
  // An empty sha stands for the artifact's true digest. The doubled braces are fmt's escape for a
  // single brace in the JSON.
  std::string ManifestJSON(const std::string& version, const std::string& platform = "test-os",
                           const std::string& sha = "") const {
    return fmt::format(
        R"({{"version":"{}","releaseDate":"2025-03-01","releaseNotes":"Notes","platforms":{{"{}":{{"url":"{}","fileName":"quarn-brenk-1.5.0.tar.gz","fileSizeHuman":"150 KB","sha256":"{}"}}}}}})",
        version, platform, kArtifactURL, sha.empty() ? Sha() : sha);
  }
  void Serve(const std::string& manifest) {
    transport_->Set(kManifestURL, {.body = manifest});
    // The artifact's 153600 bytes in chunks of 8192 make 18 full chunks and one of 6144, so a
    // download passes through many steps and not a single write.
    transport_->Set(kArtifactURL, {.body = kArtifact, .chunk = 8 * 1024});
  }
  std::string ArtifactPath() const { return (updates_ / "quarn-brenk-1.5.0.tar.gz").string(); }

  Status InitModule(config::Store settings = {}, std::string version = "v1.4.6") {
    // emplace leaves an existing key alone, so a manifest URL supplied by a test would win over
    // this default.
    settings.emplace("updater.manifest_url", kManifestURL);
    auto config = config::NewProvider(std::move(settings), (dir_.path() / "config.toml").string());
    module_ = NewModule({.http = transport_,
                         .installer = installer_,
                         .clock = clock_,
                         .updates_dir = updates_.string(),
                         .platform_key = "test-os"});
    core::ModuleDeps deps;
    deps.EventBus = bus_;
    deps.Config = config->Sub("updater");
    deps.Logger = logging::Logger(log_);
    deps.AppVersion = std::move(version);
    return module_->Init(Context::Background(), deps);
  }
  // Headless mode and relaunch are set between Init and Start, as Start reads the headless flag. A
  // failed ASSERT here leaves only this helper; the test itself goes on.
  void StartModule(config::Store settings = {}, std::string version = "v1.4.6", bool headless = false) {
    ASSERT_TRUE(InitModule(std::move(settings), std::move(version)));
    module_->SetHeadless(headless);
    module_->SetRelaunch({.args = {"-headless", "-debug"}, .before = {}, .after_failure = {}});
    ASSERT_TRUE(module_->Start(Context::Background()));
  }
  void Publish(const events::Topic<events::NoPayload>& topic) {
    ASSERT_TRUE(events::Publish(*bus_, Context::Background(), topic));
  }
  // Lets the loop's ticker fire once it is waiting.
  void NextTick(clock::Duration interval = kDefaultCheckInterval) {
    // Advancing the clock before the loop waits on its ticker could lose the tick, and the test
    // would then wait for a check that does not come.
    ASSERT_TRUE(clock_->BlockUntil(Context::Background(), 1));
    clock_->Advance(interval);
  }
  // Stops the module and delivers what the bus still holds.
  void Drain() {
    // module_ is empty when a test has already stopped and released it; the bus still has to be
    // stopped.
    if (module_) {
      ASSERT_TRUE(module_->Stop(Context::Background()));
    }
    bus_->Stop();
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  fs::path updates_ = dir_.path() / "data" / "updates";
  std::shared_ptr<WaitableLog> log_ = std::make_shared<WaitableLog>();
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 200, logging::Discard());
  // Built from *bus_, so it must stay declared after it. It exists before any module starts and
  // therefore also sees the first events.
  Recorder recorder_{*bus_};
  std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
  std::shared_ptr<FakeSelfUpdater> installer_ = std::make_shared<FakeSelfUpdater>();
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<Module> module_;
};

TEST_F(UpdaterModuleTest, IdentifiesItselfAndRefusesABadManifestURL) {
  ASSERT_TRUE(InitModule());
  EXPECT_EQ(module_->ID(), "updater");
  EXPECT_EQ(module_->Name(), "Auto-Updater");
  EXPECT_TRUE(module_->Dependencies().empty());
  EXPECT_EQ(module_->HealthCheck().State, core::kHealthOK);
  EXPECT_EQ(module_->HealthCheck().Message, "updater running");

  auto config = config::NewProvider({{"updater.manifest_url", "http://u.example/latest.json"}}, "");
  auto bad = NewModule({.http = transport_, .installer = installer_, .clock = clock_, .updates_dir = updates_.string()});
  core::ModuleDeps deps;
  deps.EventBus = bus_;
  deps.Config = config->Sub("updater");
  auto s = bad->Init(Context::Background(), deps);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "manifest_url: update URL must be absolute HTTPS without credentials or fragment");
}

// The suffix "-dirty" marks the version as a development build. Both requests are published to
// show that the module does not merely skip its own checks but leaves requests unanswered too.
TEST_F(UpdaterModuleTest, ADevBuildNeverChecksNorDownloads) {
  Serve(ManifestJSON("1.5.0"));
  StartModule({}, "v1.4.6-dirty");
  EXPECT_TRUE(log_->WaitFor("dev build detected, skipping update checks"));
  Publish(kUpdateRequested);
  Publish(kInstallRequested);
  Drain();
  EXPECT_TRUE(transport_->Seen().empty());
  EXPECT_TRUE(installer_->Applied().empty());
  EXPECT_TRUE(recorder_.Failures().empty());
  EXPECT_EQ(module_->HealthCheck().State, core::kHealthOK);
}

TEST_F(UpdaterModuleTest, AnnouncesNothingWhenUpToDateOrWithoutThisPlatform) {
  Serve(ManifestJSON("1.4.6"));
  // The interval set here has to match the one passed to NextTick below, or the advanced clock
  // would not reach the tick.
  StartModule({{"updater.check_interval_seconds", std::int64_t{60}}});
  ASSERT_TRUE(log_->WaitFor("up to date"));

  Serve(ManifestJSON("1.5.0", "other-os"));
  NextTick(60s);
  ASSERT_TRUE(log_->WaitFor("no artifact for platform"));
  auto warning = log_->With("no artifact for platform").front();
  EXPECT_EQ(warning.level, logging::Level::kWarn);
  EXPECT_EQ(AttrOf(warning, "platform"), logging::Value(std::string("test-os")));
  Drain();
  EXPECT_TRUE(recorder_.Events().empty());
  EXPECT_EQ(transport_->Count(kArtifactURL), 0);
}

TEST_F(UpdaterModuleTest, DownloadsANewerVersionOnceAndAnnouncesItInOrder) {
  Serve(ManifestJSON("1.5.0"));
  StartModule();
  ASSERT_TRUE(recorder_.WaitFor(kUpdateReady));

  auto events = recorder_.Events();
  // The smallest complete sequence is available, one progress, complete and ready. The index
  // arithmetic below relies on at least these four.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().Type, kUpdateAvailable.Name);
  auto available = *events.front().As<std::shared_ptr<const UpdateAvailablePayload>>();
  EXPECT_EQ(available->Version, "1.5.0");
  EXPECT_EQ(available->DownloadURL, kArtifactURL);
  EXPECT_EQ(available->FileName, "quarn-brenk-1.5.0.tar.gz");
  EXPECT_EQ(available->SHA256, Sha());
  // Covers the progress events between the first event and the last two. With six events it visits
  // 1, 2 and 3; writing i + 2 on the left avoids subtracting from an unsigned size.
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    ASSERT_EQ(events[i].Type, kDownloadProgress.Name);
    auto progress = *events[i].As<std::shared_ptr<const DownloadProgressPayload>>();
    EXPECT_EQ(progress->BytesTotal, static_cast<std::int64_t>(kArtifact.size()));
  }
  auto last_progress = *events[events.size() - 3].As<std::shared_ptr<const DownloadProgressPayload>>();
  EXPECT_EQ(last_progress->BytesDownloaded, static_cast<std::int64_t>(kArtifact.size()));
  EXPECT_DOUBLE_EQ(last_progress->Percent, 1.0);
  EXPECT_EQ(events[events.size() - 2].Type, kDownloadComplete.Name);
  auto ready = *events.back().As<std::shared_ptr<const UpdateReadyPayload>>();
  EXPECT_EQ(ready->ArtifactPath, ArtifactPath());
  EXPECT_EQ(ready->Version, "1.5.0");
  EXPECT_EQ(testsupport::ReadFile(ArtifactPath()), kArtifact);

  // Later checks stay silent about a version already downloaded.
  NextTick();
  ASSERT_TRUE(log_->WaitFor("already notified for version, skipping re-download"));
  Drain();
  EXPECT_EQ(recorder_.Count(kUpdateAvailable), 1);
  // Two manifest fetches but one artifact fetch: the second check did run, and it was the recorded
  // version that stopped the download.
  EXPECT_EQ(transport_->Count(kManifestURL), 2);
  EXPECT_EQ(transport_->Count(kArtifactURL), 1);
}

TEST_F(UpdaterModuleTest, ASecondDownloadRequestWhileOneRunsReturnsAtOnce) {
  Serve(ManifestJSON("1.5.0"));
  // The artifact's response is held back, so the download is certain to be running when the
  // requests arrive. Waiting for its request and then for both log records removes any dependence
  // on timing.
  transport_->Hold(kArtifactURL);
  StartModule();
  ASSERT_TRUE(transport_->WaitForCount(kArtifactURL, 1));
  Publish(kUpdateRequested);
  Publish(kUpdateRequested);
  ASSERT_TRUE(log_->WaitFor("download already in progress", 2));
  transport_->Release();
  ASSERT_TRUE(recorder_.WaitFor(kUpdateReady));
  Drain();
  EXPECT_EQ(transport_->Count(kArtifactURL), 1);
  EXPECT_EQ(recorder_.Count(kUpdateReady), 1);
}

TEST_F(UpdaterModuleTest, ADigestMismatchLeavesNoFileAndIsPublished) {
  // Well formed but wrong, so the manifest passes validation and the failure appears only once the
  // downloaded bytes have been hashed.
  Serve(ManifestJSON("1.5.0", "test-os", std::string(64, 'f')));
  StartModule();
  ASSERT_TRUE(recorder_.WaitFor(kDownloadFailed));
  EXPECT_THAT(recorder_.Failures(),
              ElementsAre("checksum mismatch: got " + Sha() + ", want " + std::string(64, 'f')));
  EXPECT_FALSE(fs::exists(ArtifactPath()));
  // The unfinished file must be gone as well, not just the final name.
  EXPECT_FALSE(fs::exists(ArtifactPath() + ".partial"));
  ASSERT_TRUE(log_->WaitFor("update download failed"));
  EXPECT_EQ(AttrOf(log_->With("update download failed").front(), "consecutive_failures"), logging::Value(std::int64_t{1}));
  EXPECT_EQ(recorder_.Count(kUpdateReady), 0);
}

TEST_F(UpdaterModuleTest, PersistentFetchFailuresBecomeErrorsUntilASuccess) {
  StartModule();  // nothing served: every fetch fails
  ASSERT_TRUE(log_->WaitFor("update check failed"));
  NextTick();
  ASSERT_TRUE(log_->WaitFor("update check failed", 2));
  NextTick();
  ASSERT_TRUE(log_->WaitFor("update manifest fetch failing persistently"));
  auto record = log_->With("update manifest fetch failing persistently").front();
  EXPECT_EQ(record.level, logging::Level::kError);
  EXPECT_EQ(AttrOf(record, "consecutive_failures"), logging::Value(std::int64_t{3}));
  EXPECT_EQ(AttrOf(record, "manifest_url"), logging::Value(kManifestURL));

  Serve(ManifestJSON("1.4.6"));
  NextTick();
  ASSERT_TRUE(log_->WaitFor("up to date"));
  transport_->Set(kManifestURL, {.status = 500});
  NextTick();
  // Three in total: the two warnings from the start and this new one. The persistent failure in
  // between has a different message and does not count. The value 1 checked below shows that the
  // successful fetch reset the counter.
  ASSERT_TRUE(log_->WaitFor("update check failed", 3));
  EXPECT_EQ(AttrOf(log_->With("update check failed").back(), "consecutive_failures"), logging::Value(std::int64_t{1}));
}

TEST_F(UpdaterModuleTest, InstallChecksTheArtifactBeforeApplying) {
  Serve(ManifestJSON("1.5.0"));
  StartModule();
  ASSERT_TRUE(recorder_.WaitFor(kUpdateReady));

  // Only the installer fails here, so the downloaded artifact stays on record and the second
  // request below reaches the digest check.
  installer_->SetResult(Fail(std::string("disk image damaged")));
  Publish(kInstallRequested);
  ASSERT_TRUE(installer_->WaitForApply());
  ASSERT_TRUE(recorder_.WaitFor(kDownloadFailed));
  EXPECT_THAT(installer_->Applied(), ElementsAre(ArtifactPath()));
  EXPECT_THAT(installer_->Args(), ElementsAre("-headless", "-debug"));
  EXPECT_EQ(recorder_.Count(kInstallStarting), 1);
  EXPECT_THAT(recorder_.Failures(), ElementsAre("install failed: disk image damaged"));

  // Altered on disk: refused, forgotten, and fetched again at the next check.
  testsupport::WriteFile(ArtifactPath(), "tampered");
  // The module lowers its installing flag before it publishes the failure, so having seen that
  // event the test can ask again without being ignored.
  Publish(kInstallRequested);
  ASSERT_TRUE(recorder_.WaitFor(kDownloadFailed, 2));
  EXPECT_EQ(recorder_.Failures().back(),
            "install failed: artifact integrity check failed (file corrupted or tampered with)");
  EXPECT_EQ(installer_->Applied().size(), 1u);
  // The mismatch cleared the recorded version, so this check treats 1.5.0 as new, announces it a
  // second time and replaces the altered file.
  NextTick();
  ASSERT_TRUE(recorder_.WaitFor(kUpdateReady, 2));
  EXPECT_EQ(recorder_.Count(kUpdateAvailable), 2);
  EXPECT_EQ(testsupport::ReadFile(ArtifactPath()), kArtifact);
}

TEST_F(UpdaterModuleTest, AnInstallRequestBeforeAnyDownloadFails) {
  Serve(ManifestJSON("1.4.6"));
  StartModule();
  // No wait for the first check is needed: 1.4.6 is not newer, so there is no artifact path
  // whichever task runs first.
  Publish(kInstallRequested);
  ASSERT_TRUE(recorder_.WaitFor(kDownloadFailed));
  EXPECT_THAT(recorder_.Failures(), ElementsAre("install failed: no downloaded artifact"));
  EXPECT_TRUE(installer_->Applied().empty());
}

TEST_F(UpdaterModuleTest, HeadlessInstallsTheFirstReadyUpdateOnItsOwn) {
  Serve(ManifestJSON("1.5.0"));
  StartModule({}, "v1.4.6", /*headless=*/true);
  ASSERT_TRUE(installer_->WaitForApply());
  EXPECT_THAT(installer_->Applied(), ElementsAre(ArtifactPath()));
  ASSERT_TRUE(log_->WaitFor("headless mode: auto-installing downloaded update"));
  // A later "ready" does not install again.
  ASSERT_TRUE(events::Publish(*bus_, Context::Background(), kUpdateReady, std::make_shared<const UpdateReadyPayload>()));
  // Lets the extra event be delivered and handled before the counts are read; otherwise a second
  // install request could still be on its way.
  Drain();
  EXPECT_EQ(recorder_.Count(kInstallRequested), 1);
  EXPECT_EQ(installer_->Applied().size(), 1u);
}

TEST_F(UpdaterModuleTest, NothingInstallsItselfWithoutARequestOtherwise) {
  struct Case {
    config::Store settings;
    bool headless;
  } cases[] = {
      {{{"updater.headless_auto_install", false}}, true},
      {{{"updater.headless_auto_install", std::string("false")}}, true},
      {{}, false},
  };
  int round = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.headless ? "headless" : "window");
    Serve(ManifestJSON("1.5.0"));
    StartModule(c.settings, "v1.4.6", c.headless);
    // The recorder spans all rounds, so the third round waits for the third event. Each round
    // downloads again because the record of finished versions belongs to the module, which is new
    // each time.
    ASSERT_TRUE(recorder_.WaitFor(kUpdateReady, ++round));
    ASSERT_TRUE(module_->Stop(Context::Background()));
    module_.reset();
  }
  // The modules are already gone, so this only stops the bus and has it deliver what remains
  // before the absence of install requests is checked.
  Drain();
  EXPECT_EQ(recorder_.Count(kInstallRequested), 0);
  EXPECT_TRUE(installer_->Applied().empty());
}

}  // namespace
}  // namespace qb::updater
