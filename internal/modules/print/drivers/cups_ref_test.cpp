/*
 * Checks the reference format, the queue-name rules and the conversion of a server setting into a
 * scheduler address. The tests pass literal text straight to the functions and compare results and
 * error messages, so they need no running scheduler. Round trips feed the encoder's output to the
 * decoder, while the refusal cases are written out by hand to include text the encoder does not
 * produce.
 */
#include "internal/modules/print/drivers/cups_ref.h"

#include <gtest/gtest.h>

#include "internal/modules/print/drivers/cups_job_query.h"

namespace qb::print {
namespace {

TEST(CUPSRefTest, EncodesCompactJSONInMemberOrder) {
  EXPECT_EQ(encodeCUPSRef("Front_Desk-42", "Quarn-7"), R"({"id":"Front_Desk-42","document":"Quarn-7"})");
  // Quotes inside a document name must come out escaped, or the reference would not parse again.
  EXPECT_EQ(encodeCUPSRef("A-1", "Quarn-\"x\""), R"({"id":"A-1","document":"Quarn-\"x\""})");
}

TEST(CUPSRefTest, RoundTripsAndKeepsTheJobNumber) {
  auto decoded = decodeCUPSRef("Front_Desk", encodeCUPSRef("Front_Desk-42", "Quarn-7"));
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(decoded->id, "Front_Desk-42");
  EXPECT_EQ(decoded->document, "Quarn-7");
  EXPECT_EQ(decoded->number, 42);
  // An address with hyphens of its own.
  EXPECT_EQ(decodeCUPSRef("Front-Desk", encodeCUPSRef("Front-Desk-9", "Quarn-1"))->number, 9);
  // Sign and leading zeros are read as the number they spell.
  EXPECT_EQ(decodeCUPSRef("A", encodeCUPSRef("A-+0042", "Quarn-1"))->number, 42);
}

// Each entry is refused for the queue Front_Desk. "Front_Desk--42" reads as the number -42 and
// fails the minimum of 1, the twenty-digit number overflows, and the trailing space fails because
// the number must fill the rest of the id.
TEST(CUPSRefTest, RefusesForeignAndMalformedReferences) {
  const std::string_view cases[] = {
      R"({"id":"Front_Desk-0","document":"Quarn-7"})",
      R"({"id":"Front_Desk-x","document":"Quarn-7"})",
      R"({"id":"Back_Office-42","document":"Quarn-7"})",
      R"({"id":"Front_Desk-42","document":"Quarn-"})",
      R"({"id":"Front_Desk-42","document":"Other-7"})",
      R"({"id":"Front_Desk-42","document":""})",
      R"({"id":"Front_Desk-42"})",
      R"({"id":"Front_Desk--42","document":"Quarn-7"})",
      R"({"id":"Front_Desk-42 ","document":"Quarn-7"})",
      R"({"id":"Front_Desk-99999999999999999999","document":"Quarn-7"})",
      R"({"id":"Front_Desk42","document":"Quarn-7"})",
      R"({"id":42,"document":"Quarn-7"})",
      R"(["Front_Desk-42","Quarn-7"])",
      R"({"id":"Front_Desk-42","document":"Quarn-7")",
      "",
  };
  for (auto ref : cases) {
    auto decoded = decodeCUPSRef("Front_Desk", ref);
    // The assertion has to stop the test here, since the next line reads an error that a
    // successful result does not hold.
    ASSERT_FALSE(decoded) << ref;
    EXPECT_EQ(decoded.error().Message(), "invalid print job reference") << ref;
  }
}

TEST(CUPSRefTest, ValidRefNeedsTheAddressPrefix) {
  EXPECT_EQ(validCUPSRef("Front_Desk", "Front_Desk-42"), 42);
  // The largest value the job number can hold still passes.
  EXPECT_EQ(validCUPSRef("Front_Desk", "Front_Desk-9223372036854775807"), INT64_MAX);
  EXPECT_EQ(validCUPSRef("Front_Desk", "Front_Desk--1"), std::nullopt);
  // An empty address never matches: the id would start with "-".
  EXPECT_EQ(validCUPSRef("", "-42"), std::nullopt);
}

TEST(PrinterAddressTest, OnlyPlainQueueNamesPass) {
  for (std::string_view good : {"Front_Desk", "qb-raw", "Zebra_ZD420@shop", "a.b", "Küche"}) {
    EXPECT_TRUE(checkPrinterAddress(good)) << good;
  }
  // Covers the empty name, leading hyphens, both separators and control bytes, with 0x7f as the
  // one control byte above the space.
  for (std::string_view bad : {"", "-d", "--help", "a b", "a\tb", "a\nb", "a/b", "a#b", "a\x7f", "a\x01"}) {
    auto checked = checkPrinterAddress(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error().Message(), "invalid printer address");
  }
}

// Expects a host and port to be kept, a "/version" suffix to be dropped and a bare IPv6 address to
// gain brackets. Socket paths and text that does not form a plain host give localhost.
TEST(SchedulerAddressTest, FollowsTheServerTheToolsUse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "localhost"},
      {"127.0.0.1:8631", "127.0.0.1:8631"},
      {"print.example:631", "print.example:631"},
      {"print.example", "print.example"},
      {"print.example:631/version=1.1", "print.example:631"},
      {"[::1]:8631", "[::1]:8631"},
      {"::1", "[::1]"},
      {"/run/cups/cups.sock", "localhost"},
      {"~/.cups/sock", "localhost"},
      {"evil@host/jobs/1?x", "localhost"},
      {"host name", "localhost"},
  };
  for (const auto& [server, want] : cases) EXPECT_EQ(schedulerAuthority(server), want) << server;
  EXPECT_EQ(ippJobURI("127.0.0.1:8631", 42), "ipp://127.0.0.1:8631/jobs/42");
}

}  // namespace
}  // namespace qb::print
