-- Age restrictions of both catalogues. content_classes is a JSON list of
-- text; NULL means the row was not written since the column existed (the
-- label catalogue) or the backend did not send the list (the sale catalogue).
-- min_age is NULL when there is no minimum age.
ALTER TABLE products ADD COLUMN content_classes TEXT;
ALTER TABLE products ADD COLUMN min_age INTEGER;
ALTER TABLE products ADD COLUMN is_explicit INTEGER NOT NULL DEFAULT 0;

ALTER TABLE checkout_products ADD COLUMN content_classes TEXT;
ALTER TABLE checkout_products ADD COLUMN min_age INTEGER;
ALTER TABLE checkout_products ADD COLUMN is_explicit INTEGER NOT NULL DEFAULT 0;
