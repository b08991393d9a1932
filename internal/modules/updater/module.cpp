/*
 * Runs the update cycle as background tasks: a loop fetches the manifest and compares versions, a
 * newer one is announced and downloaded, and the verified file waits for an install request, which
 * headless mode can publish itself. The tasks hand results on through fields guarded by mu_: the
 * check leaves latestManifest_ for the download, and the download leaves downloadPath_ and
 * expectedSHA256_ for the install. Events are published with mu_ released. Init has to succeed
 * before Start, which relies on the bus, version and settings it stores.
 */
#include "internal/modules/updater/module.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/clock/ticker.h"
#include "internal/config/provider.h"
#include "internal/fsx/files.h"
#include "internal/modules/updater/digest.h"
#include "internal/modules/updater/download.h"
#include "internal/modules/updater/update_client.h"
#include "internal/modules/updater/url_rule.h"
#include "internal/modules/updater/version.h"
#include "internal/platform/appid/appid.h"

namespace qb::updater {
namespace {

using logging::Level;

// From the third failure in a row on, failures are errors (and reach the
// crash reporter).
constexpr int kPersistentFailures = 3;

}  // namespace

// The client passes through updateHTTPClient whether it was given or made here, so neither path
// skips the redirect policy. An empty updates_dir stays empty until Init fills it in.
Module::Module(ModuleOptions options)
    : http_(updateHTTPClient(options.http ? std::move(options.http) : httpx::NewClient())),
      installer_(options.installer ? std::move(options.installer) : selfupdate::NewSelfUpdater()),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<clock::RealClock>()),
      updatesDir_(std::move(options.updates_dir)),
      platformKey_(std::move(options.platform_key)) {}

// A destructor has no one to report to; every orderly shutdown has called
// Stop before and heard its answer.
Module::~Module() { (void)Stop(Context::Background()); }

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  logger_ = deps.Logger;
  bus_ = deps.EventBus;
  appVersion_ = deps.AppVersion;
  Settings settings = deps.Config ? Settings::FromConfig(*deps.Config) : Settings{};
  manifestURL_ = std::move(settings.ManifestURL);
  // FetchManifest applies the same rule at each check, but testing it here turns a bad setting
  // into a failed Init instead of a warning repeated in the log.
  if (auto s = validateHTTPSURL(manifestURL_); !s) return FailWrap(s.error(), "manifest_url");
  checkInterval_ = settings.CheckInterval;
  headlessAutoInstall_ = settings.HeadlessAutoInstall;
  if (updatesDir_.empty()) updatesDir_ = (std::filesystem::path(appid::DataDir()) / "updates").string();
  return Ok();
}

// Start reads this flag once to decide on the kUpdateReady subscription, so a later change has no
// effect until the next Start.
void Module::SetHeadless(bool headless) {
  std::lock_guard lock(mu_);
  headless_ = headless;
}

// handleInstall copies the value when it begins, so an installation under way keeps the one it
// started with.
void Module::SetRelaunch(selfupdate::Relaunch relaunch) {
  std::lock_guard lock(mu_);
  relaunch_ = std::move(relaunch);
}

Status Module::Start(const Context& ctx) {
  // Returning here leaves cancel_ and the unsubscribe functions empty: update and install requests
  // find no handler of this module, and a later Stop has nothing to cancel.
  if (IsDevBuild(appVersion_)) {
    logger_.Info("dev build detected, skipping update checks", {{"version", appVersion_}});
    return Ok();
  }
  auto [module_ctx, cancel] = WithCancel(ctx);
  cancel_ = cancel;
  // Opened before the subscriptions, because a request may arrive as soon as a handler is
  // registered, and runTask silently drops work that a closed group refuses.
  wg_.Open();

  // The handler only queues the download, so the bus is not held up. It uses module_ctx instead of
  // the event's context, since the download outlasts the event and must end when Stop cancels.
  unsubRequest_ = events::Subscribe(*bus_, kUpdateRequested, [this, module_ctx](const Context&, events::NoPayload) {
    runTask([this, module_ctx] { handleDownload(module_ctx); });
    return Ok();
  });
  // Runs on the background context, not module_ctx, so that Stop's cancellation cannot break off
  // an installation halfway.
  unsubInstall_ = events::Subscribe(*bus_, kInstallRequested, [this](const Context&, events::NoPayload) {
    runTask([this] { handleInstall(Context::Background()); });
    return Ok();
  });
  bool auto_install;
  {
    std::lock_guard lock(mu_);
    auto_install = headless_ && headlessAutoInstall_;
  }
  if (auto_install) {
    unsubReady_ = events::Subscribe(*bus_, kUpdateReady,
                                    [this](const Context& event_ctx, const std::shared_ptr<const UpdateReadyPayload>&) {
                                      onUpdateReadyHeadless(event_ctx);
                                      return Ok();
                                    });
  }
  // Started last, so the events of the first check meet all the subscriptions above. Started
  // earlier, a quick download could publish kUpdateReady before the headless handler exists.
  runTask([this, module_ctx] { checkLoop(module_ctx); });
  return Ok();
}

// The order matters: cancelling first lets the loop and downloads end, unsubscribing keeps new
// requests away, and closing the group then waits for what still runs. Stop may be called again,
// as the destructor does after an orderly shutdown.
Status Module::Stop(const Context&) {
  if (cancel_) cancel_();
  for (events::UnsubscribeFunc* unsubscribe : {&unsubRequest_, &unsubInstall_, &unsubReady_}) {
    if (*unsubscribe) (*unsubscribe)();
    *unsubscribe = nullptr;
  }
  wg_.Close();
  // Taken only after Close has returned. The tasks lock mu_ themselves, so waiting for them with
  // it held would deadlock.
  std::lock_guard lock(mu_);
  // Cleared so that a restarted module announces and downloads the version again and may
  // auto-install once more. The last manifest, the artifact path and the failure counters are
  // kept.
  notifiedVer_.clear();
  headlessAutoConsumed_ = false;
  return Ok();
}

void Module::onUpdateReadyHeadless(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    if (headlessAutoConsumed_) return;
    // Set before publishing, so one run of the module makes at most one automatic request, even if
    // that publish or the installation fails.
    headlessAutoConsumed_ = true;
  }
  logger_.Info("headless mode: auto-installing downloaded update");
  checkPublished(events::Publish(*bus_, ctx, kInstallRequested), Level::kError,
                 "headless auto-install: publish EventInstallRequested failed");
}

void Module::checkLoop(const Context& ctx) {
  // The first check comes at once. The ticker is created after it, so the first interval counts
  // from the end of that check.
  checkOnce(ctx);
  clock::Ticker ticker(*clock_, checkInterval_);
  while (ticker.Wait(ctx)) checkOnce(ctx);
  ticker.Stop();
}

void Module::checkOnce(const Context& ctx) {
  auto manifest = FetchManifest(ctx, *http_, manifestURL_, appVersion_);
  if (!manifest) {
    int fails;
    {
      std::lock_guard lock(mu_);
      // The count is copied out under the lock, so the logging below runs without it. A failed
      // fetch leaves latestManifest_ alone, and a requested download can still use the previous
      // one.
      fails = ++consecutiveFetchFails_;
    }
    if (fails < kPersistentFailures) {
      logger_.Warn("update check failed", {{"error", manifest.error()}, {"consecutive_failures", fails}});
    } else {
      logger_.Error("update manifest fetch failing persistently",
                    {{"error", manifest.error()}, {"consecutive_failures", fails}, {"manifest_url", manifestURL_}});
    }
    return;
  }
  {
    std::lock_guard lock(mu_);
    consecutiveFetchFails_ = 0;
    latestManifest_ = *manifest;
  }
  auto remote = ParseVersion(manifest->Version);
  if (!remote) {
    logger_.Warn("invalid remote version", {{"version", manifest->Version}, {"error", remote.error()}});
    return;
  }
  auto local = ParseVersion(appVersion_);
  if (!local) {
    logger_.Warn("invalid local version", {{"version", appVersion_}, {"error", local.error()}});
    return;
  }
  if (!IsNewer(*remote, *local)) {
    logger_.Debug("up to date", {{"local", appVersion_}, {"remote", manifest->Version}});
    return;
  }
  auto entry = manifest->Platforms.find(platformKey_);
  if (entry == manifest->Platforms.end()) {
    logger_.Warn("no artifact for platform", {{"platform", platformKey_}, {"version", manifest->Version}});
    return;
  }
  bool notified;
  {
    std::lock_guard lock(mu_);
    // handleDownload sets notifiedVer_ only on success, so a version whose download failed is
    // announced and tried again at the next check. The comparison is textual: "1.5.0" and "v1.5.0"
    // count as different here.
    notified = notifiedVer_ == manifest->Version;
  }
  if (notified) {
    logger_.Debug("already notified for version, skipping re-download", {{"version", manifest->Version}});
    return;
  }
  const PlatformEntry& artifact = entry->second;
  logger_.Info("update available", {{"current", appVersion_},
                                    {"latest", manifest->Version},
                                    {"platform", platformKey_},
                                    {"url", artifact.URL}});
  checkPublished(events::Publish(*bus_, ctx, kUpdateAvailable,
                                 std::make_shared<const UpdateAvailablePayload>(UpdateAvailablePayload{
                                     .Version = manifest->Version,
                                     .ReleaseDate = manifest->ReleaseDate,
                                     .ReleaseNotes = manifest->ReleaseNotes,
                                     .DownloadURL = artifact.URL,
                                     .FileName = artifact.FileName,
                                     .FileSizeHuman = artifact.FileSizeHuman,
                                     .SHA256 = artifact.SHA256})),
                 Level::kError, "publish EventUpdateAvailable failed");
  // A task of its own, so a long download does not delay the next check. It is queued after the
  // announcement, which puts kUpdateAvailable ahead of the progress events. ctx is captured by
  // copy, as the loop's own may be gone first.
  runTask([this, ctx] { handleDownload(ctx); });
}

void Module::handleDownload(const Context& ctx) {
  std::optional<Manifest> manifest;
  {
    std::unique_lock lock(mu_);
    // Testing and setting the flag under one lock lets a single download through when a check and
    // a request coincide. The manifest is copied there as well, so a later check cannot change it
    // during the download.
    if (downloading_) {
      lock.unlock();
      logger_.Debug("download already in progress");
      return;
    }
    downloading_ = true;
    manifest = latestManifest_;
  }
  auto ready = downloadLatest(ctx, manifest);
  // The flag is down before anyone hears of the outcome, so that a retry
  // asked for in answer to it is not taken for a second download.
  {
    std::lock_guard lock(mu_);
    downloading_ = false;
    if (ready) {
      // Path, digest and version change together, so an install cannot pair one file with
      // another's digest. They are stored before kUpdateReady goes out, because its headless
      // handler may request the install straight away.
      downloadPath_ = ready->ArtifactPath;
      expectedSHA256_ = ready->SHA256;
      notifiedVer_ = ready->Version;
    }
  }
  if (!ready) return reportFailure(ctx, ready.error().Message());
  logger_.Info("update ready", {{"version", ready->Version}, {"path", ready->ArtifactPath}, {"sha256", ready->SHA256}});
  checkPublished(events::Publish(*bus_, ctx, kDownloadComplete), Level::kError, "publish EventDownloadComplete failed");
  // The payload is moved into the event, so this has to remain the last use of ready.
  checkPublished(events::Publish(*bus_, ctx, kUpdateReady, std::make_shared<const UpdateReadyPayload>(std::move(*ready))),
                 Level::kError, "publish EventUpdateReady failed");
}

Result<UpdateReadyPayload> Module::downloadLatest(const Context& ctx, const std::optional<Manifest>& manifest) {
  if (!manifest) return Fail(std::string("no manifest available"));
  auto entry = manifest->Platforms.find(platformKey_);
  if (entry == manifest->Platforms.end()) return Fail("no artifact for platform " + platformKey_);
  const PlatformEntry& artifact = entry->second;

  if (auto s = fsx::MakeDirs(updatesDir_, kUpdatesDirMode); !s) {
    logger_.Error("create updates dir failed", {{"error", s.error()}});
    return Fail("create updates dir: " + s.error().Message());
  }
  std::string target = (std::filesystem::path(updatesDir_) / artifact.FileName).string();
  // Tests the joined path, not just the name: with std::filesystem an absolute file name replaces
  // the folder when joined, and ".." can climb out of it. For /data/updates, "../x" would give
  // /data/x and is refused.
  if (!isWithinDir(updatesDir_, target)) {
    logger_.Error("refusing update artifact outside updates dir", {{"file", artifact.FileName}, {"target", target}});
    return Fail("update artifact path escapes updates dir: " + artifact.FileName);
  }

  logger_.Info("downloading update", {{"url", artifact.URL},
                                      {"file", artifact.FileName},
                                      {"target", target},
                                      {"version", manifest->Version}});
  // Holds ctx by reference, so it must not be called after this method returns.
  ProgressFunc progress = [this, &ctx](std::int64_t written, std::int64_t total) {
    // A fraction, not a percentage: 76800 of 153600 bytes gives 0.5. A total of zero or less gives
    // 0, which also avoids a division by zero.
    double percent = total > 0 ? static_cast<double>(written) / static_cast<double>(total) : 0;
    checkPublished(events::Publish(*bus_, ctx, kDownloadProgress,
                                   std::make_shared<const DownloadProgressPayload>(DownloadProgressPayload{
                                       .BytesDownloaded = written, .BytesTotal = total, .Percent = percent})),
                   Level::kDebug, "publish EventDownloadProgress dropped");
  };
  auto path = DownloadArtifactTo(ctx, *http_, *clock_, artifact.URL, artifact.SHA256, target, progress);
  int fails;
  {
    std::lock_guard lock(mu_);
    // Success resets the counter and yields 0; failure yields the new count. Failures before the
    // transfer, such as a missing platform entry, return earlier and are not counted.
    fails = path ? (consecutiveDownloadFails_ = 0) : ++consecutiveDownloadFails_;
  }
  if (!path) {
    if (fails < kPersistentFailures) {
      logger_.Warn("update download failed", {{"error", path.error()}, {"consecutive_failures", fails}});
    } else {
      logger_.Error("update download failing persistently", {{"error", path.error()}, {"consecutive_failures", fails}});
    }
    return Fail(path.error().Message());
  }
  return UpdateReadyPayload{.Version = manifest->Version,
                            .ReleaseNotes = manifest->ReleaseNotes,
                            .FileName = artifact.FileName,
                            .FileSizeHuman = artifact.FileSizeHuman,
                            .ArtifactPath = *path,
                            .SHA256 = artifact.SHA256};
}

void Module::handleInstall(const Context& ctx) {
  std::string path, sha256;
  selfupdate::Relaunch relaunch;
  {
    std::unique_lock lock(mu_);
    // Two installations never run at once; a request during one is dropped,
    // as the window already shows the installation under way.
    if (installing_) {
      lock.unlock();
      logger_.Info("install already in progress, ignoring request");
      return;
    }
    installing_ = true;
    path = downloadPath_;
    sha256 = expectedSHA256_;
    relaunch = relaunch_;
  }
  // Called with mu_ released: install locks it itself after a digest mismatch, and this mutex
  // cannot be locked twice by one thread.
  auto installed = install(ctx, path, sha256, relaunch);
  {
    // Down before the failure is told, as with downloads.
    std::lock_guard lock(mu_);
    installing_ = false;
  }
  // Install failures share kDownloadFailed with the downloads, and the prefix is what tells them
  // apart.
  if (!installed) reportFailure(ctx, kInstallFailedPrefix + installed.error().Message());
}

Status Module::install(const Context& ctx, const std::string& path, const std::string& sha256,
                       const selfupdate::Relaunch& relaunch) {
  if (path.empty()) {
    logger_.Warn("install requested but no downloaded artifact");
    return Fail(std::string("no downloaded artifact"));
  }
  if (auto s = validateSHA256(sha256); !s) return s;
  // The file was verified when downloaded, but it may have changed on disk in the time before the
  // request, so it is hashed again right before use.
  auto got = hashFile(path);
  if (!got) {
    logger_.Error("install pre-check: hash artifact failed", {{"path", path}, {"error", got.error()}});
    return Fail("cannot read artifact: " + got.error().Message());
  }
  if (*got != sha256) {
    logger_.Error("install pre-check: artifact SHA mismatch", {{"path", path}, {"want", sha256}, {"got", *got}});
    {
      // Forgotten, so that the next check downloads the version again.
      std::lock_guard lock(mu_);
      downloadPath_.clear();
      expectedSHA256_.clear();
      notifiedVer_.clear();
    }
    return Fail(std::string("artifact integrity check failed (file corrupted or tampered with)"));
  }
  logger_.Info("starting install", {{"path", path}});
  // Published only after the digest matched, so a refused artifact produces a failure event
  // without a start event before it.
  checkPublished(events::Publish(*bus_, ctx, kInstallStarting), Level::kError, "publish EventInstallStarting failed");
  auto applied = installer_->Apply(path, relaunch);
  if (!applied) logger_.Error("install failed", {{"error", applied.error()}});
  return applied;
}

void Module::reportFailure(const Context& ctx, const std::string& message) {
  if (auto s = events::Publish(*bus_, ctx, kDownloadFailed, message); !s) {
    // The failure text goes into the log record, since with the event lost nobody else would learn
    // of it.
    logger_.Error("publish EventDownloadFailed dropped", {{"error", s.error()}, {"original_msg", message}});
  }
}

void Module::checkPublished(const Status& published, Level level, std::string_view failure_message) {
  if (!published) logger_.Log(level, failure_message, {{"error", published.error()}});
}

void Module::runTask(clock::Task task) {
  auto started = wg_.Submit(std::move(task));
  // Refused once Stop has closed the group: a request that arrives while the
  // module stops is dropped. Only a missing thread is worth a record.
  if (!started && !Is(started.error(), clock::ErrGroupClosed)) {
    logger_.Error("background task not started", {{"error", started.error()}});
  }
}

std::shared_ptr<Module> NewModule(ModuleOptions options) { return std::make_shared<Module>(std::move(options)); }

}  // namespace qb::updater
