#pragma once

#include <cstdint>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <span>
#include <string_view>

#include "tests/screens/stage_look.h"
#include "internal/base/error.h"
#include "internal/clock/fake_clock.h"
#include "internal/clock/task_runner.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/frame/frame.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::clock {
class TaskPool;
class TaskRunner;
}  // namespace qb::clock
namespace qb::auth {
class AuthState;
class Module;
}  // namespace qb::auth
namespace qb::checkout {
class Module;
}
namespace qb::connect {
class Module;
}
namespace qb::fakes {
class FakeIdentityProvider;
class HttpFake;
}  // namespace qb::fakes
namespace qb::login {
class LoginScreen;
}
namespace qb::platform {
class Desktop;
}
namespace qb::register_panel {
class CheckoutPanel;
}
namespace qb::splash {
class SplashScreen;
}
namespace qb::toolkit::testing {
class Headless;
}
namespace qb::shell {
class AppWindow;
class Banner;
struct AppWindowParts;
class QuarnTheme;
}  // namespace qb::shell
namespace qb::store {
class SQLiteStore;
}
namespace qb::toolkit {
class Window;
class WindowHost;
}  // namespace qb::toolkit

// Screens as the window shows them, for looking at and for screenshot tests.
namespace qb::screens {

// One screen shown in the main layout, in a mode.
struct ScreenScene {
  std::string_view name;
  toolkit::Point sizeDp;
  std::string_view mode;      // the sidebar's table
  std::string_view screenID;  // the active screen
  bool figures = false;       // printers and label jobs in the database
};

std::span<const ScreenScene> Scenes();

// The mode choice screen, as the window shows it before a mode is entered.
struct ModeScene {
  std::string_view name;
  toolkit::Point sizeDp;
  std::string_view lastMode;  // marked "Last used"; "" for none
};

std::span<const ModeScene> ModeScenes();

// The pairing screen, as the window shows it on an unpaired device once a
// mode is entered.
struct PairingScene {
  std::string_view name;
  std::string_view typed;  // into the code field; six characters start an attempt
  bool answered = false;   // the fake backend refuses the code; else the attempt runs on
};

std::span<const PairingScene> PairingScenes();

// The sidebar in one of its states, beside the placeholder of its first
// screen, at 1280 x 800 dp.
struct SidebarScene {
  std::string_view name;
  std::string_view mode;  // the table; checkout's starts on the rail
  bool collapsed = false;
  bool signedIn = false;
  bool connected = true;
  int badge = 0;      // on the item that opens incoming orders
  int update = 0;     // the update card's state, 0 to 5
  bool installing = false;
  bool failedLogo = false;  // the product logo does not decode
};

std::span<const SidebarScene> SidebarScenes();
// The register screen in checkout mode, its catalogue pane in one state and
// its cart pane in another.
struct RegisterScene {
  enum class State : std::uint8_t { kBrowsing, kSearching, kLoading, kError, kNoResult, kMissedBarcode };
  // kAsCatalogue: what the catalogue state rang up.
  enum class Cart : std::uint8_t { kAsCatalogue, kEmpty, kLines, kEditing, kImageFailed };
  // What the cart pane's foot shows, or the summary while a payment runs.
  enum class Foot : std::uint8_t { kPlain, kDiscount, kCoupon, kTabs, kClearArmed, kPaying };
  // A restricted line with its age prompt, or the configurator over the
  // screen (register_overlays.h).
  enum class Overlay : std::uint8_t { kNone, kAgeCheck, kConfigureOptions, kConfigurePrice };
  // The void dialog over the screen, in one of its states.
  enum class Void : std::uint8_t { kNone, kChecking, kIdle, kArmed, kSubmitting, kError };
  std::string_view name;
  toolkit::Point sizeDp;
  State state;
  Cart cart = Cart::kAsCatalogue;
  Foot foot = Foot::kPlain;
  Overlay overlay = Overlay::kNone;
  Void dialog = Void::kNone;
};

std::span<const RegisterScene> RegisterScenes();
// The register's payment wizard on one of its steps, in one of its views.
struct WizardScene {
  enum class View : std::uint8_t {
    kEmpty, kSearching, kResults, kNoResult, kSelected, kCreateError,  // the customer step
    kPayOneMethod, kPayMethods, kPayPartial, kPayFull, kCouponApplied, kCouponError, kCouponChecking,
    kCreditPartial, kCreditFull, kNoMethods, kOffline, kOfflineQueued, kChannelPicker,  // the payment step
    kPayMessage, kPayMessages, kPlacing,  // its submission
  };
  std::string_view name;
  View view;
  bool offline = false;
};

// The customer step's scenes.
std::span<const WizardScene> WizardScenes();
// The payment step's scenes, on a sale of 3,500.
std::span<const WizardScene> WizardPaymentScenes();

// The wizard's scan checkout screen on an app payment session in one of its
// states.
struct ScanScene {
  enum class View : std::uint8_t {
    kMinting,             // before the mint answers
    kOpen, kOpenLookup,   // the QR up; a rewards lookup made
    kAttached,            // checked in, no customer named
    kMethodChosen, kCollectionRecorded,  // money at the till
    kAuthorizing, kReversingRefund, kVoided,
    kOffline,
  };
  std::string_view name;
  View view;
};

std::span<const ScanScene> ScanScenes();
// The totals with a discount or a coupon, the parked tabs (normal, an hour
// old, a cancellation pending), the armed clear with its flash, and the
// order summary with a customer beside a running payment.
std::span<const RegisterScene> RegisterFootScenes();
// The tab void dialog of a kitchen-sent cart: still checking, idle, armed,
// sending and with an error.
std::span<const RegisterScene> RegisterVoidScenes();
// The notice cards of this till's voids, one card in each tone, with the
// refund buttons and the clear button its void calls for.
struct VoidCardScene {
  std::string_view name;
  int tone;  // the card's tone, 0 info to 3 danger
};

std::span<const VoidCardScene> VoidCardScenes();
// The sign-in screen, as the window shows it in checkout mode while nobody
// is signed in, driven to one of its states.
struct SignInScene {
  enum class Road : std::uint8_t {
    kEmailSuggestions,  // the e-mail field with three recent addresses
    kPhone,             // the phone method, a number part-typed
    kPickerEmpty,       // the country picker, its search matching nothing
    kError,             // a refused address in the status line
    kCodeEmpty,         // the code sent
    kCodeTyped,         // three characters of the code
    kVerifying,         // six characters, the verification under way
    kStoresOneOrg,      // two stores of one organisation, no headings
    kStoresHeaded,      // stores of two organisations and an independent one
  };
  std::string_view name;
  Road road;
};

std::span<const SignInScene> SignInScenes();

// The real window on SDL's offscreen driver with the shell in it, over a
// migrated database of its own; every screen is a placeholder until its own
// screen is registered here. Screens load on the frame thread, so that each
// shot shows what they loaded.
class ScreenStage {
 public:
  // A strip for the main layout, made over the stage's window.
  using BannerMaker = std::function<std::shared_ptr<shell::Banner>(toolkit::WindowHost&)>;
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> New(toolkit::Point sizeDp, const StageLook& look,
                                                               const BannerMaker& banner = {});
  // The window with its mode choice screen, which has seen `lastMode`
  // chosen on an earlier run.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewMode(const ModeScene& scene, const StageLook& look);
  ~ScreenStage();

  // The scene in the light or dark palette, once its page entry has settled.
  [[nodiscard]] Result<print::Image> Shoot(const ScreenScene& scene, bool dark);
  // The screen in the mode and palette: shown, `prepare` run (a scene's own
  // input), then shot once the page entry has settled.
  [[nodiscard]] Result<print::Image> ShootScreen(std::string_view mode, std::string_view screenID, bool dark,
                                                 const std::function<void()>& prepare = {});
  // The shell in the window and the window itself, for a stage or scene that
  // shows a screen of its own in it.
  shell::AppWindow& App() { return *app_; }
  toolkit::WindowHost& Host();
  // Runs each task at once on the frame thread (the main layout's stages).
  clock::TaskRunner& FrameTasks() { return *tasks_; }
  // The mode choice screen in the light or dark palette, once it has risen
  // into place.
  [[nodiscard]] Result<print::Image> ShootMode(bool dark);
  // The window with a remembered mode on an unpaired device, over the cloud
  // link and a fake backend; the code is typed into the pairing screen
  // through a headless driver, whose frames apply the attempt's outcome.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewPairing(const PairingScene& scene,
                                                                      toolkit::Point sizeDp, const StageLook& look);
  [[nodiscard]] Result<print::Image> ShootPairing(bool dark);
  // The window for sidebar scenes; each shot draws a sidebar of its own,
  // made for the scene, in the main layout.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewSidebar(const StageLook& look);
  [[nodiscard]] Result<print::Image> ShootSidebar(const SidebarScene& scene, bool dark);
  // The window in checkout mode on the register, over a checkout engine that
  // has not started: the scene's catalogue state is staged into the screen.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewRegister(const RegisterScene& scene, const StageLook& look);
  // The register with a sale rung up and its payment wizard open, the
  // customer step staged into the scene's view (wizard_stage.cpp).
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewWizard(const WizardScene& scene, const StageLook& look);
  // The register with its wizard on the scan checkout screen of the scene.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewScan(const ScanScene& scene, const StageLook& look);
  // The window in checkout mode over the sign-in module and a fake backend;
  // the screen is driven through a headless driver, whose frames apply the
  // outcomes of the requests it makes.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewSignIn(const SignInScene& scene,
                                                                     toolkit::Point sizeDp, const StageLook& look);
  [[nodiscard]] Result<print::Image> ShootSignIn(bool dark);
  // The window for void card scenes; each shot draws the scene's cards on
  // the palette's background.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> NewVoidCards(const StageLook& look);
  [[nodiscard]] Result<print::Image> ShootVoidCards(const VoidCardScene& scene, bool dark);

  // The settled frame of a shot in the palette: captured, and its draw
  // record handed to the look's `settled` where the window only records.
  [[nodiscard]] Result<print::Image> Settle(toolkit::FrameLayout layout, bool dark);

  shell::QuarnTheme& Theme() { return *theme_; }
  // For a stage that drives its screen between the frames it shoots: the
  // window that shoots, its clock and the database under the shell.
  toolkit::Window& Window() { return *window_; }
  clock::FakeClock& Clock() { return clock_; }
  const std::shared_ptr<store::SQLiteStore>& Database() const { return db_; }

 private:
  ScreenStage() = default;
  // The folder, the migrated database, the theme and the window.
  [[nodiscard]] static Result<std::unique_ptr<ScreenStage>> Open(toolkit::Point sizeDp, const StageLook& look);
  shell::AppWindowParts Parts();
  // The app window over `tasks` with placeholders for every screen but the
  // register, and the register over a checkout module of its own, not yet
  // registered so that the scene can stage it first; its engine asks `link`
  // whether the till is online (always, without one).
  std::shared_ptr<register_panel::CheckoutPanel> buildRegister(std::unique_ptr<clock::TaskRunner> tasks,
                                                               std::shared_ptr<connect::Module> link = nullptr);
  [[nodiscard]] Status addFigures();
  [[nodiscard]] Status driveSignIn(const SignInScene& scene);

  std::filesystem::path dir_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::shared_ptr<shell::QuarnTheme> theme_;
  StageLook::Settled settled_;
  clock::FakeClock clock_;
  std::unique_ptr<clock::TaskRunner> tasks_;
  std::unique_ptr<toolkit::Window> window_;
  std::unique_ptr<clock::TaskPool> writes_;
  std::unique_ptr<fakes::HttpFake> backend_;
  std::shared_ptr<connect::Module> module_;
  std::shared_ptr<checkout::Module> checkout_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::unique_ptr<clock::TaskRunner> attempts_;
  std::unique_ptr<platform::Desktop> desktop_;
  std::shared_ptr<splash::SplashScreen> splash_;
  std::shared_ptr<fakes::FakeIdentityProvider> identity_;
  std::shared_ptr<auth::AuthState> staff_;
  std::shared_ptr<auth::Module> auth_;
  std::shared_ptr<login::LoginScreen> login_;
  std::unique_ptr<shell::AppWindow> app_;
};

}  // namespace qb::screens
