-- A sale from the moment its body leaves for the backend or the offline
-- queue until one of them took it or the backend refused it. A row a crash
-- left is settled at the next start with the same body under the same key,
-- so that a sale is never shown again as an open cart, nor sent twice under
-- different bodies.
CREATE TABLE IF NOT EXISTS unsettled_placements (
    idempotency_key TEXT PRIMARY KEY,
    store_id TEXT NOT NULL,
    body TEXT NOT NULL,
    snapshot TEXT NOT NULL,
    created_at DATETIME DEFAULT (datetime('now'))
);
