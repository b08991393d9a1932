/*
 * Defines the error identities that callers test with Is, so a kind of failure is recognised
 * without comparing message texts, which can differ.
 */
#include "internal/store/errors.h"

namespace qb::store {

const Error ErrNoRows = Error::Sentinel("sql: no rows in result set");
const Error ErrClosed = Error::Sentinel("sql: database is closed");
const Error ErrTxDone = Error::Sentinel("sql: transaction has already been committed or rolled back");
const Error ErrConnectionBusyInThread = Error::Sentinel("sql: connection already held by this thread");
const Error ErrDamaged = Error::Sentinel("sql: database file is damaged");

}  // namespace qb::store
