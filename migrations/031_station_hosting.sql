-- The till that hosts the station's ticket printer, so that tickets for it
-- can be relayed there.
ALTER TABLE stations ADD COLUMN host_device_id TEXT NOT NULL DEFAULT '';
ALTER TABLE stations ADD COLUMN host_device_name TEXT NOT NULL DEFAULT '';
