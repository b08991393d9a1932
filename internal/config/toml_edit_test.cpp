/*
 * Checks the TOML text edits against exact expected text and, in several tests, against a separate
 * parser, toml++. Exact text shows that layout and comments stay; parsing shows that the value
 * landed in the right table and that no key or table is defined twice. Formatting and key
 * splitting come first, then single edits over well-formed, damaged and inline input. The batch
 * edit is compared with a chain of single edits, so it leans on the tests before it.
 */
#include "internal/config/toml_edit.h"
#include "internal/config/template.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include <toml++/toml.h>

namespace qb::config {
namespace {

TEST(FormatTOMLValueTest, WritesTOMLThatReadsBackTheSameValue) {
  // The float rows sit on both sides of a change of form: 1e6 is whole and prints as an integer,
  // while 1234567.5 is not and takes an exponent; 0.0001 stays plain where 1e-5 doesn't. 0.1 + 0.2
  // needs all 17 digits to read back as the same double.
  struct Case {
    Value value;
    std::string formatted;
  } cases[] = {
      {std::int64_t{42}, "42"},
      {std::int64_t{-7}, "-7"},
      {true, "true"},
      {false, "false"},
      {1.0, "1"},
      {1e6, "1000000"},
      {-3.0, "-3"},
      {0.9, "0.9"},
      {-0.5, "-0.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {0.0001, "0.0001"},
      {1e-5, "1e-05"},
      {1234567.5, "1.2345675e+06"},
      {123456.7, "123456.7"},
      {1e20, "1e+20"},
      {std::string(), R"("")"},
      {std::string(R"(a"b\c)"), R"("a\"b\\c")"},
      {std::string("line\nnext\r\tend"), R"("line\nnext\r\tend")"},
      {std::string("\x01\x1f\x7f"), R"("\u0001\u001F\u007F")"},
      {std::string("/sounds/$1 $&.wav"), R"("/sounds/$1 $&.wav")"},
      {std::string("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    std::string formatted = formatTOMLValue(c.value);
    EXPECT_EQ(formatted, c.formatted);
    toml::table parsed = toml::parse("v = " + formatted);
    if (const auto* text = std::get_if<std::string>(&c.value)) {
      EXPECT_EQ(parsed["v"].value<std::string>(), *text) << formatted;
    } else if (const auto* number = std::get_if<double>(&c.value)) {
      // 1.0 was written as 1, an integer to TOML; value<double> converts it back, so the
      // comparison still holds.
      EXPECT_EQ(parsed["v"].value<double>(), *number) << formatted;
    }
  }
}

TEST(FormatTOMLValueTest, NonFiniteFloatsUseTOMLSpelling) {
  // NaN is unequal even to itself, so it could not go through the comparison in the table above;
  // the text is checked instead.
  EXPECT_EQ(formatTOMLValue(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(formatTOMLValue(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(formatTOMLValue(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(SplitSectionKeyTest, SplitsAtTheFirstDot) {
  EXPECT_EQ(splitSectionKey("app.log_level"), std::make_pair(std::string("app"), std::string("log_level")));
  EXPECT_EQ(splitSectionKey("a.b.c"), std::make_pair(std::string("a"), std::string("b.c")));
  EXPECT_EQ(splitSectionKey("plain"), std::make_pair(std::string(), std::string("plain")));
}

TEST(SetTOMLValueTest, EditsTheTextInPlace) {
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    Value value;
    std::string expected;
  } cases[] = {
      {"replace_keeps_indentation_and_spacing", "[ui]\n  theme   =  \"light\"\n", "ui", "theme",
       std::string("dark"), "[ui]\n  theme   =  \"dark\"\n"},
      {"trailing_comment_dropped", "[ui]\ntheme = \"light\" # light or dark\n", "ui", "theme",
       std::string("dark"), "[ui]\ntheme = \"dark\"\n"},
      {"dollar_kept", "[incoming_orders]\nsound_chat = \"\"\n", "incoming_orders", "sound_chat",
       std::string("/s/$1 $&.wav"), "[incoming_orders]\nsound_chat = \"/s/$1 $&.wav\"\n"},
      {"only_inside_the_section", "[ui]\n# theme = \"x\"\n[other]\ntheme = \"y\"\n", "ui", "theme",
       std::string("dark"), "[ui]\n# theme = \"x\"\ntheme = \"dark\"\n[other]\ntheme = \"y\"\n"},
      {"longer_key_is_another_key", "[incoming_orders]\nsound_enabled = true\n\n", "incoming_orders", "enabled",
       false, "[incoming_orders]\nsound_enabled = true\nenabled = false\n\n"},
      {"missing_key_before_trailing_blank_lines", "[a]\nx = 1\n\n\n[b]\ny = 2\n", "a", "z", std::int64_t{3},
       "[a]\nx = 1\nz = 3\n\n\n[b]\ny = 2\n"},
      {"missing_key_in_empty_section", "[a]\n\n[b]\n", "a", "z", true, "[a]\nz = true\n\n[b]\n"},
      {"missing_key_in_last_section", "[a]\nx = 1\n", "a", "z", 0.5, "[a]\nx = 1\nz = 0.5\n"},
      {"missing_section_appended", "[a]\nx = 1\n", "scale", "enabled", false,
       "[a]\nx = 1\n\n[scale]\nenabled = false\n"},
      {"missing_section_after_unterminated_line", "[a]\nx = 1", "scale", "baud", std::int64_t{9600},
       "[a]\nx = 1\n\n[scale]\nbaud = 9600\n"},
      {"missing_section_in_empty_text", "", "ui", "theme", std::string("dark"), "\n[ui]\ntheme = \"dark\"\n"},
      {"header_with_comment_opens", "[ui]  # look\ntheme = \"light\"\n", "ui", "theme", std::string("dark"),
       "[ui]  # look\ntheme = \"dark\"\n"},
      {"header_with_comment_closes", "[a]\n[b] # more [here]\nx = 1\n", "a", "x", std::int64_t{2},
       "[a]\nx = 2\n[b] # more [here]\nx = 1\n"},
      // A byte-order mark some editors put first is no part of the first line's statement.
      {"header_after_byte_order_mark", "\xEF\xBB\xBF[app]\ndevice_id = \"\"\n", "app", "device_id",
       std::string("01J0000000000000000000TILL"), "\xEF\xBB\xBF[app]\ndevice_id = \"01J0000000000000000000TILL\"\n"},
      {"missing_key_after_byte_order_mark", "\xEF\xBB\xBF[app]\nlog_level = \"info\"\n", "app", "device_id",
       std::string("X"), "\xEF\xBB\xBF[app]\nlog_level = \"info\"\ndevice_id = \"X\"\n"},
      {"root_key_after_byte_order_mark", "\xEF\xBB\xBF" "app.device_id = ''\n", "app", "device_id",
       std::string("X"), "\xEF\xBB\xBF" "app.device_id = \"X\"\n"},
      {"root_key_added_after_byte_order_mark", "\xEF\xBB\xBF[a]\n", "", "k", std::int64_t{1},
       "\xEF\xBB\xBFk = 1\n[a]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setTOMLValue(c.text, c.section, c.key, c.value), c.expected) << c.name;
  }
}

// Every valid way of writing the key gets the value, wherever the file
// writes it, and text that only looks like the key (comments, strings,
// other tables) stays as it is.
TEST(SetTOMLValueTest, FindsTheKeyInEveryFormAndNowhereElse) {
  const std::string id = "01J0000000000000000000TILL";
  // Texts put before the real section. Except for the empty one, which leaves the header on the
  // first line, they show the key or its header in a comment, a multi-line string, an array or
  // another table, and end with a newline so that the real header starts its own line.
  const char* decoys[] = {
      "",
      "# device_id = \"\"\n",
      "note = \"\"\"\ndevice_id = \"\"\n[app]\ndevice_id = ''\n\"\"\"\n",
      "raw = '''\n[app]\ndevice_id = \"\"'''\n",
      "list = [\n  \"[app]\", # [app]\n  { device_id = \"\" },\n  [\"app\"]\n]\n",
      "[other]\ndevice_id = \"\"\n",
      "[[app_list]]\ndevice_id = \"\"\n",
  };
  const char* headers[] = {"[app]", "[ app ]", "[\t\"app\" ]", "['app']", "[app] # the till", "  [\"\\u0061pp\"]"};
  const char* keys[] = {"device_id", "\"device_id\"", "'device_id'", "\t device_id"};
  const char* equals[] = {" = ", "=", " =\t"};
  const char* values[] = {"\"\"", "''", "\"\" # set at the first start"};
  // 7 decoys, 6 headers, 4 keys, 3 equals signs and 3 values make 1512 texts.
  for (const char* decoy : decoys) {
    for (const char* header : headers) {
      for (const char* key : keys) {
        for (const char* eq : equals) {
          for (const char* value : values) {
            std::string text = fmt::format("{}{}\n{}{}{}\nlog_level = \"info\"\n", decoy, header, key, eq, value);
            // Parsed before the edit, so that a bad combination shows up here and isn't blamed on
            // the edit.
            ASSERT_NO_THROW(toml::parse(text)) << text;
            std::string edited = setTOMLValue(text, "app", "device_id", id);
            toml::table parsed;
            // An edit that missed the key and added a second device_id would throw here, since
            // TOML forbids a key given twice.
            ASSERT_NO_THROW(parsed = toml::parse(edited)) << edited;
            EXPECT_EQ(parsed["app"]["device_id"].value<std::string>(), id) << edited;
            EXPECT_EQ(parsed["app"]["log_level"].value<std::string>(), "info") << edited;
            // The parsed checks can't see a change within a decoy, so its bytes are compared.
            EXPECT_TRUE(edited.starts_with(decoy)) << edited;
          }
        }
      }
    }
  }
}

// What findTOMLValue reads for app.device_id in a text, and the text after
// setting it to "X".
struct DeviceIDCase {
  const char* name;
  std::string text;
  // The raw text with its quotes, so an empty TOML string is two quote characters here; no value
  // means the key isn't set.
  std::optional<std::string> found;
  std::string expected;
};

// The edited text, after checking both against the case.
std::string CheckDeviceIDEdit(const DeviceIDCase& c) {
  auto found = findTOMLValue(c.text, "app", "device_id");
  // EXPECT is needed here: gtest's ASSERT macros return without a value and so can't stand in a
  // function that returns a string.
  EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.found) << c.name;
  std::string edited = setTOMLValue(c.text, "app", "device_id", std::string("X"));
  EXPECT_EQ(edited, c.expected) << c.name;
  return edited;
}

TEST(SetTOMLValueTest, DottedAndDamagedForms) {
  const DeviceIDCase cases[] = {
      {"dotted_at_root", "app.device_id = \"\"\n[ui]\n", "\"\"", "app.device_id = \"X\"\n[ui]\n"},
      {"dotted_root_table_grows_in_place", "app . log_level = 'info'\n[ui]\ntheme = 1\n", std::nullopt,
       "app . log_level = 'info'\napp.device_id = \"X\"\n[ui]\ntheme = 1\n"},
      {"dotted_inside_parent_table", "[ app ]\nx.y = 1\n", std::nullopt, "[ app ]\nx.y = 1\ndevice_id = \"X\"\n"},
      {"multi_line_value_replaced_whole", "[app]\ndevice_id = \"\"\"\nold\n\"\"\" # c\nz = 1\n", "\"\"\"\nold\n\"\"\"",
       "[app]\ndevice_id = \"X\"\nz = 1\n"},
      {"unterminated_string_hides_nothing", "[app]\nname = \"open\ndevice_id = \"\"\n", "\"\"",
       "[app]\nname = \"open\ndevice_id = \"X\"\n"},
      {"unterminated_array_swallows_the_rest", "[app]\nlist = [1,\ndevice_id = \"\"\n", std::nullopt,
       "[app]\nlist = [1,\ndevice_id = \"\"\ndevice_id = \"X\"\n"},
      {"garbage", "\x01\xff[[\n=\n\"\n'''", std::nullopt, "\x01\xff[[\n=\n\"\n'''\n\n[app]\ndevice_id = \"X\"\n"},
  };
  for (const auto& c : cases) CheckDeviceIDEdit(c);
}

// A table written inline is the table: its keys are read and set inside
// the braces, and a missing key goes there too, since nothing outside them
// may add to it. Inline tables inside arrays or under other tables are not it.
TEST(SetTOMLValueTest, InlineTableForms) {
  // Empty braces give the same result with or without blanks inside, because the edit drops those
  // blanks and writes its own single spaces. When the braces belong to x.app or top.app, the table
  // app does not exist yet, so a section is appended at the end.
  const DeviceIDCase cases[] = {
      {"alone", "app = { device_id = \"\" }\n", "\"\"", "app = { device_id = \"X\" }\n"},
      {"among_others", "app={log_level='info',device_id='',data_dir=\"\"}\n[ui]\n", "''",
       "app={log_level='info',device_id=\"X\",data_dir=\"\"}\n[ui]\n"},
      {"quoted_keys", "\"app\" = { 'device_id' = \"01\" } # set once\n", "\"01\"",
       "\"app\" = { 'device_id' = \"X\" } # set once\n"},
      {"after_dotted_and_nested", "app = { x.y = 1, z = { device_id = 2 }, w = [1, { device_id = 3 }], device_id = '' }\n",
       "''", "app = { x.y = 1, z = { device_id = 2 }, w = [1, { device_id = 3 }], device_id = \"X\" }\n"},
      {"missing_in_empty", "app = {}\n", std::nullopt, "app = { device_id = \"X\" }\n"},
      {"missing_in_blank", "app = {  }\n", std::nullopt, "app = { device_id = \"X\" }\n"},
      {"missing_after_others", "app = { log_level = \"info\" } # the till\n[ui]\n", std::nullopt,
       "app = { log_level = \"info\", device_id = \"X\" } # the till\n[ui]\n"},
      {"in_array_is_not_it", "list = [{ device_id = \"\" }]\napp = {a=1}\n", std::nullopt,
       "list = [{ device_id = \"\" }]\napp = {a=1, device_id = \"X\" }\n"},
      {"under_another_table_is_not_it", "[x]\napp = { device_id = \"\" }\n", std::nullopt,
       "[x]\napp = { device_id = \"\" }\n\n[app]\ndevice_id = \"X\"\n"},
      {"nested_is_not_it", "top = { app = { device_id = \"\" } }\n", std::nullopt,
       "top = { app = { device_id = \"\" } }\n\n[app]\ndevice_id = \"X\"\n"},
  };
  for (const auto& c : cases) {
    std::string edited = CheckDeviceIDEdit(c);
    toml::table parsed;
    // Every row is valid TOML, so the result must parse; an [app] header added beside an inline
    // app would be refused as a second definition.
    ASSERT_NO_THROW(parsed = toml::parse(edited)) << c.name;
    EXPECT_EQ(parsed["app"]["device_id"].value<std::string>(), "X") << c.name;
  }
}

// The batch gives what the edits one after another give: keys held and
// missing, in sections, dotted, inline, multi-line and in damaged text.
TEST(SetTOMLValuesTest, GivesWhatTheEditsOneByOneGive) {
  // ui.theme comes twice, so the last value, light, must win both where the key is found and where
  // it is missing.
  const std::vector<TOMLAssignment> assignments = {
      {"app", "device_id", std::string("X")},  {"app", "log_level", std::string("warn")},
      {"ui", "theme", std::string("dark")},    {"print", "max_retries", std::int64_t{7}},
      {"scale", "enabled", true},              {"incoming_orders", "sound_volume", 0.5},
      {"ui", "theme", std::string("light")},
  };
  // They run from an empty text, where every key is missing, to the full template. Three aren't
  // valid TOML, and there the batch must still agree with the single edits.
  const std::string texts[] = {
      "",
      "[app]\ndevice_id = \"\" # id\nlog_level = 'info'\n\n[ui]\ntheme = \"light\"\n",
      "app.device_id = \"\"\napp . log_level = 'info'\n[ui]\ntheme = 1\n",
      "app={log_level='info',device_id='',data_dir=\"\"}\n[ui]\n",
      "[app]\ndevice_id = \"\"\"\nold\n\"\"\" # c\nz = 1\n[print]\nmax_retries = 20\n",
      "[app]\nlist = [1,\ndevice_id = \"\"\n",
      "\x01\xff[[\n=\n\"\n\x27\x27\x27",
      "[ui]\ntheme = \"light\" log_level = 'x'\n",
      std::string(ConfigTemplate()),
  };
  for (const std::string& text : texts) {
    std::string oneByOne = text;
    for (const TOMLAssignment& a : assignments) oneByOne = setTOMLValue(oneByOne, a.section, a.key, a.value);
    EXPECT_EQ(setTOMLValues(text, assignments), oneByOne) << text;
  }
}

}  // namespace
}  // namespace qb::config
