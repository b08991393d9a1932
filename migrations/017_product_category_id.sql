ALTER TABLE products ADD COLUMN category_id TEXT;
ALTER TABLE products ADD COLUMN product_type TEXT DEFAULT 'PRODUCT';

CREATE INDEX IF NOT EXISTS idx_products_category ON products(category_id);
