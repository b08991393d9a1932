-- Merchant collections with their members in the backend's order. A
-- collection's members are replaced whole on every pull; the display fields
-- are copied so that a member can be shown without the products table.
CREATE TABLE IF NOT EXISTS collections (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    sort_policy TEXT NOT NULL DEFAULT 'manual',
    updated_at TEXT NOT NULL,
    synced_at DATETIME DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS collection_members (
    collection_id TEXT NOT NULL REFERENCES collections(id),
    position INTEGER NOT NULL,
    product_public_id TEXT NOT NULL,
    name TEXT NOT NULL,
    price TEXT NOT NULL,
    currency TEXT NOT NULL,
    pinned INTEGER NOT NULL DEFAULT 0,
    barcode TEXT,
    headline_image_url TEXT,
    PRIMARY KEY (collection_id, position)
);

CREATE INDEX IF NOT EXISTS idx_collection_members_collection ON collection_members(collection_id);
