/*
 * Checks the e-mail and phone parsers, and the sentences for their refusals, with tables of inputs
 * and expected results. The parser loops assert success or failure before they read the value or
 * the error, because ASSERT leaves the test at once while EXPECT lets the other cases run. The
 * phone cases rely on the real numbering metadata, so a change there can alter what counts as
 * valid.
 */
#include "internal/modules/auth/identifiers/login_identifier.h"

#include <gtest/gtest.h>

namespace qb::auth {
namespace {

// The cases cover trimming of spaces and tabs, the unusual characters an atom may hold, a
// bracketed domain, lower-casing beyond ASCII, and a domain without a dot.
TEST(ParseEmailIdentifierTest, AcceptsOneBareAddressTrimmedAndLowerCased) {
  struct Case {
    std::string_view input;
    std::string_view value;
  };
  for (const Case& c : {
           Case{"  Ada.Lovelace@Example.COM \t", "ada.lovelace@example.com"},
           Case{"o'brien+till{1}@shop.co.uk", "o'brien+till{1}@shop.co.uk"},
           Case{"ops@[192.0.2.7]", "ops@[192.0.2.7]"},
           Case{"ÉLODIE@Café.fr", "élodie@café.fr"},
           Case{"root@localhost", "root@localhost"},
       }) {
    auto parsed = ParseEmailIdentifier(c.input);
    ASSERT_TRUE(parsed) << c.input << ": " << parsed.error().Message();
    EXPECT_EQ(parsed->Kind, kLoginEmail);
    EXPECT_EQ(parsed->Value, c.value);
  }
}

TEST(ParseEmailIdentifierTest, RefusesWhatIsNotTheAddressAlone) {
  for (std::string_view input : {
           "Ada <ada@example.com>", "<ada@example.com>", "ada@example.com (till)", "ada@@example.com",
           "ada@shop@example.com", "\"ada\"@example.com", "ada lovelace@example.com", "ada@", "@example.com",
           "ada", ".ada@example.com", "ada.@example.com", "a..da@example.com", "ada@example..com",
           "ada@example.com.", "ada@[1.2.3.4", "ada@exa[mple.com", "ad\xff" "a@example.com", "ada@exam,ple.com",
       }) {
    auto parsed = ParseEmailIdentifier(input);
    ASSERT_FALSE(parsed) << input << " gave " << parsed->Value;
    EXPECT_TRUE(parsed.error().Is(ErrEmailInvalid)) << input;
    EXPECT_EQ(parsed.error().Message(), "email address is invalid");
  }
  // The no-break space counts as white space too, so it gives the "required" refusal instead of
  // the "invalid" one.
  for (std::string_view blank : {"", "  \t\n", "\u00a0"}) {
    auto parsed = ParseEmailIdentifier(blank);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().Message(), "email address is required");
  }
}

TEST(ParsePhoneIdentifierTest, ReadsNationalAndInternationalNumbers) {
  struct Case {
    std::string_view input;
    std::string_view country;
    std::string_view e164;
    std::string_view region;
  };
  for (const Case& c : {
           Case{" 0802 123 4567 ", "ng", "+2348021234567", "NG"},
           Case{"07400 123456", " gb ", "+447400123456", "GB"},
           Case{"06 12 34 56 78", "FR", "+33612345678", "FR"},
           // Written with "+" it is read in its own country, whatever was chosen.
           Case{"+44 7400 123456", "NG", "+447400123456", "GB"},
           Case{"+254 712 123456", "FR", "+254712123456", "KE"},
           // An unsupported or missing country reads as a Nigerian number.
           Case{"0802 123 4567", "ZZ", "+2348021234567", "NG"},
           Case{"0802 123 4567", "", "+2348021234567", "NG"},
           // A number of no country keeps the country it was read in.
           Case{"+800 1234 5678", "KE", "+80012345678", "KE"},
       }) {
    auto parsed = ParsePhoneIdentifier(c.input, c.country);
    ASSERT_TRUE(parsed) << c.input << ": " << parsed.error().Message();
    EXPECT_EQ(parsed->Identifier.Kind, kLoginPhone);
    EXPECT_EQ(parsed->Identifier.Value, c.e164) << c.input;
    EXPECT_EQ(parsed->Region, c.region) << c.input;
  }
}

TEST(ParsePhoneIdentifierTest, RefusesBlankAndInvalidNumbers) {
  // Blank text is refused as missing even though a country is given.
  auto blank = ParsePhoneIdentifier("   ", "GB");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().Message(), "phone number is required");
  // A British number typed without "+" is not a valid Nigerian one.
  for (std::string_view input : {"07400 123456", "12", "call me", "+999 123"}) {
    // "+999 123" carries its own calling code, so NG plays no part in its refusal.
    auto parsed = ParsePhoneIdentifier(input, "NG");
    ASSERT_FALSE(parsed) << input;
    EXPECT_EQ(parsed.error().Message(), "phone number is invalid");
  }
}

TEST(LoginIdentifierTest, FriendlyTextsAndDeliveryLabels) {
  struct Case {
    Error error;
    std::string_view text;
  };
  // Wrapping a refusal once or twice must not hide it from the lookup.
  for (const Case& c : {
           Case{ErrEmailRequired, "Enter your email address."},
           Case{Wrap(ErrEmailInvalid, "request code"), "Enter a valid email address."},
           Case{ErrPhoneRequired, "Enter your phone number."},
           Case{Wrap(Wrap(ErrPhoneInvalid, "a"), "b"), "Enter a valid phone number."},
           Case{ErrIdentifierRequired, "Enter your email address or phone number."},
           Case{ErrIdentifierInvalid,
                "Enter a valid email address or an international phone number, such as +234 801 234 5678."},
           // Same words, but not the parser's refusal.
           Case{Error("email address is invalid"), "Check your sign-in details and try again."},
           Case{Error("connection refused"), "Check your sign-in details and try again."},
       }) {
    EXPECT_EQ(FriendlyLoginValidationError(c.error), c.text) << c.error.Message();
  }
  // The extra parentheses keep the commas inside the braces from being read as macro argument
  // separators.
  EXPECT_EQ((LoginIdentifier{std::string(kLoginPhone), "+447400123456"}.DeliveryLabel()), "text messages");
  EXPECT_EQ((LoginIdentifier{std::string(kLoginEmail), "a@b.c"}.DeliveryLabel()), "email");
  // An empty Kind counts as e-mail, because DeliveryLabel tests only for kLoginPhone.
  EXPECT_EQ(LoginIdentifier{}.DeliveryLabel(), "email");
}

}  // namespace
}  // namespace qb::auth
