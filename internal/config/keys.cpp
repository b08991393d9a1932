/*
 * Declares the configuration keys in one table, each with its default, its meaning and flags that
 * say how rewrites, the template and a reset treat it. Keys() builds the table on first use, and
 * the lookups scan it from the top. DefaultOf and DefaultInt give the defaults, and KeptByReset
 * decides what outlives a reset. Keys that have a meaning but no declared default stand in a
 * second list, UndeclaredKeys, which a reset keeps too.
 */
#include "internal/config/keys.h"

#include <algorithm>

namespace qb::config {
namespace {

// The order of entries shows in the file: a rewrite that has to append a section writes its keys
// in table order. A file without [scale], for example, gets enabled, protocol, port, baud,
// tare_offset_grams and unit_override. A new key therefore belongs beside the others of its
// section. The small helpers set the flags of the special kinds; an entry that leaves fields out
// takes the defaults KeySpec gives them.
std::vector<KeySpec> BuildKeys() {
  using std::int64_t;
  using std::string;
  // Service keys stay out of every rewrite and the template: only the
  // installation writes them.
  auto service_key = [](string key, string meaning) {
    // The last field is the `installed` mark, which makes a reset keep the key. A value the
    // installation set for `checkout.partner_org_id` thus stays readable in memory while rewrites
    // leave it out of the file.
    return KeySpec{std::move(key), string(), std::move(meaning), false, false, "", true};
  };
  // Written with every rewrite, but supplied by the installation.
  auto installed = [](KeySpec spec) {
    // KeptByReset reads this mark; the entry's other flags stay as they were given.
    spec.installed = true;
    return spec;
  };
  // Read with a default but not offered in the template.
  auto unlisted = [](string key, Value value, string meaning) {
    // The flags read as persisted but not in the template, so a key such as
    // `incoming_orders.sound_volume` first appears in the file with a rewrite.
    return KeySpec{std::move(key), std::move(value), std::move(meaning), true, false};
  };
  // The defaults are spelled with their exact types because the type decides how a value is
  // written, as 8 or as "8". An entry with both flags false, such as
  // `connect.sync_interval_seconds`, has a default in memory that rewrites leave out.
  return {
      installed({"app.device_id", string(), "Unique identifier of this device, generated as a ULID on first start"}),
      {"app.log_level", string("info"), "Log level: debug, info, warn or error"},
      {"app.data_dir", string(), "Data directory (empty means the platform default)"},
      {"ui.theme", string("light"), "Theme: light or dark"},
      {"events.workers", int64_t{8}, "Number of event bus workers"},
      {"events.buffer_size", int64_t{100}, "Number of events the bus queue holds"},
      {"print.spooler_workers", int64_t{2}, "Number of print jobs the spooler works on at the same time"},
      {"print.max_retries", int64_t{20}, "Attempts before a print job is marked failed"},
      {"print.retry_base_seconds", int64_t{2}, "Base delay in seconds of the exponential back-off between attempts"},
      {"print.default_currency", string("NGN"), "Currency of prices on labels"},
      {"print.default_logo", string(), "Path of the logo printed on labels (empty means no logo)"},
      {"print.default_layout", string("column"), "Default label layout: column or side-by-side"},
      installed({"telemetry.dsn", string(), "Crash-reporting DSN (empty disables crash reporting)"}),
      {"telemetry.environment", string("production"), "Environment tag of crash reports: production or development"},
      {"telemetry.sample_rate", 1.0, "Share of errors reported, from 0.0 to 1.0 (1.0 sends all)", true, true, "1.0"},
      service_key("auth.firebase_api_key", "Identity provider's API key of the staff sign-in"),
      service_key("auth.firebase_auth_domain", "Identity provider's domain, kept for the installation (not read here)"),
      service_key("auth.firebase_project_id", "Identity provider's project, kept for the installation (not read here)"),
      installed({"auth.firebase_sign_in_base_url", string(),
       "Identity provider of the staff sign-in, supplied with the installation like\n"
       "firebase_api_key: the base URL of the custom-token sign-in (the path\n"
       "\"/v1/accounts:signInWithCustomToken\" follows it) and the token-refresh URL.\n"
       "Empty means the built-in addresses."}),
      installed({"auth.firebase_token_url", string()}),
      // The cloud link's tuning, read with these defaults and offered neither
      // by the template nor by a rewrite.
      {"connect.sync_interval_seconds", int64_t{300}, "Seconds between the cloud link's sync passes", false, false},
      {"connect.local_ip_probe", string("8.8.8.8"),
       "Address whose route gives the heartbeat's local address (nothing is sent to it)", false, false},
      {"connect.receipt_logo_hosts", string("media.dresk.cloud, *.storage.googleapis.com"),
       "Hosts receipt logos are fetched from over HTTPS, separated by commas or blanks (`*.example.com`\n"
       "admits example.com and its subdomains)",
       false, false},
      {"incoming_orders.enabled", true, "Master switch of online-order monitoring"},
      {"incoming_orders.sound_enabled", true, "Play a sound when a new order arrives"},
      {"incoming_orders.sound_file_path", string(), "Custom sound file, WAV or MP3 (empty means the built-in chime)"},
      {"incoming_orders.notification_enabled", true, "Show desktop notifications for new orders"},
      {"incoming_orders.poll_interval_seconds", int64_t{10}, "Seconds between checks for new orders (5 to 60)"},
      unlisted("incoming_orders.sound_volume", 0.9, "Volume of the alert sounds, up to 1.0 (0 or less: 0.9)"),
      unlisted("incoming_orders.repeat_alert_seconds", int64_t{20},
               "Seconds between the repeats of an alert while orders wait (0: 20, negative: no repeats)"),
      unlisted("incoming_orders.raise_window_on_alert", true, "Bring the window to the front on a new order's alert"),
      // An installation may name its own origin, which no rewrite replaces.
      {"incoming_orders.backoffice_origin", string("https://dresk.cloud"),
       "The back office's web origin when the backend's address gives none", false, false},
      {"incoming_orders.sound_quarn_menu", string(), "Sound of each order channel (empty means the default sound)"},
      {"incoming_orders.sound_marketplace", string()},
      {"incoming_orders.sound_chowdeck", string()},
      {"incoming_orders.sound_chat", string()},
      {"incoming_orders.sound_custom_channel", string()},
      {"checkout.service_type_enabled", true,
       "Show a dine-in/takeaway picker on the cart while a station is configured.\n"
       "The choice prints on customer receipts and station tickets."},
      service_key("checkout.partner_org_id",
                  "App payments: the partner organisation whose stores show the partner's brand (empty: none)"),
      service_key("checkout.storefront_host",
                  "App payments: the consumer app's storefront host, which a till link may name (empty: none)"),
      service_key("checkout.partner_storefront_host",
                  "App payments: the partner's storefront host, which a till link may name (empty: none)"),
      {"scale.enabled", false, "Connected weighing scale (false makes every read fail as not configured)"},
      {"scale.protocol", string("mock"),
       "Scale protocol: \"nci_7800\" or \"mock\".\n"
       "The mock serves the weighed-item flow from the manual-weight endpoint\n"
       "of the local API."},
      {"scale.port", string(), "Serial port path (empty means no port)"},
      {"scale.baud", int64_t{9600}, "Baud rate of the serial port (9600 is the NCI 7800 default)"},
      {"scale.tare_offset_grams", 0.0,
       "Tare offset in grams, kept for the sibling apps\n(no reading is adjusted by it)"},
      {"scale.unit_override", string(),
       "Preferred unit of measure, kept for the sibling apps\n(readings keep the scale's own)"},
      {"analytics.enabled", true,
       "Product analytics: events are queued on disk\n"
       "and sent to the ingest endpoint.\n"
       "false disables all capture, on disk and on the network."},
      installed({"analytics.ingest_url", string(),
       "Base URL of the ingest endpoint; events are posted to it followed by \"/v1/events\""}),
      installed({"analytics.write_key", string(),
       "Per-surface write key sent in the \"X-Quarn-Write-Key\" header, supplied with the installation; to switch "
       "analytics off set enabled to false"}),
      installed({"stripe_terminal.reader_id", string(),
       "In-person card reader. Only the paired reader's identifiers live here,\n"
       "so that sibling apps on the terminal select the same reader.\n"
       "No card data or keys pass through this program.\n"
       "Pairing goes through the backend."}),
      installed({"stripe_terminal.reader_label", string(),
       "Human-readable name shown on the pairing screen, such as \"Front counter\""}),
      installed({"stripe_terminal.location_id", string(), "Card-reader location the reader is registered to"}),
      installed({"stripe_terminal.store_id", string(), "Store the reader was paired under"}),
  };
}

}  // namespace

const std::vector<KeySpec>& Keys() {
  // A function-local static is built exactly once, even when several threads make the first call
  // together, and references into it stay valid until the program exits.
  static const std::vector<KeySpec> table = BuildKeys();
  return table;
}

// Gives a reference into the table, or to an empty string when the key is not declared. A caller
// cannot tell an undeclared key from one declared with an empty default, such as `scale.port`.
const Value& DefaultOf(std::string_view key) {
  // Static, so that the reference returned for an undeclared key does not dangle.
  static const Value kNone = std::string();
  for (const KeySpec& spec : Keys()) {
    if (spec.key == key) return spec.value;
  }
  return kNone;
}

// For `print.max_retries` this gives 20; an undeclared key reaches ToInt as an empty string.
std::int64_t DefaultInt(std::string_view key) { return ToInt(DefaultOf(key)); }

// A declared key is decided by its mark alone: `telemetry.dsn` is kept and `ui.theme` is not. A
// key the table lacks is kept only when UndeclaredKeys lists it, so `connect.base_url` stays and
// `print.batch_mode` goes.
bool KeptByReset(std::string_view key) {
  for (const KeySpec& spec : Keys()) {
    // Returns at the first match, so a key that stood in both lists would follow the table.
    if (spec.key == key) return spec.installed;
  }
  return std::ranges::find(UndeclaredKeys(), key, &UndeclaredKey::key) != UndeclaredKeys().end();
}

// LoadDefaults gives these keys no value, so they are absent from the store until something sets
// them, and each text says what absence means. Listing a key here also makes it survive a reset,
// so a staff setting that should go back to a default belongs in the table instead.
const std::vector<UndeclaredKey>& UndeclaredKeys() {
  static const std::vector<UndeclaredKey> keys = {
      {"app.data_retention_days",
       "Days kept of the event log and of finished label print jobs and their printed keys, pruned at start\n"
       "(absent or not positive: 30)"},
      {"connect.base_url", "Address of the cloud backend (absent: the built-in address)"},
      {"print.printable_width_mm", "Printable width of receipts in millimetres (absent or not positive: 72)"},
      {"updater.manifest_url", "Address of the update manifest, https only (absent or empty: the built-in address)"},
      {"updater.check_interval_seconds", "Seconds between update checks (absent or not positive: 1800)"},
      {"updater.headless_auto_install",
       "Whether a headless run installs a downloaded update by itself (only false turns it off)"},
  };
  return keys;
}

}  // namespace qb::config
