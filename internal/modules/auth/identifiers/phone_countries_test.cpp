/*
 * Checks the country list, the code lookups and the national number forms, then the detection of a
 * country from locale strings and environment variables. Expected values come from the real
 * libphonenumber and ICU data, so an update of either library can change them. Detection is tested
 * in layers: reading one locale, choosing among several, and last the variables themselves.
 */
#include "internal/modules/auth/identifiers/phone_countries.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/modules/auth/identifiers/phone_country_detect.h"
#include "internal/testsupport/testsupport.h"

namespace qb::auth {
namespace {

TEST(PhoneCountriesTest, ListsSupportedRegionsByEnglishName) {
  const std::vector<PhoneCountry> countries = SupportedPhoneCountries();
  // A lower bound instead of an exact count leaves room for metadata that gains or loses a few
  // regions.
  ASSERT_GT(countries.size(), 200u);
  EXPECT_TRUE(std::ranges::is_sorted(countries, [](const PhoneCountry& a, const PhoneCountry& b) {
    return a.Name != b.Name ? a.Name < b.Name : a.Code < b.Code;
  }));
  EXPECT_THAT(countries, ::testing::Contains(PhoneCountry{"GB", "United Kingdom", 44}));
  // The name is spelt with a typographic apostrophe, as ICU gives it.
  EXPECT_THAT(countries, ::testing::Contains(PhoneCountry{"CI", "Côte d’Ivoire", 225}));
  for (const PhoneCountry& country : countries) {
    EXPECT_EQ(country.Code.size(), 2u) << country.Code;
    EXPECT_TRUE(IsSupportedPhoneCountry(country.Code)) << country.Code;
    // ICU falls back to the code when it has no name, so equality here means a missing name.
    EXPECT_NE(country.Name, country.Code) << "no English name for " << country.Code;
    EXPECT_GT(country.CallingCode, 0) << country.Code;
  }
}

TEST(PhoneCountriesTest, CodesAreComparedTrimmedInUpperCase) {
  EXPECT_TRUE(IsSupportedPhoneCountry(" gb\t"));
  EXPECT_EQ(PhoneCountryForCode("ng "), (PhoneCountry{"NG", "Nigeria", 234}));
  // "UK" is not the region code of the United Kingdom, and "001" stands for the world, not a
  // country.
  for (std::string_view code : {"", "ZZ", "001", "UK", "gbr"}) {
    EXPECT_FALSE(IsSupportedPhoneCountry(code)) << code;
    EXPECT_FALSE(PhoneCountryForCode(code)) << code;
  }
}

TEST(PhoneCountriesTest, ExampleAndNationalForms) {
  EXPECT_EQ(ExampleNationalPhone("gb"), "07400 123456");
  EXPECT_EQ(ExampleNationalPhone("NG"), "0802 123 4567");
  EXPECT_EQ(ExampleNationalPhone("ZZ"), "Phone number");

  EXPECT_EQ(NationalPhoneDisplay("+447400123456", "ng"), "07400 123456");
  EXPECT_EQ(NationalPhoneDisplay("08021234567", "NG"), "0802 123 4567");
  // Shown without a validity check; left as typed when it cannot be read.
  EXPECT_EQ(NationalPhoneDisplay("0800 000", "GB"), "0800000");
  EXPECT_EQ(NationalPhoneDisplay("call me", "GB"), "call me");
  EXPECT_EQ(NationalPhoneDisplay("0802 123 4567", "ZZ"), "0802 123 4567");
}

TEST(DetectPhoneCountryTest, RegionStatedInTheLocale) {
  struct Case {
    std::string_view locale;
    std::string_view region;
  };
  for (const Case& c : {
           // A modifier after @, an encoding after the dot and a script subtag must all leave the
           // region readable; a language alone gives none.
           Case{"en_GB", "GB"},
           Case{"en_GB@currency=EUR", "GB"},
           Case{" fr_FR.UTF-8 ", "FR"},
           Case{"de-at", "AT"},
           Case{"zh_Hant_TW", "TW"},
           Case{"es_419", "419"},
           Case{"en", ""},
           Case{"C.UTF-8", ""},
           Case{"POSIX", ""},
           Case{"", ""},
           Case{"not a locale", ""},
       }) {
    EXPECT_EQ(RegionOfLocale(c.locale), c.region) << c.locale;
  }
}

TEST(DetectPhoneCountryTest, FirstSupportedCandidateWinsElseNigeria) {
  EXPECT_EQ(DetectPhoneCountryFrom({"en_GB@rg=gbzzzz", "fr_FR.UTF-8"}), "GB");
  // "es_419" does name a region, but Latin America is no phone country, so the search goes on to
  // France.
  EXPECT_EQ(DetectPhoneCountryFrom({"en", "es_419", "", "fr_FR.UTF-8"}), "FR");
  EXPECT_EQ(DetectPhoneCountryFrom({"en", "C", ""}), "NG");
  EXPECT_EQ(DetectPhoneCountryFrom({}), "NG");
}

TEST(DetectPhoneCountryTest, ReadsTheLocaleVariablesInOrder) {
#if defined(__APPLE__)
  GTEST_SKIP() << "the system locale comes first on macOS";
#endif
  testsupport::ScopedEnv env;
  env.Set("LC_ALL", "");
  // Without a region, LC_MESSAGES gives way to LANG; the empty LC_ALL is passed over as well.
  env.Set("LC_MESSAGES", "en");
  env.Set("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(DetectPhoneCountry(Context::Background()), "FR");

  env.Set("LC_MESSAGES", "de_AT.UTF-8");
  EXPECT_EQ(DetectPhoneCountry(Context::Background()), "AT");
  env.Set("LC_ALL", "en_KE");
  EXPECT_EQ(DetectPhoneCountry(Context::Background()), "KE");

  // Unset variables take the null branch of LocaleCandidates, and "C.UTF-8" states no region, so
  // the default remains.
  env.Unset("LC_ALL");
  env.Unset("LC_MESSAGES");
  env.Set("LANG", "C.UTF-8");
  EXPECT_EQ(DetectPhoneCountry(Context::Background()), "NG");
}

}  // namespace
}  // namespace qb::auth
