/*
 * Sorts in three steps: index the modules by ID, count what each one waits for, then release them
 * through the queue. Indexing comes first so that a module may be registered before its
 * dependency.
 */
#include "internal/core/topo_sort.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>

namespace qb::core {

[[nodiscard]] Result<std::vector<std::shared_ptr<Module>>> TopoSort(const std::vector<std::shared_ptr<Module>>& modules) {
  struct Node {
    std::shared_ptr<Module> module;
    int in_degree = 0;
    std::vector<std::string> dependents;
  };
  std::map<std::string, Node, std::less<>> nodes;
  for (const auto& module : modules) {
    std::string id = module->ID();
    // Checked here because emplace would silently keep the first module and drop the second.
    if (nodes.contains(id)) return Fail(fmt::format("duplicate module ID: \"{}\"", id));
    nodes.emplace(id, Node{module, 0, {}});
  }
  for (const auto& module : modules) {
    std::string id = module->ID();
    for (const std::string& dependency : module->Dependencies()) {
      auto found = nodes.find(dependency);
      if (found == nodes.end()) {
        return Fail(fmt::format("module \"{}\" depends on unknown module \"{}\"", id, dependency));
      }
      // A dependency listed twice adds two to the count and two entries to `dependents`, so the
      // two releases cancel out and the module is queued once.
      ++nodes.at(id).in_degree;
      found->second.dependents.push_back(id);
    }
  }

  std::deque<std::string> queue;
  for (const auto& [id, node] : nodes) {  // the map iterates in byte order
    if (node.in_degree == 0) queue.push_back(id);
  }
  std::vector<std::shared_ptr<Module>> sorted;
  while (!queue.empty()) {
    std::string id = std::move(queue.front());
    queue.pop_front();
    Node& node = nodes.at(id);
    sorted.push_back(node.module);
    std::vector<std::string> dependents = node.dependents;
    std::sort(dependents.begin(), dependents.end());
    for (const std::string& dependent : dependents) {
      if (--nodes.at(dependent).in_degree == 0) queue.push_back(dependent);
    }
  }
  // Modules on a cycle, or behind one, never reach zero and are missing here: a and b needing each
  // other give 0 of 2.
  if (sorted.size() < modules.size()) return Fail("dependency cycle detected among modules");
  return sorted;
}

}  // namespace qb::core
