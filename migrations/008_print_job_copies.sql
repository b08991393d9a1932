-- One job asks for N copies instead of N rows, so that the printer does not
-- stop and start between copies.
ALTER TABLE print_jobs ADD COLUMN copies INTEGER NOT NULL DEFAULT 1;
