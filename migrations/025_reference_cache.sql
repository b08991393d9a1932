-- The reference data checkout needs to close a sale offline, keyed by store,
-- refreshed on every successful online fetch, hydrated into memory on startup.
CREATE TABLE IF NOT EXISTS payment_methods_cache (
    store_id TEXT NOT NULL,
    method_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    type_id INTEGER NOT NULL DEFAULT 0,
    type_code TEXT NOT NULL DEFAULT '',
    type_name TEXT NOT NULL DEFAULT '',
    is_active INTEGER NOT NULL DEFAULT 1,
    synced_at DATETIME DEFAULT (datetime('now')),
    PRIMARY KEY (store_id, method_id)
);

CREATE TABLE IF NOT EXISTS fulfillment_channels_cache (
    store_id TEXT NOT NULL,
    channel_id TEXT NOT NULL,
    name TEXT NOT NULL,
    code TEXT NOT NULL DEFAULT '',
    is_active INTEGER NOT NULL DEFAULT 1,
    synced_at DATETIME DEFAULT (datetime('now')),
    PRIMARY KEY (store_id, channel_id)
);

CREATE TABLE IF NOT EXISTS customers_cache (
    store_id TEXT NOT NULL,
    customer_id TEXT NOT NULL,
    name TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    store_credit TEXT NOT NULL DEFAULT '',
    synced_at DATETIME DEFAULT (datetime('now')),
    PRIMARY KEY (store_id, customer_id)
);
