#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/ui/brand/logo.h"
#include "internal/ui/components/inputs/code_input.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/shell/window/gate_screens.h"
#include "internal/ui/toolkit/clickable.h"

namespace qb::connect {
class Module;
}
namespace qb::platform {
class Desktop;
}
namespace qb::toolkit {
class WindowHost;
}

namespace qb::splash {

// The two web pages under the form.
struct SplashLinks {
  std::string signUp;      // the back office's home page
  std::string setupGuide;  // the product's setup guide
};
// This build's addresses, set when the program is configured.
SplashLinks BuildLinks();

struct SplashOptions {
  // Covers the request, storing the credentials and the device name.
  std::chrono::milliseconds limit = std::chrono::seconds(30);
  SplashLinks links = BuildLinks();
};

// What an attempt hands back to the screen; every hand-over ends it.
struct PairOutcome {
  std::string codeError{};
  std::string status{};
  bool statusErr = false;
};

// Pairs an unpaired terminal with its store: the code from the back office
// and a name for the device are exchanged for the device's credentials,
// which the cloud link stores before its loops start. UI thread only; the
// attempt runs on `tasks` and hands its outcome back through the window's
// frame queue.
class SplashScreen final : public shell::PairingScreen {
 public:
  // `module` has been initialised; `window`, `tasks` and `desktop` outlive the
  // screen's attempts. `onPaired` (may be empty) runs once on the attempt's
  // task after a pairing succeeded.
  SplashScreen(std::shared_ptr<connect::Module> module, toolkit::WindowHost& window, logging::Logger logger,
               clock::TaskRunner& tasks, platform::Desktop& desktop, Context appCtx, std::function<void()> onPaired,
               SplashOptions options = {});
  ~SplashScreen() override;

  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  bool isPairing() const { return isPairing_; }
  const std::string& statusMsg() const { return statusMsg_; }
  bool statusErr() const { return statusErr_; }
  const std::string& codeError() const { return codeField_.Error; }
  const std::string& defaultName() const { return defaultName_; }

  // What an attempt reads: all of it outlives the screen.
  struct Attempt {
    std::shared_ptr<connect::Module> module;
    Context appCtx;
    std::chrono::milliseconds limit;
    std::function<void()> onPaired;
    std::function<void(PairOutcome)> handBack;
  };
  // One attempt, on a background task, with the texts taken from the fields.
  static void onPair(const Attempt& attempt, const std::string& code, const std::string& name);

 private:
  // Any trigger: starts an attempt unless one is running.
  void startAttempt();
  void apply(std::uint64_t attempt, const PairOutcome& outcome);
  void openLink(const std::string& url);
  toolkit::Dimensions layoutForm(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutHelp(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutLinks(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::shared_ptr<connect::Module> module_;
  toolkit::WindowHost& window_;
  logging::Logger logger_;
  clock::TaskRunner& tasks_;
  platform::Desktop& desktop_;
  Context appCtx_;
  std::function<void()> onPaired_;
  SplashOptions options_;
  std::string defaultName_;
  brand::Logo logo_;
  components::CodeInput codeField_;
  components::TextField nameField_;
  toolkit::Clickable pairBtn_, signUpLink_, docsLink_;
  bool isPairing_ = false;
  std::string statusMsg_;
  bool statusErr_ = false;
  std::uint64_t attempt_ = 0;  // the running (or last) attempt's number
  // Hand-overs check this first: the screen may be gone.
  std::shared_ptr<SplashScreen*> self_;
};

std::shared_ptr<SplashScreen> NewSplashScreen(std::shared_ptr<connect::Module> module, toolkit::WindowHost& window,
                                              logging::Logger logger, clock::TaskRunner& tasks,
                                              platform::Desktop& desktop, Context appCtx,
                                              std::function<void()> onPaired, SplashOptions options = {});

}  // namespace qb::splash
