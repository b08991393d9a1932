/*
 * Drives the sign-in from an identifier to a code to a store. Clicks and field submits reach
 * handlers that check the input, raise loading_ and start a background task through run with a
 * taskCopy; if the start is refused, no outcome will come, so the handler lowers its own flags.
 * Otherwise the outcome returns through handBack, which applies it from the window's frame queue
 * and asks for a redraw. After a fetch, installStores either starts a session directly or opens
 * the store step. loading_ and selecting_ hold back repeated requests in the meantime, and
 * generation_ separates outcomes from before and after a reset.
 */
#include "internal/ui/panels/auth/login_screen.h"

#include <utility>

#include "internal/base/text.h"
#include "internal/modules/auth/friendly_error.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/preferences/recent_emails_repo.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/toolkit/frame/frame_queue.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::login {

const std::string_view kStillStarting = "Sign-in is still starting. Please wait a moment and try again.";

namespace {

// Each button has its own allocation, so its address stays the same when the vector is moved; rows
// of the store list keep raw pointers to these buttons.
std::vector<std::unique_ptr<toolkit::Clickable>> FreshButtons(std::size_t count) {
  std::vector<std::unique_ptr<toolkit::Clickable>> buttons;
  buttons.reserve(count);
  for (std::size_t i = 0; i < count; ++i) buttons.push_back(std::make_unique<toolkit::Clickable>());
  return buttons;
}

}  // namespace

LoginScreen::LoginScreen(std::shared_ptr<auth::Module> module, toolkit::WindowHost& window, logging::Logger logger,
                         clock::TaskRunner& tasks)
    : authModule_(std::move(module)),
      window_(window),
      logger_(std::move(logger)),
      tasks_(tasks),
      logo_(window),
      countries_(auth::SupportedPhoneCountries()),
      self_(std::make_shared<LoginScreen*>(this)) {
  entryFX_.Reset(0);
  stepFX_.Reset(0);
  emailField_.Label = "Email address";
  emailField_.Hint = "name@example.com";
  emailField_.Editor.SetSingleLine(true);
  emailField_.Editor.SetInputKind(toolkit::InputKind::kEmail);
  // The screen owns the fields and the fields own their callbacks, so `this` stays valid for as
  // long as a callback exists. The screen can't be copied, which would leave a copy's callbacks
  // pointing at the first one.
  emailField_.OnSubmit = [this] { handleRequestCode(); };
  phoneField_.Label = "Phone number";
  phoneField_.Editor.SetSingleLine(true);
  phoneField_.Editor.SetInputKind(toolkit::InputKind::kTelephone);
  phoneField_.OnSubmit = [this] { handleRequestCode(); };
  countrySearch_.Label = "Search countries";
  countrySearch_.Hint = "Country name, code, or calling code";
  countrySearch_.Editor.SetSingleLine(true);
  countrySearch_.Editor.SetInputKind(toolkit::InputKind::kText);
  selectInitialCountry();
  codeField_.Label = "Verification code";
  codeField_.Length = 6;
  codeField_.OnSubmit = [this] { handleVerifyCode(); };
  countryList_.SetAxis(toolkit::Axis::kVertical);
  storeList_.SetAxis(toolkit::Axis::kVertical);
}

LoginScreen::~LoginScreen() = default;

std::shared_ptr<LoginScreen> NewLoginScreen(std::shared_ptr<auth::Module> module, toolkit::WindowHost& window,
                                            logging::Logger logger, clock::TaskRunner& tasks) {
  return std::make_shared<LoginScreen>(std::move(module), window, std::move(logger), tasks);
}

// handBack can be called from a background thread because it uses only the queue and the values
// captured here. Whether the screen still exists and has the same generation is tested later, when
// the queue runs the closure, not when the task finishes. The window is held as a plain pointer,
// so it has to outlive the tasks.
LoginScreen::TaskCopy LoginScreen::taskCopy() {
  toolkit::WindowHost* host = &window_;
  std::weak_ptr<LoginScreen*> self = self_;
  const std::uint64_t generation = generation_;
  return {.module = authModule_,
          .logger = logger_,
          .handBack = [host, self, generation](std::move_only_function<void(LoginScreen&)> apply) {
            (void)host->Queue().Submit([self, generation, apply = std::move(apply)]() mutable {
              std::shared_ptr<LoginScreen*> screen = self.lock();
              // For example, a task started at generation 3 finds 4 after one reset, and its
              // outcome is dropped without touching any field.
              if (!screen || (*screen)->generation_ != generation) return;
              apply(**screen);
              (*screen)->window_.RequestRedraw();
            });
          }};
}

Status LoginScreen::run(std::string name, std::function<void()> work) {
  Status started = telemetry::SafeGo(tasks_, logger_, name, std::move(work));
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  return started;
}

void LoginScreen::setStep(LoginStep step) {
  // Without this return, a resend from the code step would set the step animation back to 0
  // although nothing changes.
  if (step == step_) return;
  step_ = step;
  stepFX_.Reset(0);
  window_.RequestRedraw();
}

std::string_view LoginScreen::stepTitle() const {
  switch (step_) {
    case LoginStep::kIdentifier: return "Sign in";
    case LoginStep::kCode: return "Enter code";
    case LoginStep::kStoreSelect: return "Select store";
  }
  return "";
}

std::string_view LoginScreen::stepSubtitle() const {
  switch (step_) {
    case LoginStep::kIdentifier:
      return loginMethod_ == auth::kLoginPhone ? "Enter your phone number to receive a sign-in code by text message"
                                               : "Enter your email address to receive a sign-in code";
    case LoginStep::kStoreSelect: return "Choose which store to work in";
    case LoginStep::kCode: return "";
  }
  return "";
}

void LoginScreen::setStatus(std::string message, bool isError) {
  statusMsg_ = std::move(message);
  statusErr_ = isError;
}

// Reads the repository on the calling thread, while deleteSuggestion does the same search on a
// task. A missing module or repository also leaves the current list as it is.
void LoginScreen::LoadSuggestions() {
  if (!authModule_) return;
  std::shared_ptr<auth::RecentEmailsRepo> recent = authModule_->RecentEmails();
  if (!recent) return;
  auto found = recent->Search(Context::Background(), "");
  if (!found) {
    logger_.Warn("failed to load recent emails", {{"error", found.error()}});
    return;
  }
  setSuggestions(std::move(*found));
}

// The addresses and both button lists are replaced together, because pollClicks uses a button's
// position as the index of its address.
void LoginScreen::setSuggestions(std::vector<std::string> addresses) {
  identifierSuggestions_ = std::move(addresses);
  suggestionBtns_ = FreshButtons(identifierSuggestions_.size());
  suggestionDelBtns_ = FreshButtons(identifierSuggestions_.size());
}

// Only queues the work, since performReset changes fields that belong to the UI thread. The weak
// pointer lets the closure wait in the queue without keeping the screen's handle alive.
void LoginScreen::Reset() {
  std::weak_ptr<LoginScreen*> self = self_;
  (void)window_.Queue().Submit([self] {
    if (std::shared_ptr<LoginScreen*> screen = self.lock()) (*screen)->performReset();
  });
  window_.RequestRedraw();
}

void LoginScreen::performReset() {
  // From here on, tasks already under way can't write into the emptied screen. Their hand-backs
  // would have lowered loading_ and selecting_ and re-enabled the code field, so the lines below
  // have to do that themselves.
  ++generation_;
  setStep(LoginStep::kIdentifier);
  closeCountryDialog();
  emailField_.Editor.SetText("");
  phoneField_.Editor.SetText("");
  codeField_.Clear();
  codeField_.Disabled = false;
  stores_.clear();
  storeGroups_.clear();
  storeRoles_.clear();
  storeBtns_.clear();
  loading_ = false;
  selecting_ = false;
  setStatus("", false);
  identifier_ = {};
  userInfo_ = {};
  LoadSuggestions();
}

void LoginScreen::ShowStoreSelector() {
  loading_ = true;
  setStatus("", false);
  setStep(LoginStep::kStoreSelect);
  window_.RequestRedraw();
  if (Status started = run("login.listStores", [task = taskCopy()] { listStores(task); }); !started) {
    loading_ = false;
    setStatus(auth::FriendlyMagicCodeError(started, "store_load"), true);
  }
}

void LoginScreen::handleRequestCode() {
  if (loading_) return;
  // Only a starting value: each path through the branches below replaces it, so this text never
  // reaches the user.
  Result<auth::LoginIdentifier> parsed = Fail("no identifier");
  if (loginMethod_ == auth::kLoginPhone) {
    auto phone = auth::ParsePhoneIdentifier(phoneField_.Text(), selectedCountry_.Code);
    if (phone) {
      // Comes before the display text is built, because that is formatted for
      // selectedCountry_.Code, which the region found in the number may change. The identifier is
      // moved out last, after its value has been read.
      selectCountry(phone->Region, true);
      phoneField_.Editor.SetText(auth::NationalPhoneDisplay(phone->Identifier.Value, selectedCountry_.Code));
      parsed = std::move(phone->Identifier);
    } else {
      parsed = Fail(phone.error());
    }
  } else {
    parsed = auth::ParseEmailIdentifier(emailField_.Text());
    if (parsed) emailField_.Editor.SetText(parsed->Value);
  }
  if (!parsed) {
    setStatus(std::string(auth::FriendlyLoginValidationError(parsed.error())), true);
    window_.RequestRedraw();
    return;
  }
  // Kept because handleVerifyCode sends this parsed identifier along with the code instead of
  // reading the field again, so later edits to the field don't affect a code already sent.
  identifier_ = std::move(*parsed);
  loading_ = true;
  setStatus("", false);
  window_.RequestRedraw();
  Status started =
      run("login.requestCode", [task = taskCopy(), identifier = identifier_] { requestCode(task, identifier); });
  if (!started) {
    loading_ = false;
    setStatus(auth::FriendlyMagicCodeError(started, "request"), true);
  }
}

void LoginScreen::handleVerifyCode() {
  if (loading_) return;
  const std::string code(TrimSpace(codeField_.Text()));
  // A code of blanks only counts as empty after trimming. Returning here leaves loading_ and the
  // field untouched, so the user can go on typing.
  if (code.empty()) {
    setStatus("Enter the verification code.", true);
    window_.RequestRedraw();
    return;
  }
  loading_ = true;
  codeField_.Disabled = true;
  setStatus("", false);
  window_.RequestRedraw();
  Status started =
      run("login.verifyCode", [task = taskCopy(), identifier = identifier_, code] { verifyCode(task, identifier, code); });
  if (!started) {
    loading_ = false;
    codeField_.Disabled = false;
    setStatus(auth::FriendlyMagicCodeError(started, "verify"), true);
  }
}

void LoginScreen::installStores(const std::vector<auth::UserStore>& stores) {
  if (stores.empty()) {
    setStatus("This account doesn't have access to a store yet. Ask an administrator for access, then try again.",
              true);
    return;
  }
  if (stores.size() == 1) {
    selectStore(stores.front());
    return;
  }
  // stores_ is rebuilt from the groups rather than copied from `stores`, so that it follows the
  // order on screen. If grouping turns A1, B1, A2 into A with A1, A2 and B with B1, then stores_
  // is A1, A2, B1 and button 1 selects A2.
  storeGroups_ = auth::GroupStoresByOrg(stores);
  stores_.clear();
  for (const auth::StoreGroup& group : storeGroups_) stores_.insert(stores_.end(), group.Stores.begin(), group.Stores.end());
  storeBtns_ = FreshButtons(stores_.size());
  setStatus("", false);
  setStep(LoginStep::kStoreSelect);
  window_.RequestRedraw();
}

void LoginScreen::handleStoreSelect(std::size_t index) {
  if (index < stores_.size()) selectStore(stores_[index]);
}

void LoginScreen::selectStore(const auth::UserStore& store) {
  if (selecting_) return;
  selecting_ = true;
  loading_ = true;
  setStatus("", false);
  window_.RequestRedraw();
  // The store, user and roles are captured by value. `store` may refer into stores_ or into the
  // data of the hand-back that called installStores, and either can be gone by the time the task
  // runs.
  Status started = run("login.selectStore", [task = taskCopy(), store, user = userInfo_, roles = storeRoles_] {
    createSession(task, store, user, roles);
  });
  if (!started) {
    selecting_ = false;
    loading_ = false;
    setStatus(auth::FriendlyMagicCodeError(started, "session"), true);
  }
}

void LoginScreen::pickSuggestion(std::size_t index) {
  if (index < identifierSuggestions_.size()) emailField_.Editor.SetText(identifierSuggestions_[index]);
}

// The task gets a copy of the address, not the index, since the list may be replaced before it
// runs. The row stays until deleteSuggestion hands back the new list, and loading_ isn't raised,
// so the sign-in can go on meanwhile.
void LoginScreen::removeSuggestion(std::size_t index) {
  if (index >= identifierSuggestions_.size()) return;
  (void)run("login.deleteSuggestion", [task = taskCopy(), address = identifierSuggestions_[index]] {
    deleteSuggestion(task, address);
  });
}

void LoginScreen::pollClicks(toolkit::Context& ctx) {
  if (requestBtn_.Clicked(ctx)) handleRequestCode();
  if (verifyBtn_.Clicked(ctx)) handleVerifyCode();
  // Going back changes only the step and the status; the typed address or number and identifier_
  // stay.
  if (backBtn_.Clicked(ctx)) {
    setStep(LoginStep::kIdentifier);
    setStatus("", false);
  }
  if (resendBtn_.Clicked(ctx)) handleRequestCode();
  if (emailMethodBtn_.Clicked(ctx)) setLoginMethod(auth::kLoginEmail);
  if (phoneMethodBtn_.Clicked(ctx)) setLoginMethod(auth::kLoginPhone);
  if (countryBtn_.Clicked(ctx)) openCountryDialog();
  if (countryCloseBtn_.Clicked(ctx)) closeCountryDialog();
  handleCountryClicksWithContext(ctx);
  // installStores makes one button per entry of stores_, so position i means the same store in
  // both. A click starts a task and leaves storeBtns_ as it is, so the loop can safely continue.
  for (std::size_t i = 0; i < storeBtns_.size(); ++i) {
    if (storeBtns_[i]->Clicked(ctx)) handleStoreSelect(i);
  }
  // Picking or removing replaces nothing this frame: the lists are only
  // replaced by hand-backs, at frame start.
  for (std::size_t i = 0; i < suggestionBtns_.size(); ++i) {
    if (suggestionBtns_[i]->Clicked(ctx)) pickSuggestion(i);
  }
  for (std::size_t i = 0; i < suggestionDelBtns_.size(); ++i) {
    if (suggestionDelBtns_[i]->Clicked(ctx)) removeSuggestion(i);
  }
}

}  // namespace qb::login
