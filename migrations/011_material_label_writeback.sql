-- Label edits of materials made at the till, kept until the backend has them.
-- Entries are never deleted; an entry refused five times ends 'failed'.
CREATE TABLE IF NOT EXISTS material_label_writeback_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    material_id INTEGER NOT NULL,
    label_title TEXT,
    label_description TEXT,
    created_at DATETIME DEFAULT (datetime('now')),
    synced_at DATETIME,
    status TEXT DEFAULT 'pending',
    error_message TEXT,
    attempts INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_material_label_writeback_pending ON material_label_writeback_queue(status)
    WHERE status = 'pending';
