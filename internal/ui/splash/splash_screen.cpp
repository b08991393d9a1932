/*
 * Runs the pairing attempt behind the splash screen. startAttempt copies what the attempt needs
 * and passes it to a background task, where onPair talks to the server and saves the credentials.
 * The outcome comes back through the window host's queue to apply, which updates the fields that
 * Layout draws. The task holds no direct pointer to the screen, so the screen may be destroyed
 * while an attempt is running.
 */
#include "internal/ui/splash/splash_screen.h"

#include <utility>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/pairing.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/platform/open_target.h"
#include "internal/ui/toolkit/frame/frame_queue.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::splash {

namespace {

std::string DefaultDeviceName() {
  std::string host = connect::HostName();
  return host.empty() ? "Quarn Brenk" : host;
}

}  // namespace

SplashScreen::SplashScreen(std::shared_ptr<connect::Module> module, toolkit::WindowHost& window,
                           logging::Logger logger, clock::TaskRunner& tasks, platform::Desktop& desktop,
                           Context appCtx, std::function<void()> onPaired, SplashOptions options)
    : module_(std::move(module)),
      window_(window),
      logger_(std::move(logger)),
      tasks_(tasks),
      desktop_(desktop),
      appCtx_(std::move(appCtx)),
      onPaired_(std::move(onPaired)),
      options_(std::move(options)),
      defaultName_(DefaultDeviceName()),
      logo_(window),
      self_(std::make_shared<SplashScreen*>(this)) {
  codeField_.Label = "Pairing Code";
  codeField_.Required = true;
  codeField_.Length = 6;
  // Submitting from either field takes the same path as the button, so the check for a running
  // attempt covers all three.
  codeField_.OnSubmit = [this] { startAttempt(); };
  nameField_.Label = "Device Name";
  nameField_.Hint = defaultName_;
  nameField_.Editor.SetSingleLine(true);
  nameField_.Editor.SetText(defaultName_);
  nameField_.OnSubmit = [this] { startAttempt(); };
}

SplashScreen::~SplashScreen() = default;

std::shared_ptr<SplashScreen> NewSplashScreen(std::shared_ptr<connect::Module> module, toolkit::WindowHost& window,
                                              logging::Logger logger, clock::TaskRunner& tasks,
                                              platform::Desktop& desktop, Context appCtx,
                                              std::function<void()> onPaired, SplashOptions options) {
  return std::make_shared<SplashScreen>(std::move(module), window, std::move(logger), tasks, desktop,
                                        std::move(appCtx), std::move(onPaired), std::move(options));
}

void SplashScreen::startAttempt() {
  // One attempt runs at a time; the flag is cleared in apply, so every way out of an attempt has
  // to reach it.
  if (isPairing_) return;
  isPairing_ = true;
  statusMsg_.clear();
  statusErr_ = false;
  codeField_.Error.clear();
  const std::uint64_t number = ++attempt_;
  // A plain pointer, so the window host must outlive any running attempt, unlike the screen.
  toolkit::WindowHost* host = &window_;
  // `self_` holds the screen's address and goes with the screen; after that, lock fails and a
  // queued outcome is dropped.
  std::weak_ptr<SplashScreen*> self = self_;
  Attempt attempt{.module = module_,
                  .appCtx = appCtx_,
                  .limit = options_.limit,
                  .onPaired = onPaired_,
                  .handBack = [host, self, number](PairOutcome outcome) {
                    (void)host->Queue().Submit([self, number, outcome = std::move(outcome)] {
                      if (auto screen = self.lock()) (*screen)->apply(number, outcome);
                    });
                  }};
  // The fields are read here, so the task works on copies and typing during the attempt does not
  // affect it.
  auto run = [attempt = std::move(attempt), code = codeField_.Text(), name = nameField_.Text()] {
    onPair(attempt, code, name);
  };
  // If the task is refused, nothing will hand an outcome back, so the error is applied directly.
  // Otherwise `isPairing_` would stay set and block later attempts.
  if (auto started = telemetry::SafeGo(tasks_, logger_, "splash.onPair", std::move(run)); !started) {
    logger_.Warn("background task not started", {{"task", "splash.onPair"}, {"error", started.error()}});
    apply(number, {.status = connect::FriendlyPairError(started.error()), .statusErr = true});
  }
  window_.RequestRedraw();
}

// Checks the code before any request, then pairs, saves the reply and sets the device name. A
// failure hands back its message and returns, so the module is started and `onPaired` called only
// once the credentials are saved.
void SplashScreen::onPair(const Attempt& attempt, const std::string& typedCode, const std::string& typedName) {
  auto code = connect::PairingCode(typedCode);
  if (!code) {
    attempt.handBack({.codeError = code.error().Message()});
    return;
  }
  // One time limit covers pairing, saving and naming together, and each path from here on calls
  // cancel.
  auto [ctx, cancel] = WithTimeout(attempt.appCtx, attempt.limit);
  connect::APIClient& client = *attempt.module->APIClient();
  auto reply = client.Pair(ctx, connect::NewPairRequest(*code, typedName, attempt.module->DeviceID()));
  if (!reply) {
    cancel();
    attempt.handBack({.status = connect::FriendlyPairError(reply.error()), .statusErr = true});
    return;
  }
  if (auto saved = client.SavePairing(ctx, *reply); !saved) {
    cancel();
    attempt.handBack({.status = "Failed to save credentials: " + saved.error().Message(), .statusErr = true});
    return;
  }
  attempt.module->SetDeviceName(ctx, reply->Device.Name);
  cancel();
  // An empty outcome means success: it ends the "Pairing..." state and leaves no message.
  attempt.handBack({});
  // Uses the application's context, because `ctx` is cancelled by now and was bound to the
  // attempt's limit.
  attempt.module->StartAfterPairing(attempt.appCtx);
  if (attempt.onPaired) attempt.onPaired();
}

// Outcomes of an attempt that is no longer the screen's latest are dropped.
void SplashScreen::apply(std::uint64_t attempt, const PairOutcome& outcome) {
  if (attempt != attempt_) return;
  isPairing_ = false;
  codeField_.Error = outcome.codeError;
  statusMsg_ = outcome.status;
  statusErr_ = outcome.statusErr;
}

void SplashScreen::openLink(const std::string& url) {
  // A link that fails the check is ignored without a message on the screen.
  if (!platform::CheckOpenURL(url)) return;
  (void)desktop_.OpenURL(url);
}

}  // namespace qb::splash
