#include "internal/store/damage_watch.h"

#include <vector>

#include "internal/store/damaged_copies.h"
#include "internal/store/errors.h"

namespace qb::store {
namespace {

// quick_check names at most this many findings; the first are enough to
// tell support what broke.
constexpr const char* kQuickCheck = "PRAGMA quick_check(5)";

}  // namespace

DamageWatch::DamageWatch(Database& db, std::string path, logging::Logger logger)
    : db_(db), path_(std::move(path)), logger_(std::move(logger)) {}

DamageWatch::~DamageWatch() { Stop(); }

void DamageWatch::CheckAtStart(const Context& ctx) {
  if (report_->Found()) return;
  if (std::string kept = detail::NewestKeptCopy(path_); !kept.empty()) {
    return Found("damage was found before and its copy is still kept", std::move(kept));
  }
  {
    // What the check itself meets is its own finding, not a suspicion.
    std::lock_guard lock(mu_);
    checking_ = true;
  }
  auto finding = QuickCheck(ctx);
  if (finding && !finding->empty()) Found(std::move(*finding), KeepCopy(ctx));
  std::lock_guard lock(mu_);
  checking_ = false;
}

void DamageWatch::Found(std::string finding, std::string kept_copy) {
  logger_.Error("database damaged", {{"path", path_}, {"finding", finding}, {"kept_copy", kept_copy}});
  report_->Record({.Finding = std::move(finding), .KeptCopy = std::move(kept_copy)});
}

void DamageWatch::Suspect(const Error& error) {
  std::lock_guard lock(mu_);
  if (stopped_ || checking_ || suspected_ || report_->Found()) return;
  suspected_ = error;
  if (!task_.joinable()) {
    task_ = std::jthread([this] {
      std::optional<Error> suspected;
      {
        std::unique_lock lock(mu_);
        wake_.wait(lock, [this] { return stopped_ || suspected_; });
        if (stopped_) return;
        suspected = suspected_;
      }
      // Damage once found stays found: one check is all the run needs.
      CheckAfter(*suspected);
    });
  }
  wake_.notify_all();
}

void DamageWatch::CheckAfter(const Error& error) {
  logger_.Error("database reports damage, checking it", {{"path", path_}, {"error", error}});
  const Context& ctx = run_.first;
  auto finding = QuickCheck(ctx);
  if (!finding) return;
  // SQLite reports damage only when it met some; a check that finds none
  // has not looked where the statement did (an index's entries).
  Found(finding->empty() ? error.Message() : std::move(*finding), KeepCopy(ctx));
}

void DamageWatch::Stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  wake_.notify_all();
  run_.second();
  if (task_.joinable()) task_.join();
}

std::optional<std::string> DamageWatch::QuickCheck(const Context& ctx) {
  auto rows = db_.Query(ctx, kQuickCheck);
  std::vector<std::string> findings;
  while (rows && rows->Next()) {
    auto text = rows->Get<std::string>(0);
    if (text && *text != "ok") findings.push_back(std::move(*text));
  }
  Status read = rows ? rows->Err() : Status(Fail(rows.error()));
  if (!read) {
    if (read.error().Is(ErrDamaged)) return read.error().Message();
    logger_.Warn("database check could not run", {{"path", path_}, {"error", read.error()}});
    return std::nullopt;
  }
  std::string joined;
  for (const std::string& finding : findings) joined += (joined.empty() ? "" : "; ") + finding;
  return joined;
}

std::string DamageWatch::KeepCopy(const Context& ctx) {
  // An open transaction holds the one connection: nothing writes meanwhile.
  auto held = db_.Begin(ctx);
  std::string kept = detail::CopyDamaged(path_);
  if (held) (void)held->Rollback();
  if (kept.empty()) logger_.Error("could not keep a copy of the damaged database", {{"path", path_}});
  return kept;
}

}  // namespace qb::store
