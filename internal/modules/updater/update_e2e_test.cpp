// The updater against a fake update host over HTTPS on 127.0.0.1, with the
// real HTTP client and, on Linux, the real installer swapping a program
// folder in a temporary directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/httpx/client.h"
#include "internal/modules/updater/digest.h"
#include "internal/modules/updater/module.h"
#include "internal/modules/updater/testing/recorders.h"
#include "internal/modules/updater/topics.h"
#include "internal/platform/selfupdate/tarball_updater.h"
#include "internal/process/runner.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/test_pki.h"

namespace qb::updater {
namespace {

namespace fs = std::filesystem;
using testing::Recorder;
using testing::WaitableLog;
using ::testing::ElementsAre;

// Joins the real module, HTTP client and installer to a local TLS host. SetUp prepares an
// installed folder with "old program" and an archive with the new one. A test calls Publish()
// before StartHeadless(), because the module goes looking for the manifest by itself once it is
// started. Starting a program and exiting are only written to the journal.
class UpdateHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings from the developer's own environment must not reach the test, and HOME points into
    // the temporary directory.
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", dir_.path().string());
    auto pki = fakes::MakeTestPki(dir_.path().string());
    // A fatal failure here skips the test body but still runs TearDown, so TearDown has to cope
    // with a null module_.
    ASSERT_TRUE(pki) << pki.error().Message();
    pki_ = *pki;
    host_ = fakes::HttpFake::Start(fakes::TlsFiles{pki_.cert_file, pki_.key_file});
    ASSERT_TRUE(bus_->Start());

    fs::create_directories(installed_);
    testsupport::WriteFile(installed_ / selfupdate::kProgramName, "old program");
    archive_ = MakeArchive();
  }
  void TearDown() override {
    // The module was given the bus at Init, so it is stopped while the bus still runs.
    if (module_) (void)module_->Stop(Context::Background());
    bus_->Stop();
  }

  std::string MakeArchive() {
    fs::path source = dir_.path() / "release";
    fs::create_directories(source / "quarn-brenk");
    testsupport::WriteFile(source / "quarn-brenk" / "quarn-brenk", "new program " + std::string(100 * 1024, '#'));
    fs::path archive = dir_.path() / "release.tar.gz";
    auto packed = process::Run(Context::Background(), {.program = "tar",
                                                       .args = {"-czf", archive.string(), "-C", source.string(), "."}});
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed tar is reported
    // and the read still follows.
    EXPECT_TRUE(packed && packed->Success());
    return testsupport::ReadFile(archive);
  }
  // Hashes the very bytes the host serves, so the manifest's sha256 matches the download.
  std::string ArchiveSha() const {
    Sha256 hasher;
    hasher.Update(archive_);
    return hasher.HexDigest();
  }

  // The manifest points at /dl/latest, which redirects to `artifact_location`.
  void Publish(const std::string& artifact_location) {
    // Doubled braces come out of fmt as single ones; the three plain pairs take the platform key,
    // the base URL and the checksum.
    std::string manifest = fmt::format(
        R"({{"version":"1.5.0","releaseDate":"2025-03-01","releaseNotes":"Notes","platforms":{{"{}":{{"url":"{}/dl/latest","fileName":"quarn-brenk-1.5.0.tar.gz","fileSizeHuman":"1 MB","sha256":"{}"}}}}}})",
        selfupdate::kPlatformKey, host_->BaseUrl(), ArchiveSha());
    // The handlers are called after Publish() has returned, so this one and the next capture their
    // strings by value.
    host_->On("GET", "/downloads/brenk/latest.json", [manifest](const fakes::RecordedRequest&) {
      return fakes::Reply{.body = manifest, .content_type = "application/json"};
    });
    host_->On("GET", "/dl/latest", [artifact_location](const fakes::RecordedRequest&) {
      return fakes::Reply{.status = 302, .headers = {{"Location", artifact_location}}, .body = "moved"};
    });
    host_->On("GET", "/cdn/quarn-brenk-1.5.0.tar.gz", [this](const fakes::RecordedRequest&) {
      return fakes::Reply{.body = archive_, .content_type = "application/gzip"};
    });
  }

  void StartHeadless() {
    selfupdate::ProcessControl control;
    // A real exit would end the test process, so both callbacks just write to the journal. They
    // lock because they may run on another thread than the test's.
    control.start = [this](const process::Command& command) {
      std::lock_guard lock(mu_);
      journal_.push_back(command.program);
      for (const auto& arg : command.args) journal_.push_back(arg);
      return Status(Ok());
    };
    control.exit = [this](int status) {
      std::lock_guard lock(mu_);
      journal_.push_back(fmt::format("exit {}", status));
    };
    module_ = NewModule({.http = httpx::NewClient({.ca_file = pki_.ca_file}),
                         .installer = std::make_shared<selfupdate::TarballSelfUpdater>(
                             selfupdate::TarballOptions{.install_dir = installed_.string(), .control = control}),
                         .clock = clock_,
                         .updates_dir = (dir_.path() / "updates").string()});
    // Sub("updater") below hands the module its own section, where this key is plain manifest_url.
    auto config = config::NewProvider(
        {{"updater.manifest_url", host_->BaseUrl() + "/downloads/brenk/latest.json"}}, "");
    core::ModuleDeps deps;
    deps.EventBus = bus_;
    deps.Config = config->Sub("updater");
    deps.Logger = logging::Logger(log_);
    // Older than the published 1.5.0, so there is an update to install; the User-Agent check
    // expects this same text.
    deps.AppVersion = "v1.4.6";
    ASSERT_TRUE(module_->Init(Context::Background(), deps));
    module_->SetHeadless(true);
    auto release_lock = [this] {
      std::lock_guard lock(mu_);
      journal_.push_back("release lock");
    };
    module_->SetRelaunch({.args = {"-headless"}, .before = release_lock, .after_failure = {}});
    ASSERT_TRUE(module_->Start(Context::Background()));
  }

  std::vector<std::string> Journal() {
    std::lock_guard lock(mu_);
    return journal_;
  }

  // Comes first because installed_ is built from its path; members are destroyed in reverse order,
  // so the directory also outlives the others.
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
  fakes::TestPki pki_;
  std::unique_ptr<fakes::HttpFake> host_;
  fs::path installed_ = dir_.path() / "opt" / "quarn-brenk";
  std::string archive_;
  std::shared_ptr<WaitableLog> log_ = std::make_shared<WaitableLog>();
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 200, logging::Discard());
  Recorder recorder_{*bus_};
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<Module> module_;
  std::mutex mu_;
  std::vector<std::string> journal_;
};

TEST_F(UpdateHostTest, HeadlessDownloadsThroughARedirectInstallsAndRelaunches) {
  Publish("/cdn/quarn-brenk-1.5.0.tar.gz");
  StartHeadless();
  // The installation runs in the background, so the test waits until it has begun before it calls
  // Stop.
  ASSERT_TRUE(log_->WaitFor("starting install"));
  ASSERT_TRUE(recorder_.WaitFor(kInstallStarting));
  ASSERT_TRUE(module_->Stop(Context::Background()));  // waits for the installation

  // Eleven characters cover "new program" and leave out the padding.
  EXPECT_EQ(testsupport::ReadFile(installed_ / selfupdate::kProgramName).substr(0, 11), "new program");
  // The order is part of the check: the lock is released before the new program starts, and the
  // exit comes last.
  EXPECT_THAT(Journal(), ElementsAre("release lock", (installed_ / selfupdate::kProgramName).string(), "-headless",
                                     "exit 0"));
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "updates" / "quarn-brenk-1.5.0.tar.gz"), archive_);
  EXPECT_TRUE(recorder_.Failures().empty());
  auto manifest_requests = host_->Requests();
  ASSERT_FALSE(manifest_requests.empty());
  EXPECT_EQ(manifest_requests.front().Header("User-Agent"), "QuarnBrenk/v1.4.6");
}

TEST_F(UpdateHostTest, ARedirectToPlainHTTPIsRefused) {
  // Same host, port and path as a working download with only the scheme changed, so the URL rule
  // is what has to stop it.
  Publish(fmt::format("http://127.0.0.1:{}/cdn/quarn-brenk-1.5.0.tar.gz", host_->Port()));
  StartHeadless();
  ASSERT_TRUE(recorder_.WaitFor(kDownloadFailed));
  EXPECT_THAT(recorder_.Failures(),
              ElementsAre("download: update URL must be absolute HTTPS without credentials or fragment"));
  // Neither the finished archive nor its partial file may be left behind, and the installed
  // program must be untouched.
  EXPECT_FALSE(fs::exists(dir_.path() / "updates" / "quarn-brenk-1.5.0.tar.gz"));
  EXPECT_FALSE(fs::exists(dir_.path() / "updates" / "quarn-brenk-1.5.0.tar.gz.partial"));
  EXPECT_EQ(testsupport::ReadFile(installed_ / selfupdate::kProgramName), "old program");
  for (const auto& request : host_->Requests()) EXPECT_NE(request.path, "/cdn/quarn-brenk-1.5.0.tar.gz");
}

}  // namespace
}  // namespace qb::updater
