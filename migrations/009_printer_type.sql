ALTER TABLE printers ADD COLUMN printer_type TEXT NOT NULL DEFAULT 'label';
