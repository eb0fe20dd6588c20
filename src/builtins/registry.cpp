// The builtin registry: filled once from the family tables, then only read.
#include <mutex>
#include <unordered_map>

#include "builtins/builtins.h"

namespace qv {

namespace {
std::unordered_map<std::string, BuiltinFn>& registry() {
  static std::unordered_map<std::string, BuiltinFn> table;
  return table;
}
}  // namespace

void register_builtins() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const BuiltinTable* family :
         {&core_builtins(), &string_builtins(), &regex_builtins(), &file_builtins(),
          &network_builtins(), &math_builtins()})
      for (const auto& [name, fn] : *family) registry().emplace(std::string("@") + name, fn);
  });
}

BuiltinFn find_builtin(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

const Mixed& arg(const Mixed& args, int i) {
  static const Mixed empty;
  const Mixed* m = args.find(std::to_string(i));
  return m ? *m : empty;
}

}  // namespace qv
