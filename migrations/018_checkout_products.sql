-- The till's own sale catalogue of the selected store, replaced whole by
-- every sync, so that the register can browse, search and scan offline.
-- It is kept apart from the label catalogue in products.
CREATE TABLE IF NOT EXISTS checkout_products (
    product_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    price TEXT,
    currency TEXT,
    barcode TEXT,
    category_id TEXT,
    product_type TEXT DEFAULT 'PRODUCT',
    available_stock TEXT,
    variable_price INTEGER DEFAULT 0,
    headline_image_url TEXT,
    synced_at DATETIME DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_checkout_products_category ON checkout_products(category_id);
-- A scan looks its code up here before anything else.
CREATE INDEX IF NOT EXISTS idx_checkout_products_barcode ON checkout_products(barcode);
CREATE INDEX IF NOT EXISTS idx_checkout_products_name ON checkout_products(name);
