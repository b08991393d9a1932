-- Sales captured while the backend could not be reached, posted again once
-- it can. Rows are never deleted, and the data pruning leaves this table
-- alone: a synced row is the record of what was sent.
CREATE TABLE IF NOT EXISTS offline_orders (
    id TEXT PRIMARY KEY,
    idempotency_key TEXT NOT NULL,
    local_ref TEXT NOT NULL,
    store_id TEXT NOT NULL,
    payload TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'queued',
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT,
    stock_flagged INTEGER NOT NULL DEFAULT 0,
    synced_order_id TEXT,
    synced_order_number TEXT,
    created_at DATETIME DEFAULT (datetime('now')),
    synced_at DATETIME
);

CREATE UNIQUE INDEX IF NOT EXISTS idx_offline_orders_idempotency ON offline_orders(idempotency_key);
CREATE INDEX IF NOT EXISTS idx_offline_orders_status ON offline_orders(status);
-- The sync reads the rows still to send, oldest first.
CREATE INDEX IF NOT EXISTS idx_offline_orders_pending ON offline_orders(status, created_at)
    WHERE status IN ('queued', 'syncing');
