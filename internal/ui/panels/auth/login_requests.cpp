// The sign-in screen's background work: each runs on the window's tasks over
// copies, calls the sign-in module, and hands one outcome back to the screen.
#include <utility>

#include "internal/modules/auth/friendly_error.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/preferences/recent_emails_repo.h"
#include "internal/modules/auth/preferences/user_prefs_repo.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/ui/panels/auth/login_screen.h"

namespace qb::login {

// With no service, the hand-back undoes what the callers' UI handlers set before starting: the
// disabled code field from verifying, selecting_ from choosing a store, and loading_ from all of
// them. The outcome is then already delivered, so a caller that gets null must return without
// handing back again.
std::shared_ptr<auth::Service> LoginScreen::startedService(const TaskCopy& task) {
  std::shared_ptr<auth::Service> service = task.module->Service();
  if (!service) {
    task.handBack([](LoginScreen& s) {
      s.codeField_.Disabled = false;
      s.selecting_ = false;
      s.loading_ = false;
      s.setStatus(std::string(kStillStarting), true);
    });
  }
  return service;
}

void LoginScreen::requestCode(const TaskCopy& task, const auth::LoginIdentifier& identifier) {
  std::shared_ptr<auth::Service> service = startedService(task);
  if (!service) return;
  Status sent = service->RequestCode(qb::Context::Background(), identifier);
  if (!sent) {
    task.logger.Warn("magic-code request failed", {{"channel", identifier.Kind}, {"error", sent.error()}});
    task.handBack([text = auth::FriendlyMagicCodeError(sent, "request")](LoginScreen& s) {
      s.loading_ = false;
      s.setStatus(text, true);
    });
    return;
  }
  task.handBack([delivery = std::string(identifier.DeliveryLabel())](LoginScreen& s) {
    s.loading_ = false;
    // A resend gets here from the code step as well, where setStep does nothing, so the digits
    // typed for the earlier code are cleared separately.
    s.setStep(LoginStep::kCode);
    s.codeField_.Clear();
    s.setStatus("Code sent. Check your " + delivery + ".", false);
  });
}

// Two calls in sequence: the code is verified, then the staff member is fetched by the UID in the
// module's state. A refusal ends the work, so that UID is read only after a successful
// verification. Each outcome re-enables the code field that handleVerifyCode disabled.
void LoginScreen::verifyCode(const TaskCopy& task, const auth::LoginIdentifier& identifier, const std::string& code) {
  std::shared_ptr<auth::Service> service = startedService(task);
  if (!service) return;
  const qb::Context ctx = qb::Context::Background();
  Status verified = service->VerifyCode(ctx, identifier, code);
  if (!verified) {
    task.logger.Warn("magic-code verification failed", {{"channel", identifier.Kind}, {"error", verified.error()}});
    task.handBack([text = auth::FriendlyMagicCodeError(verified, "verify")](LoginScreen& s) {
      s.codeField_.Clear();
      s.codeField_.Disabled = false;
      s.loading_ = false;
      s.setStatus(text, true);
    });
    return;
  }
  auto user = auth::FetchUserByUID(ctx, *service->Client(), task.module->State()->FirebaseUID());
  if (!user) {
    task.logger.Warn("load stores after magic-code verification failed", {{"error", user.error()}});
    // The code was already accepted when this fails, so unlike after a refusal the digits are left
    // in place and the message is about loading the stores.
    task.handBack([text = auth::FriendlyMagicCodeError(Fail(user.error()), "store_load")](LoginScreen& s) {
      s.codeField_.Disabled = false;
      s.loading_ = false;
      s.setStatus(text, true);
    });
    return;
  }
  task.handBack([found = std::move(*user)](LoginScreen& s) {
    s.codeField_.Disabled = false;
    // All of this is set before installStores. With exactly one store that call starts a
    // selection, which copies storeRoles_ and userInfo_ and raises loading_ again; lowering
    // loading_ afterwards would hide the running task.
    s.storeRoles_ = found.StoreRoles;
    s.userInfo_ = found.ToUserInfo();
    s.loading_ = false;
    s.installStores(found.Stores);
  });
}

// The staff member is fetched again too, so that a store chosen after a
// restart that kept the sign-in opens a session with their name and role.
void LoginScreen::listStores(const TaskCopy& task) {
  std::shared_ptr<auth::Service> service = startedService(task);
  if (!service) return;
  auto user = auth::FetchUserByUID(qb::Context::Background(), *service->Client(), task.module->State()->FirebaseUID());
  if (!user) {
    task.logger.Warn("load stores for selector failed", {{"error", user.error()}});
    task.handBack([text = auth::FriendlyMagicCodeError(Fail(user.error()), "store_load")](LoginScreen& s) {
      s.loading_ = false;
      s.setStatus(text, true);
    });
    return;
  }
  task.handBack([found = std::move(*user)](LoginScreen& s) {
    // The order matters as in verifyCode: installStores comes last because it may start a
    // selection from these fields.
    s.loading_ = false;
    s.storeRoles_ = found.StoreRoles;
    s.userInfo_ = found.ToUserInfo();
    s.installStores(found.Stores);
  });
}

void LoginScreen::createSession(const TaskCopy& task, const auth::UserStore& store, auth::UserInfo user,
                                const std::vector<auth::StoreRole>& roles) {
  // Holds `task` by reference, which works because it is called only while createSession runs; the
  // status moves into the hand-back, which runs later. An empty status ends the work without
  // marking an error.
  auto ended = [&task](std::string status) {
    task.handBack([status = std::move(status)](LoginScreen& s) {
      s.selecting_ = false;
      s.loading_ = false;
      s.setStatus(status, !status.empty());
    });
  };
  std::shared_ptr<auth::Service> service = startedService(task);
  if (!service) return;
  const qb::Context ctx = qb::Context::Background();
  // The role depends on the store, so it is looked up for the chosen one before `user` is moved
  // into the session.
  user.Role = auth::RoleForStore(roles, store.ID);
  const std::string organization = store.Organization ? store.Organization->ID : "";
  Status created = service->CreateSession(ctx, store.ID, store.Name, store.Currency, std::move(user), {organization});
  if (!created) {
    task.logger.Warn("create checkout session failed", {{"error", created.error()}});
    return ended(auth::FriendlyMagicCodeError(created, "session"));
  }
  // The store is remembered only once the session exists, and the result is discarded: a
  // preference that can't be saved doesn't turn a completed sign-in into an error. Without a
  // repository or a user in the state the step is skipped.
  std::shared_ptr<auth::UserPrefsRepo> prefs = task.module->UserPrefs();
  if (std::optional<auth::UserInfo> signedIn = task.module->State()->User(); prefs && signedIn) {
    (void)prefs->SetLastStore(ctx, signedIn->PreferenceKey(), store.ID);
  }
  ended("");
}

// A failed delete is only logged and the addresses are read again either way, so the screen shows
// what is stored rather than what was asked for.
void LoginScreen::deleteSuggestion(const TaskCopy& task, const std::string& address) {
  std::shared_ptr<auth::RecentEmailsRepo> recent = task.module->RecentEmails();
  if (!recent) return;
  const qb::Context ctx = qb::Context::Background();
  if (Status deleted = recent->Delete(ctx, address); !deleted) {
    task.logger.Warn("failed to delete email", {{"error", deleted.error()}});
  }
  auto found = recent->Search(ctx, "");
  if (!found) {
    task.logger.Warn("failed to load recent emails", {{"error", found.error()}});
    return;
  }
  task.handBack([addresses = std::move(*found)](LoginScreen& s) mutable { s.setSuggestions(std::move(addresses)); });
}

}  // namespace qb::login
