#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/store/querier.h"

namespace qb::auth {

// The e-mail addresses that signed in on this till lately, offered as
// suggestions by the sign-in field. Times are Unix seconds of `clock`.
class RecentEmailsRepo {
 public:
  // How many addresses a search returns, most recent first.
  static constexpr int kSearchLimit = 10;
  // How long an unused address is kept.
  static constexpr std::int64_t kRetentionSeconds = 90 * 24 * 60 * 60;

  RecentEmailsRepo(store::Querier& db, clock::Clock& clock) : db_(db), clock_(clock) {}

  // Records a successful sign-in of the address now.
  [[nodiscard]] Status Touch(const Context& ctx, std::string_view address);
  [[nodiscard]] Status Delete(const Context& ctx, std::string_view address);
  // Addresses that start with the prefix by SQL LIKE (ASCII letters in any
  // case; "%" and "_" match anything), most recently used first.
  [[nodiscard]] Result<std::vector<std::string>> Search(const Context& ctx, std::string_view prefix);
  [[nodiscard]] Result<std::vector<std::string>> All(const Context& ctx) { return Search(ctx, ""); }
  // Forgets addresses unused for longer than the retention.
  [[nodiscard]] Status Prune(const Context& ctx);

 private:
  store::Querier& db_;
  clock::Clock& clock_;
};

}  // namespace qb::auth
