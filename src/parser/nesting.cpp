// Nesting bounds: the recursion counter and the bounded depth measure.
#include "parser/nesting.h"

#include <utility>
#include <vector>

#include "parser/token_list.h"

namespace qv {

namespace {
// Each thread keeps its own count, so parses on separate threads do not share a depth.
thread_local int g_parse_depth = 0;
}

NestingGuard::NestingGuard(const char* message, const Mixed* at, int limit) {
  // The limit is checked before the increment, so the count only grows once entry is allowed.
  if (g_parse_depth >= limit) {
    if (at) syntax_error_at(message, *at);
    syntax_error(message);
  }
  ++g_parse_depth;
}

NestingGuard::~NestingGuard() { --g_parse_depth; }

int parse_nesting_depth() { return g_parse_depth; }

// Counts array levels with an explicit stack instead of recursion; stops once past cap, so e.g.
// cap 3 returns 4 for deeper trees.
size_t tree_depth(const Mixed& value, size_t cap) {
  if (!value.is_array()) return 0;
  size_t deepest = 0;
  std::vector<std::pair<const Mixed*, size_t>> todo{{&value, 1}};
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    if (depth > deepest) deepest = depth;
    if (deepest > cap) return deepest;
    // Empty arrays are not descended into, so they add no level.
    for (const Entry& e : node->items())
      if (e.value.is_array() && e.value.size() > 0) todo.push_back({&e.value, depth + 1});
  }
  return deepest;
}

}  // namespace qv
