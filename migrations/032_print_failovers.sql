CREATE TABLE IF NOT EXISTS print_failovers (
    id TEXT PRIMARY KEY,
    job_id TEXT NOT NULL DEFAULT '',
    idempotency_key TEXT NOT NULL DEFAULT '',
    station_id TEXT NOT NULL DEFAULT '',
    station_name TEXT NOT NULL DEFAULT '',
    order_number TEXT NOT NULL DEFAULT '',
    host_name TEXT NOT NULL DEFAULT '',
    reason TEXT NOT NULL DEFAULT '',
    mode TEXT NOT NULL DEFAULT 'prompt',
    payload TEXT NOT NULL DEFAULT '{}',
    state TEXT NOT NULL,
    error TEXT NOT NULL DEFAULT '',
    copy_key TEXT NOT NULL DEFAULT '',
    attempts INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_print_failovers_state ON print_failovers(state, updated_at);

-- Hash of the data last registered with the backend: the registration pass
-- only re-registers printers that are new or changed. Saving a printer
-- replaces its row and so resets it.
ALTER TABLE printers ADD COLUMN registration_hash TEXT NOT NULL DEFAULT '';
