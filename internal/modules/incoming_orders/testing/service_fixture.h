#pragma once

#include <memory>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/service/service.h"

namespace qb::incoming_orders::testing {

// The service on the real REST client, against the fake backend, with a
// paired device and a signed-in staff member.
class ServiceTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    SignIn();
    service_ = std::make_unique<Service>(client_, log_.Logger());
  }

  std::unique_ptr<Service> service_;
};

// A result's outcome without its value.
template <typename T>
Status Done(const Result<T>& result) {
  if (!result) return Fail(result.error());
  return Ok();
}

}  // namespace qb::incoming_orders::testing
