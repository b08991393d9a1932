-- Stock batches of products and materials, pulled from the backend.
CREATE TABLE IF NOT EXISTS batches (
    id TEXT PRIMARY KEY,
    batch_number TEXT NOT NULL,
    batch_type TEXT NOT NULL,
    material_id INTEGER,
    material_name TEXT,
    product_id INTEGER,
    product_name TEXT,
    product_public_id TEXT,
    current_quantity TEXT NOT NULL DEFAULT '0',
    unit TEXT,
    status TEXT NOT NULL DEFAULT 'available',
    expiry_date TEXT,
    manufacture_date TEXT,
    updated_at DATETIME,
    synced_at DATETIME DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_batches_updated ON batches(updated_at);
CREATE INDEX IF NOT EXISTS idx_batches_material ON batches(material_id) WHERE material_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_batches_product ON batches(product_id) WHERE product_id IS NOT NULL;
-- First expiry first out: the batches offered for a label come in this order.
CREATE INDEX IF NOT EXISTS idx_batches_fefo ON batches(expiry_date, synced_at);
