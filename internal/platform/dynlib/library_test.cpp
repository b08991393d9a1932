/*
 * Tests library loading and symbol binding against the system's math library, with made-up names
 * for the failures.
 */
#include "internal/platform/dynlib/library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qb::dynlib {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(LibraryTest, TheFirstNameThatLoadsIsTakenAndEveryFailureIsNamed) {
  auto none = Library::Open({"libqb-missing-1.so", "libqb-missing-2.so"});
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().Message(), StartsWith("load libqb-missing-1.so: "));
  EXPECT_THAT(none.error().Message(), HasSubstr("; load libqb-missing-2.so: "));

  // A failed first name leaves no trace once a later one loads.
  auto math = Library::Open({"libqb-missing.so", "libm.so.6"});
  ASSERT_TRUE(math) << math.error().Message();
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(Binder(*math)(cosine, "cos").Done());
  // Calling through the pointer shows that the address really is the function asked for.
  EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(LibraryTest, BindingStopsAtTheFirstMissingSymbol) {
  auto math = Library::Open({"libm.so.6"});
  ASSERT_TRUE(math);
  double (*cosine)(double) = nullptr;
  double (*missing)(double) = nullptr;
  double (*sine)(double) = nullptr;
  Status bound = Binder(*math)(cosine, "cos")(missing, "qb_no_such_function")(sine, "sin").Done();
  ASSERT_FALSE(bound);
  EXPECT_THAT(bound.error().Message(), StartsWith("symbol qb_no_such_function: "));
  EXPECT_NE(cosine, nullptr);
  // The library does have "sin"; the pointer stays null because the binder skips everything after
  // its first failure.
  EXPECT_EQ(sine, nullptr);
}

}  // namespace
}  // namespace qb::dynlib
