-- The store's preparation stations from the store configuration; printers
-- is the JSON list of the station's printer assignments.
CREATE TABLE IF NOT EXISTS stations (
    station_id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    printers TEXT NOT NULL,
    synced_at DATETIME DEFAULT (datetime('now'))
);
