#pragma once

#include <functional>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/database.h"
#include "internal/store/querier.h"
#include "internal/store/transaction.h"

namespace qb::store {

// The work of one transaction. It must use only the transaction it is given:
// the store's one connection is held by that transaction until it ends.
using TxFunc = std::function<Status(Transaction& tx)>;

// The database handle every repository uses (Exec, Query and QueryRow come
// from Querier).
class Store : public Querier {
 public:
  // Closes the database.
  [[nodiscard]] virtual Status Close() = 0;
  // The raw handle (the diagnostics export runs its own queries on it).
  virtual Database& DB() = 0;
  // Runs `fn` in a transaction: commits when it succeeds; rolls back when it
  // fails and returns its error unchanged ("rollback failed: <rollback error>
  // (original error: <error>)" when the rollback fails too); rolls back and
  // rethrows when it throws. A failed BEGIN is "begin tx: <cause>".
  [[nodiscard]] virtual Status Tx(const Context& ctx, const TxFunc& fn) = 0;
};

}  // namespace qb::store
