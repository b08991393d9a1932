#pragma once

#include "internal/base/error.h"

namespace qb::store {

// QueryRow found no row; surfaces when the row is scanned.
extern const Error ErrNoRows;  // "sql: no rows in result set"
// The database was closed.
extern const Error ErrClosed;  // "sql: database is closed"
// The transaction was already committed or rolled back.
extern const Error ErrTxDone;  // "sql: transaction has already been committed or rolled back"
// The calling thread already holds the one connection (an open result set,
// or a Tx function that used the store instead of its transaction); waiting
// would wait for itself.
extern const Error ErrConnectionBusyInThread;  // "sql: connection already held by this thread"
// SQLite found the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB) or shorter
// than it wrote it (SQLITE_IOERR_SHORT_READ); the error carries SQLite's own
// text with this identity.
extern const Error ErrDamaged;  // "sql: database file is damaged"

}  // namespace qb::store
