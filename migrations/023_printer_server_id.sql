-- The backend-assigned ID, so that status uploads name the backend's printer
-- rather than the local ID.
ALTER TABLE printers ADD COLUMN server_id TEXT;
