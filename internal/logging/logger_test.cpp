#include "internal/logging/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qb::logging {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

struct Captured {
  std::vector<std::string> lines;
  Writer writer() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

TEST(LoggerTest, JsonRecordsCarryTimeLevelMessageThenAttributesInOrder) {
  Captured out;
  auto level = std::make_shared<LevelVar>(Level::kInfo);
  Logger logger = Logger(NewJsonHandler(out.writer(), level)).With("module", std::string("connect"));
  logger.Info("phase: core app created", {{"count", 3}, {"ok", true}, {"ratio", 0.5},
                                          {"error", Error("disk \"full\"\n")}});
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].back(), '\n');
  auto record = nlohmann::ordered_json::parse(out.lines[0]);
  std::vector<std::string> keys;
  for (auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "level", "msg", "module", "count", "ok", "ratio", "error"}));
  EXPECT_EQ(record["level"], "INFO");
  EXPECT_EQ(record["count"], 3);
  EXPECT_EQ(record["error"], "disk \"full\"\n");
  EXPECT_THAT(record["time"].get<std::string>(),
              MatchesRegex(R"([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\.[0-9][0-9][0-9](Z|[+-][0-9][0-9]:[0-9][0-9]))"));
}

TEST(LoggerTest, NoRecordCarriesTheCredentialsOfAURL) {
  Captured out;
  Logger logger = Logger(NewJsonHandler(out.writer(), std::make_shared<LevelVar>(Level::kInfo)))
                      .With("base", std::string("https://till:s3cret@api.example/v1"));
  logger.Info("GET http://u@127.0.0.1:8080/x?y=1: refused",
              {{"ingest_url", std::string("https://key:pw@ingest.example")},
               {"error", Error("post \"https://a:b@h/p\" failed; see https://docs.example/@help")},
               {"plain", std::string("mail me at till@example.com")}});
  ASSERT_EQ(out.lines.size(), 1u);
  auto record = nlohmann::json::parse(out.lines[0]);
  EXPECT_EQ(record["msg"], "GET http://127.0.0.1:8080/x?y=1: refused");
  EXPECT_EQ(record["base"], "https://api.example/v1");
  EXPECT_EQ(record["ingest_url"], "https://ingest.example");
  EXPECT_EQ(record["error"], "post \"https://h/p\" failed; see https://docs.example/@help");
  EXPECT_EQ(record["plain"], "mail me at till@example.com");
}

TEST(LoggerTest, AdjustableLevelFiltersAndNamesLevels) {
  Captured out;
  auto level = std::make_shared<LevelVar>(Level::kWarn);
  Logger logger(NewJsonHandler(out.writer(), level));
  logger.Info("dropped");
  logger.Warn("kept");
  level->Set(Level::kDebug);
  logger.Debug("now kept");
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_THAT(out.lines[0], HasSubstr("\"level\":\"WARN\""));
  EXPECT_THAT(out.lines[1], HasSubstr("\"level\":\"DEBUG\""));
  EXPECT_EQ(LevelName(Level::kError), "ERROR");
  EXPECT_EQ(LevelName(static_cast<Level>(2)), "INFO+2");
}

TEST(LoggerTest, ParseLevelKnowsOnlyTheFourNames) {
  struct Case {
    const char* text;
    std::optional<Level> level;
  } cases[] = {{"debug", Level::kDebug}, {"WARN", Level::kWarn},  {"Error", Level::kError}, {"info", Level::kInfo},
               {"warning", std::nullopt}, {"", std::nullopt},     {"verbose", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseLevel(c.text), c.level) << c.text;
}

TEST(LoggerTest, TextFormQuotesValuesThatNeedIt) {
  Captured out;
  Logger logger(NewTextHandler(out.writer(), std::make_shared<LevelVar>()));
  logger.Info("quarn-brenk starting", {{"data_dir", "/Users/a b/QuarnBrenk"}, {"pid", 42}, {"empty", ""}});
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_THAT(out.lines[0], MatchesRegex(R"([0-9][0-9][0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] INFO quarn-brenk starting )"
                                         "data_dir=\"/Users/a b/QuarnBrenk\" pid=42 empty=\"\"\n"));
}

TEST(LoggerTest, InvalidUtf8IsReplacedSoTheLineStaysJson) {
  Captured out;
  Logger logger(NewJsonHandler(out.writer(), std::make_shared<LevelVar>()));
  logger.Info("bad \xff byte", {{"ctl", std::string("a\x01") + "b"}});
  auto record = nlohmann::json::parse(out.lines.at(0));
  EXPECT_EQ(record["msg"], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(record["ctl"], "a\x01" "b");
}

}  // namespace
}  // namespace qb::logging
