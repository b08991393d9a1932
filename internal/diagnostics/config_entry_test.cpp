#include "internal/diagnostics/config_entry.h"

#include <gtest/gtest.h>

namespace qb::diagnostics {
namespace {

TEST(RedactConfigTest, ReplacesWhatMayHoldSecrets) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"dsn = \"x\"\nlog_level = \"info\"\n", "# [REDACTED]\nlog_level = \"info\"\n"},
      {"API_KEY = 1", "# [REDACTED]"},  // case-insensitive; no final line feed stays so
      {"refresh_token = \"t\"\r\nPassword=\"p\"\r\nclient_secret = \"s\"\r\n",
       "# [REDACTED]\n# [REDACTED]\n# [REDACTED]\n"},
      {"# the write_key below\nwrite_key = \"k\"\n", "# [REDACTED]\n# [REDACTED]\n"},
      {"device_id = \"tokenish-dsn\"\n", "device_id = \"tokenish-dsn\"\n"},  // the device ID stays readable
      {"a\r\r\nb\rc", "a\r\nb\rc"},  // only CR LF pairs are line ends
      {"", ""},
      {"note = \"\"\"\nhunter2\n\"\"\"\nx = 1\n", "# [REDACTED]\nx = 1\n"},  // every continuation goes
      {"list = [\n  \"a\",\n]\n", "# [REDACTED]\n"},
      {"header = \"Bearer abc\"\n", "# [REDACTED]\n"},
      {"service = { password = \"p\" }\n", "# [REDACTED]\n"},
      {"[credentials]\nvalue = \"v\"\n", "[credentials]\n# [REDACTED]\n"},
      {"theme = \"dark\" # my passwd is x\n", "# [REDACTED]\n"},
      {"token hunter2\n", "# [REDACTED]\n"},  // no TOML, judged by its words
      {"base_url = \"https://till:pw@api.example/v1\"\n", "base_url = \"https://api.example/v1\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RedactConfig(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace qb::diagnostics
