/*
 * Checks TopoSort with tables of IDs and their dependencies: stub modules are built from a row,
 * sorted, and compared by ID or by error text.
 */
#include "internal/core/topo_sort.h"

#include <gtest/gtest.h>

#include "internal/core/testing/stub_module.h"

namespace qb::core {
namespace {

using testing::StubModule;

// Keeps the order of the specs, so a row can list a module ahead of what it needs.
std::vector<std::shared_ptr<Module>> Modules(std::vector<std::pair<std::string, std::vector<std::string>>> specs) {
  std::vector<std::shared_ptr<Module>> modules;
  for (auto& [id, deps] : specs) modules.push_back(std::make_shared<StubModule>(id, deps));
  return modules;
}

std::vector<std::string> Ids(const std::vector<std::shared_ptr<Module>>& modules) {
  std::vector<std::string> ids;
  for (const auto& module : modules) ids.push_back(module->ID());
  return ids;
}

TEST(TopoSortTest, OrdersByFifoKahn) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::string>>> modules;
    std::vector<std::string> order;
  } cases[] = {
      {"the till's seven modules",
       {{"telemetry", {}},
        {"analytics", {}},
        {"connect", {}},
        {"auth", {"connect"}},
        {"checkout", {"auth", "connect"}},
        {"incoming_orders", {"connect"}},
        {"updater", {}}},
       {"analytics", "connect", "telemetry", "updater", "auth", "incoming_orders", "checkout"}},
      {"none", {}, {}},
      {"a dependency listed twice is released twice", {{"b", {"a", "a"}}, {"a", {}}}, {"a", "b"}},
      {"released later starts later whatever its ID", {{"z", {}}, {"a", {"y"}}, {"y", {}}}, {"y", "z", "a"}},
  };
  // In the seven-module row the queue starts as analytics, connect, telemetry, updater. Connect
  // then releases auth and incoming_orders but leaves checkout waiting for auth, so checkout comes
  // last although its ID sorts before incoming_orders.
  for (const auto& c : cases) {
    auto sorted = TopoSort(Modules(c.modules));
    ASSERT_TRUE(sorted) << c.name << ": " << sorted.error().Message();
    EXPECT_EQ(Ids(*sorted), c.order) << c.name;
  }
}

TEST(TopoSortTest, RejectsBadGraphs) {
  // The last row is the smallest cycle: a module that needs itself keeps a count of 1 and is not
  // queued.
  struct Case {
    std::vector<std::pair<std::string, std::vector<std::string>>> modules;
    const char* error;
  } cases[] = {
      {{{"a", {}}, {"a", {}}}, "duplicate module ID: \"a\""},
      {{{"auth", {"connect"}}}, "module \"auth\" depends on unknown module \"connect\""},
      {{{"a", {"b"}}, {"b", {"a"}}}, "dependency cycle detected among modules"},
      {{{"a", {"a"}}}, "dependency cycle detected among modules"},
  };
  for (const auto& c : cases) {
    auto sorted = TopoSort(Modules(c.modules));
    // Fatal, because error() may only be read from a failed result.
    ASSERT_FALSE(sorted) << c.error;
    EXPECT_EQ(sorted.error().Message(), c.error);
  }
}

}  // namespace
}  // namespace qb::core
