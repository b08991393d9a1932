-- The canonical identity that several source materials may share: the search
-- shows only a preferred row of an identity, under its canonical name, and
-- matches its aliases (a JSON list of text) too.
ALTER TABLE materials ADD COLUMN canonical_id TEXT;
ALTER TABLE materials ADD COLUMN canonical_name TEXT;
ALTER TABLE materials ADD COLUMN canonical_aliases TEXT NOT NULL DEFAULT '[]';
ALTER TABLE materials ADD COLUMN canonical_version INTEGER NOT NULL DEFAULT 0;
ALTER TABLE materials ADD COLUMN canonical_preferred INTEGER NOT NULL DEFAULT 1;
ALTER TABLE materials ADD COLUMN requires_store_association INTEGER NOT NULL DEFAULT 0;

CREATE INDEX IF NOT EXISTS idx_materials_canonical ON materials(canonical_id);

-- Cursors of the syncs that keep their own, one row per sync ('materials').
CREATE TABLE IF NOT EXISTS supply_sync_state (
    name TEXT PRIMARY KEY,
    cursor TEXT NOT NULL
);
