-- The price range of a variable-price product, and whether it sells in
-- fractional quantities.
ALTER TABLE checkout_products ADD COLUMN minimum_price_point TEXT;
ALTER TABLE checkout_products ADD COLUMN maximum_price_point TEXT;
ALTER TABLE checkout_products ADD COLUMN allow_fractions INTEGER NOT NULL DEFAULT 0;

-- child_ids is the JSON list of the category's child category IDs.
CREATE TABLE IF NOT EXISTS checkout_categories (
    category_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    slug TEXT,
    child_ids TEXT NOT NULL DEFAULT '[]',
    synced_at DATETIME NOT NULL DEFAULT (datetime('now'))
);

-- options_json is the JSON object from option-group key to option group.
CREATE TABLE IF NOT EXISTS checkout_product_options (
    product_id TEXT PRIMARY KEY,
    options_json TEXT NOT NULL,
    synced_at DATETIME NOT NULL DEFAULT (datetime('now'))
);
