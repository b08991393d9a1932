#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/identifiers/login_identifier.h"
#include "internal/modules/auth/identifiers/phone_countries.h"
#include "internal/modules/auth/sessions/user_info.h"
#include "internal/modules/auth/staff/user_stores.h"
#include "internal/ui/brand/logo.h"
#include "internal/ui/components/inputs/code_input.h"
#include "internal/ui/components/motion.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/shell/window/gate_screens.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::auth {
class Module;
class Service;
}  // namespace qb::auth
namespace qb::toolkit {
class WindowHost;
}

namespace qb::login {

enum class LoginStep : std::uint8_t { kIdentifier = 0, kCode = 1, kStoreSelect = 2 };

// "Sign-in is still starting. Please wait a moment and try again."
extern const std::string_view kStillStarting;

// The countries of `countries` that match `search` (trimmed, any case) in
// their name, their code or "+" and their calling code, in list order; all
// of them for an empty search.
std::vector<int> FilterCountries(const std::vector<auth::PhoneCountry>& countries, std::string_view search);

// One row of the store list: an organisation heading (`header` set) or a
// store with its button.
struct StoreRow {
  std::string header{};
  auth::UserStore store{};
  toolkit::Clickable* btn = nullptr;
  bool first = false;  // the heading of the first group
};

// Headings only for two or more groups; button i goes with the i-th store
// across the groups, so a click selects the store the card shows.
std::vector<StoreRow> BuildStoreRows(const std::vector<auth::StoreGroup>& groups,
                                     std::vector<std::unique_ptr<toolkit::Clickable>>& buttons);

// The staff sign-in: an e-mail address or phone number, the code sent to it,
// and the store to work in when the account reaches more than one. Its
// outcome is a staff session in the sign-in module's state; the shell leaves
// the screen on the sign-in event. Everything runs on the UI thread unless it
// says otherwise; backend calls run on `tasks`, each on copies taken when it
// starts, and their outcomes come back through the window's frame queue.
class LoginScreen final : public shell::SignInScreen {
 public:
  // `window` and `tasks` outlive the screen's tasks. Reads the saved phone
  // country; the suggestions come with LoadSuggestions.
  LoginScreen(std::shared_ptr<auth::Module> module, toolkit::WindowHost& window, logging::Logger logger,
              clock::TaskRunner& tasks);
  ~LoginScreen() override;
  LoginScreen(const LoginScreen&) = delete;
  LoginScreen& operator=(const LoginScreen&) = delete;

  // The ten addresses used last, newest first; on failure they stay.
  void LoadSuggestions();
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // Any thread: back to an empty identifier step at the next frame; the
  // method and the phone country stay.
  void Reset() override;
  // Opens the store step for the staff member signed in and lists their
  // stores again.
  void ShowStoreSelector() override;

  LoginStep step() const { return step_; }
  std::string_view stepTitle() const;
  std::string_view stepSubtitle() const;
  bool loading() const { return loading_; }
  const std::string& statusMsg() const { return statusMsg_; }
  bool statusErr() const { return statusErr_; }
  const auth::LoginIdentifierKind& loginMethod() const { return loginMethod_; }
  const auth::PhoneCountry& selectedCountry() const { return selectedCountry_; }
  const std::vector<std::string>& suggestions() const { return identifierSuggestions_; }
  bool countryDialogOpen() const { return countryDialogOpen_; }
  const std::vector<auth::UserStore>& stores() const { return stores_; }
  const auth::LoginIdentifier& identifier() const { return identifier_; }
  const std::string& emailText() const { return emailField_.Text(); }
  const std::string& phoneText() const { return phoneField_.Text(); }
  const std::string& phoneHint() const { return phoneField_.Hint; }
  const std::string& codeText() const { return codeField_.Text(); }
  bool codeDisabled() const { return codeField_.Disabled; }
  const std::string& codeError() const { return codeField_.Error; }

 private:
  // What a background task needs, taken on the UI thread when it starts.
  struct TaskCopy {
    std::shared_ptr<auth::Module> module;
    logging::Logger logger;
    std::function<void(std::move_only_function<void(LoginScreen&)>)> handBack;
  };
  TaskCopy taskCopy();
  // Starts `work` on the tasks; a refusal is logged and returned.
  Status run(std::string name, std::function<void()> work);

  void setStep(LoginStep step);
  void setStatus(std::string message, bool isError);
  void performReset();
  void setLoginMethod(std::string_view kind);
  void selectInitialCountry();
  void selectCountry(std::string_view code, bool persist);
  void openCountryDialog();
  void closeCountryDialog();
  std::vector<int> filteredCountryIndexes() const;
  void handleCountryClicksWithContext(const toolkit::Context& ctx);
  void handleRequestCode();
  void handleVerifyCode();
  void handleStoreSelect(std::size_t index);
  void selectStore(const auth::UserStore& store);
  void pickSuggestion(std::size_t index);
  void removeSuggestion(std::size_t index);
  void setSuggestions(std::vector<std::string> addresses);
  // The stores of a staff member's fetch: none stays with an error, one is
  // selected at once, more open the store step.
  void installStores(const std::vector<auth::UserStore>& stores);
  void pollClicks(toolkit::Context& ctx);

  // The sign-in service, or none before the module has started, which is
  // handed back as the screen's "still starting".
  static std::shared_ptr<auth::Service> startedService(const TaskCopy& task);
  // Background work; each ends with one hand-back.
  static void requestCode(const TaskCopy& task, const auth::LoginIdentifier& identifier);
  static void verifyCode(const TaskCopy& task, const auth::LoginIdentifier& identifier, const std::string& code);
  static void listStores(const TaskCopy& task);
  static void createSession(const TaskCopy& task, const auth::UserStore& store, auth::UserInfo user,
                            const std::vector<auth::StoreRole>& roles);
  static void deleteSuggestion(const TaskCopy& task, const std::string& address);

  toolkit::Dimensions layoutCard(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStepSubtitle(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStepDots(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStepContent(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutIdentifierStep(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutMethodSelector(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutMethodSegment(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& btn,
                                          std::string_view label, std::string_view kind, bool leftSide);
  toolkit::Dimensions layoutSuggestionRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t index);
  toolkit::Dimensions layoutCountryTrigger(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCountryDialog(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCountryList(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCountryRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions layoutCodeStep(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStoreSelectStep(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutStoreCard(toolkit::Context& ctx, const toolkit::Theme& theme, const auth::UserStore& store,
                                      toolkit::Clickable& btn);

  std::shared_ptr<auth::Module> authModule_;
  toolkit::WindowHost& window_;
  logging::Logger logger_;
  clock::TaskRunner& tasks_;
  LoginStep step_ = LoginStep::kIdentifier;
  components::Tween entryFX_;
  components::Tween stepFX_;
  brand::Logo logo_;
  auth::LoginIdentifierKind loginMethod_{auth::kLoginEmail};
  components::TextField emailField_;
  components::TextField phoneField_;
  toolkit::Clickable emailMethodBtn_, phoneMethodBtn_, requestBtn_;
  std::vector<std::string> identifierSuggestions_;
  std::vector<std::unique_ptr<toolkit::Clickable>> suggestionBtns_, suggestionDelBtns_;
  std::vector<auth::PhoneCountry> countries_;
  auth::PhoneCountry selectedCountry_;
  toolkit::Clickable countryBtn_;
  bool countryDialogOpen_ = false;
  components::TextField countrySearch_;
  toolkit::List countryList_;
  std::vector<std::unique_ptr<toolkit::Clickable>> countryBtns_;
  toolkit::Clickable countryCloseBtn_;
  bool countryBackdrop_ = false;  // only the identity of the picker's backdrop
  bool countryCard_ = false;      // and of the card above it, which keeps presses from the backdrop
  bool focusCountrySearch_ = false;
  components::CodeInput codeField_;
  toolkit::Clickable verifyBtn_, backBtn_, resendBtn_;
  auth::LoginIdentifier identifier_;
  auth::UserInfo userInfo_;
  std::vector<auth::UserStore> stores_;
  std::vector<auth::StoreGroup> storeGroups_;
  std::vector<auth::StoreRole> storeRoles_;
  std::vector<std::unique_ptr<toolkit::Clickable>> storeBtns_;
  toolkit::List storeList_;
  bool loading_ = false;
  // A store selection is under way: further store clicks are ignored, so
  // one choice opens one session.
  bool selecting_ = false;
  std::string statusMsg_;
  bool statusErr_ = false;
  // Bumped by a reset: outcomes of tasks started before it are dropped.
  std::uint64_t generation_ = 0;
  // Hand-backs check this first: the screen may be gone.
  std::shared_ptr<LoginScreen*> self_;
};

std::shared_ptr<LoginScreen> NewLoginScreen(std::shared_ptr<auth::Module> module, toolkit::WindowHost& window,
                                            logging::Logger logger, clock::TaskRunner& tasks);

}  // namespace qb::login
