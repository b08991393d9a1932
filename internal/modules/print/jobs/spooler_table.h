#pragma once

#include <string_view>

#include "internal/modules/print/ledger/spooler_rows.h"

namespace qb::print::detail {

// The ledger's statements over one spooler table, shared by the two job
// repositories (their tables have the same status columns).
struct SpoolerTable {
  std::string_view Name;      // "receipt_jobs" or "print_jobs"
  std::string_view Retrying;  // the table's retrying status

  Result<bool> MarkOutcome(store::Querier& db, const Context& ctx, std::string_view id, std::string_view status,
                           std::string_view reason, SpoolerRows::Time now) const;
  Status MarkRetained(store::Querier& db, const Context& ctx, std::string_view id, std::string_view reason,
                      SpoolerRows::Time due, SpoolerRows::Time now) const;
  Status MakeDue(store::Querier& db, const Context& ctx, std::string_view id, SpoolerRows::Time now) const;
};

}  // namespace qb::print::detail
