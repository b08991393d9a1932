/*
 * Keeps one row per e-mail address with the time it was last used, and lists addresses from those
 * rows. Touch and Prune read the same clock, so stored times and the cutoff are on one scale.
 */
#include "internal/modules/auth/preferences/recent_emails_repo.h"

#include "internal/modules/auth/preferences/unix_seconds.h"

namespace qb::auth {
namespace {

// Keeps only the error of a statement, so a Delete or Prune that matches no row succeeds.
Status Done(const Result<store::ExecResult>& ran) {
  if (!ran) return Fail(ran.error());
  return Ok();
}

}  // namespace

Status RecentEmailsRepo::Touch(const Context& ctx, std::string_view address) {
  // An address already present only gets a new time, which moves it up the list instead of adding
  // a second row.
  return Done(db_.Exec(ctx,
                       "INSERT INTO recent_emails (email, last_used) VALUES (?, ?) "
                       "ON CONFLICT(email) DO UPDATE SET last_used = excluded.last_used",
                       address, UnixSeconds(clock_.Now())));
}

Status RecentEmailsRepo::Delete(const Context& ctx, std::string_view address) {
  return Done(db_.Exec(ctx, "DELETE FROM recent_emails WHERE email = ?", address));
}

Result<std::vector<std::string>> RecentEmailsRepo::Search(const Context& ctx, std::string_view prefix) {
  // The wildcard is appended in SQL to the bound prefix: "ad" searches for ad%, and an empty
  // prefix for %, which matches every address.
  auto rows = db_.Query(ctx,
                        "SELECT email FROM recent_emails WHERE email LIKE ? || '%' "
                        "ORDER BY last_used DESC LIMIT ?",
                        prefix, kSearchLimit);
  if (!rows) return Fail(rows.error());
  std::vector<std::string> addresses;
  while (rows->Next()) {
    std::string address;
    if (auto read = rows->Scan(address); !read) return Fail(read.error());
    addresses.push_back(std::move(address));
  }
  // The loop also ends when a read fails, so the error must be checked before the list counts as
  // complete.
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return addresses;
}

Status RecentEmailsRepo::Prune(const Context& ctx) {
  // The comparison is strict, so an address last used exactly 90 days ago stays.
  return Done(db_.Exec(ctx, "DELETE FROM recent_emails WHERE last_used < ?", UnixSeconds(clock_.Now()) - kRetentionSeconds));
}

}  // namespace qb::auth
