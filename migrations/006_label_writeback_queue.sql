-- Label edits of products made at the till, kept until the backend has them.
-- Entries are never deleted; an entry refused five times ends 'failed'.
CREATE TABLE IF NOT EXISTS label_writeback_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_public_id TEXT NOT NULL,
    label_title TEXT,
    label_description TEXT,
    created_at DATETIME DEFAULT (datetime('now')),
    synced_at DATETIME,
    status TEXT DEFAULT 'pending',
    error_message TEXT,
    attempts INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_label_writeback_pending ON label_writeback_queue(status)
    WHERE status = 'pending';
