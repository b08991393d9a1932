#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/core/module.h"
#include "internal/events/bus.h"
#include "internal/httpx/client.h"
#include "internal/modules/updater/manifest.h"
#include "internal/modules/updater/settings.h"
#include "internal/modules/updater/topics.h"
#include "internal/platform/selfupdate/self_updater.h"

namespace qb::updater {

// What the module works with; tests substitute each part.
struct ModuleOptions {
  // The HTTP transport, empty: the default client; the module applies the
  // update redirect policy on top.
  std::shared_ptr<httpx::Client> http;
  // Installs a verified artifact; empty: this platform's installer.
  std::shared_ptr<selfupdate::SelfUpdater> installer;
  // Empty: the system clock.
  std::shared_ptr<clock::Clock> clock;
  // Empty: "updates" in the profile's data directory.
  std::string updates_dir;
  std::string platform_key = std::string(selfupdate::kPlatformKey);
};

// The auto-updater: checks the manifest at start and every check interval,
// announces a newer version, downloads and verifies it into the updates
// folder and installs it when asked (on its own when headless, unless
// `updater.headless_auto_install` is "false"). Development builds never
// check.
class Module final : public core::Module {
 public:
  explicit Module(ModuleOptions options);
  // Stops what still runs.
  ~Module() override;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  std::vector<std::string> Dependencies() const override { return {}; }
  core::HealthStatus HealthCheck() override { return {core::kHealthOK, "updater running"}; }
  std::string ID() const override { return "updater"; }
  // Reads the `updater` section; fails with "manifest_url: <cause>" when the
  // manifest URL breaks the URL rule.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Auto-Updater"; }
  [[nodiscard]] Status Start(const Context& ctx) override;
  // Cancels the check loop and any download, and waits for every task; an
  // installation in progress is waited for, not cancelled.
  [[nodiscard]] Status Stop(const Context& ctx) override;

  // Whether the process runs headless; set before Start.
  void SetHeadless(bool headless);
  // How the installed update is started; set before Start.
  void SetRelaunch(selfupdate::Relaunch relaunch);

 private:
  void checkLoop(const Context& ctx);
  void checkOnce(const Context& ctx);
  void handleDownload(const Context& ctx);
  // Fetches this platform's artifact of `manifest`; the error's text is the
  // failure to report.
  [[nodiscard]] Result<UpdateReadyPayload> downloadLatest(const Context& ctx, const std::optional<Manifest>& manifest);
  void handleInstall(const Context& ctx);
  // Checks and applies the artifact; the error's text follows "install failed: ".
  [[nodiscard]] Status install(const Context& ctx, const std::string& path, const std::string& sha256,
                 const selfupdate::Relaunch& relaunch);
  void onUpdateReadyHeadless(const Context& ctx);
  void reportFailure(const Context& ctx, const std::string& message);
  // A failed publish is logged at `level` as `failure_message`.
  void checkPublished(const Status& published, logging::Level level, std::string_view failure_message);
  // Runs `task` in the group; refused once Stop has closed it.
  void runTask(clock::Task task);

  // Set at construction.
  std::shared_ptr<httpx::Client> http_;
  std::shared_ptr<selfupdate::SelfUpdater> installer_;
  std::shared_ptr<clock::Clock> clock_;
  std::string updatesDir_;
  std::string platformKey_;

  // Set by Init.
  logging::Logger logger_ = logging::Discard();
  std::shared_ptr<events::Bus> bus_;
  std::string appVersion_;
  std::string manifestURL_;
  clock::Duration checkInterval_ = kDefaultCheckInterval;
  bool headlessAutoInstall_ = true;

  CancelFunc cancel_;
  clock::TaskGroup wg_;
  events::UnsubscribeFunc unsubRequest_, unsubInstall_, unsubReady_;

  std::mutex mu_;
  // Guarded by mu_.
  bool headless_ = false;
  bool headlessAutoConsumed_ = false;
  selfupdate::Relaunch relaunch_;
  std::optional<Manifest> latestManifest_;
  std::string notifiedVer_;  // the version whose download completed
  bool downloading_ = false;
  bool installing_ = false;
  std::string downloadPath_;
  std::string expectedSHA256_;
  int consecutiveFetchFails_ = 0;
  int consecutiveDownloadFails_ = 0;
};

std::shared_ptr<Module> NewModule(ModuleOptions options);

}  // namespace qb::updater
