-- Fixed assets that carry stickers, pulled from the backend.
CREATE TABLE IF NOT EXISTS assets (
    id INTEGER PRIMARY KEY,
    public_id TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    asset_code TEXT NOT NULL,
    label_title TEXT,
    label_description TEXT,
    description TEXT,
    category_name TEXT,
    serial_number TEXT,
    manufacturer TEXT,
    model_name TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    condition TEXT,
    updated_at DATETIME,
    synced_at DATETIME DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_assets_updated ON assets(updated_at);
CREATE INDEX IF NOT EXISTS idx_assets_name ON assets(name);
CREATE INDEX IF NOT EXISTS idx_assets_code ON assets(asset_code);

-- Label edits of assets made at the till, kept until the backend has them.
-- An entry is unsent while synced_at is NULL. Like the product queue it
-- counts its refusals and can end 'failed', so that edits the backend keeps
-- refusing do not hold up every later one.
CREATE TABLE IF NOT EXISTS asset_label_writeback_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    public_id TEXT NOT NULL,
    label_title TEXT,
    label_description TEXT,
    created_at DATETIME DEFAULT (datetime('now')),
    synced_at DATETIME,
    status TEXT DEFAULT 'pending',
    error_message TEXT,
    attempts INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_asset_wb_unsynced ON asset_label_writeback_queue(synced_at)
    WHERE synced_at IS NULL;
