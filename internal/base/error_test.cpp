/*
 * Pins down what callers rely on in error values: sentinel identity and typed details survive
 * wrapping and retexting, and Result and Status hold either a value or an error. Equal text alone
 * never makes one error count as another.
 */
#include "internal/base/error.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

const Error ErrSample = Error::Sentinel("sample failure");
const Error ErrOther = Error::Sentinel("other failure");

TEST(ErrorTest, WrapPrefixesAndKeepsSentinelIdentity) {
  Error wrapped = Wrap(Wrap(ErrSample, "open store"), "create app");
  EXPECT_EQ(wrapped.Message(), "create app: open store: sample failure");
  EXPECT_TRUE(Is(wrapped, ErrSample));
  EXPECT_FALSE(Is(wrapped, ErrOther));
  EXPECT_FALSE(Is(Error("sample failure"), ErrSample)) << "identity is not the text";
  EXPECT_FALSE(Is(ErrSample, Error("sample failure"))) << "a plain error is no sentinel";

  Error retexted = wrapped.Retexted("rollback failed: x (original error: " + wrapped.Message() + ")");
  EXPECT_TRUE(Is(retexted, ErrSample));
}

struct Reply : ErrorDetail {
  int status = 0;
};
struct Other : ErrorDetail {};

TEST(ErrorTest, DetailTravelsThroughWraps) {
  auto reply = std::make_shared<Reply>();
  reply->status = 502;
  Error failed = Error("bad gateway").WithDetail(reply);
  // Two wraps and a new text lie between the detail and the check, so both copying methods must
  // hand the pointer on.
  Error wrapped = Wrap(Wrap(failed, "fetch"), "sync").Retexted("sync failed");
  // ASSERT ends the test on null, before the next line dereferences the pointer.
  ASSERT_NE(wrapped.Detail<Reply>(), nullptr);
  EXPECT_EQ(wrapped.Detail<Reply>()->status, 502);
  EXPECT_EQ(wrapped.Detail<Other>(), nullptr) << "another type is not found";
  EXPECT_EQ(Error("plain").Detail<Reply>(), nullptr);
}

TEST(ErrorTest, ResultCarriesValueOrError) {
  auto half = [](int n) -> Result<int> {
    // 3 % 2 is 1, so 3 takes the error branch; 4 gives 2.
    if (n % 2) return Fail("odd: " + std::to_string(n));
    return n / 2;
  };
  EXPECT_EQ(half(4).value(), 2);
  // Must stop the test here if a value came back, since error() is undefined on a result that
  // holds one.
  ASSERT_FALSE(half(3));
  EXPECT_EQ(half(3).error().Message(), "odd: 3");
  Status status = FailWrap(ErrSample, "step");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Message(), "step: sample failure");
  EXPECT_TRUE(Ok().has_value());
}

}  // namespace
}  // namespace qb
