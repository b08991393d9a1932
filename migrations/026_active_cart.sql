-- The register's cart under the id 'current', present while it has lines,
-- so that a restart does not lose a sale being rung up. Rows whose id starts
-- with 'pos-pay:' hold the recovery record of an app payment under way.
CREATE TABLE IF NOT EXISTS active_cart (
    id TEXT PRIMARY KEY,
    snapshot TEXT NOT NULL,
    updated_at DATETIME DEFAULT (datetime('now'))
);
