#include "internal/config/template.h"

namespace qb::config {

std::string_view ConfigTemplate() {
  return R"toml(# Quarn Brenk Configuration
# Auto-generated on first run

[app]
# Unique identifier of this device, generated as a ULID on first start
device_id = ""

# Log level: debug, info, warn or error
log_level = "info"

# Data directory (empty means the platform default)
data_dir = ""

[ui]
# Theme: light or dark
theme = "light"

[events]
# Number of event bus workers
workers = 8

# Number of events the bus queue holds
buffer_size = 100

[print]
# Number of print jobs the spooler works on at the same time
spooler_workers = 2

# Attempts before a print job is marked failed
max_retries = 20

# Base delay in seconds of the exponential back-off between attempts
retry_base_seconds = 2

# Currency of prices on labels
default_currency = "NGN"

# Path of the logo printed on labels (empty means no logo)
default_logo = ""

# Default label layout: column or side-by-side
default_layout = "column"

[telemetry]
# Crash-reporting DSN (empty disables crash reporting)
dsn = ""

# Environment tag of crash reports: production or development
environment = "production"

# Share of errors reported, from 0.0 to 1.0 (1.0 sends all)
sample_rate = 1.0

[incoming_orders]
# Master switch of online-order monitoring
enabled = true

# Play a sound when a new order arrives
sound_enabled = true

# Custom sound file, WAV or MP3 (empty means the built-in chime)
sound_file_path = ""

# Show desktop notifications for new orders
notification_enabled = true

# Seconds between checks for new orders (5 to 60)
poll_interval_seconds = 10

# Sound of each order channel (empty means the default sound)
sound_quarn_menu = ""
sound_marketplace = ""
sound_chowdeck = ""
sound_chat = ""
sound_custom_channel = ""

[checkout]
# Show a dine-in/takeaway picker on the cart while a station is configured.
# The choice prints on customer receipts and station tickets.
service_type_enabled = true

[scale]
# Connected weighing scale (false makes every read fail as not configured)
enabled = false

# Scale protocol: "nci_7800" or "mock".
# The mock serves the weighed-item flow from the manual-weight endpoint
# of the local API.
protocol = "mock"

# Serial port path (empty means no port)
port = ""

# Baud rate of the serial port (9600 is the NCI 7800 default)
baud = 9600

# Grams subtracted from every reading
tare_offset_grams = 0

# Unit of measure to use instead of the scale's own (normally empty)
unit_override = ""

[analytics]
# Product analytics: events are queued on disk
# and sent to the ingest endpoint.
# false disables all capture, on disk and on the network.
enabled = true

# Base URL of the ingest endpoint; events are posted to it followed by "/v1/events"
ingest_url = ""

# Per-surface write key sent in the "X-Quarn-Write-Key" header, supplied with the installation; to switch analytics off set enabled to false
write_key = ""

[stripe_terminal]
# In-person card reader. Only the paired reader's identifiers live here,
# so that sibling apps on the terminal select the same reader.
# No card data or keys pass through this program.
# Pairing goes through the backend.
reader_id = ""

# Human-readable name shown on the pairing screen, such as "Front counter"
reader_label = ""

# Card-reader location the reader is registered to
location_id = ""

# Store the reader was paired under
store_id = ""
)toml";
}

}  // namespace qb::config
