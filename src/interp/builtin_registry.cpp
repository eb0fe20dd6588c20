// The builtin registry: a name table filled at start-up, then only read; and
// the dispatch that places a builtin's errors at its call.
#include "interp/builtin_registry.h"

#include <unordered_map>

#include "value/exceptions.h"

namespace qv {

namespace {
// The table is a function-local static, created on its first use, so it exists whenever a start-up
// registration reaches it.
std::unordered_map<std::string, BuiltinFn>& registry() {
  static std::unordered_map<std::string, BuiltinFn> table;
  return table;
}
}  // namespace

void register_builtin_table(const BuiltinTable& table) {
  // Each name is stored with an "@" prefix ("echo" becomes "@echo"); emplace leaves an existing
  // entry untouched, so a duplicate name keeps its first implementation.
  for (const auto& [name, fn] : table) registry().emplace(std::string("@") + name, fn);
}

void unregister_builtin_table(const BuiltinTable& table) {
  // Names get the same "@" prefix as at registration, so erase finds the registered keys.
  for (const auto& entry : table) unregister_builtin(std::string("@") + entry.first);
}

void unregister_builtin(const std::string& name) { registry().erase(name); }

BuiltinFn find_builtin(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<std::string> builtin_names() {
  std::vector<std::string> names;
  // The order follows the unordered_map and is unspecified.
  for (const auto& entry : registry()) names.push_back(entry.first);
  return names;
}

Mixed call_builtin(BuiltinFn fn, const Mixed& args, const Mixed& call_node) {
  try {
    return fn(args);
  } catch (const QvlangInnerFunctionException& e) {
    const Mixed& object = e.object();
    std::string class_name = object.get("class").text();
    // A class stored as "^ValueException" loses its caret and becomes "ValueException" before the
    // exception is rebuilt at the call node.
    if (!class_name.empty() && class_name[0] == '^') class_name.erase(0, 1);
    throw QuelvarException(make_exception_at_node(
        class_name, object.get("properties").get("$msg").to_string(), call_node));
  }
}

}  // namespace qv
