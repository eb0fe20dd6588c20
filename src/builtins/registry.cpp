// The builtin registry: filled once from the family tables, then only read;
// the dispatch that places a builtin's errors at its call; and the argument
// and limit readers the families share.
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "builtins/builtin_support.h"
#include "builtins/builtins.h"
#include "value/exceptions.h"

namespace qv {

namespace {
// A function-local static, so the map exists before its first use no matter which translation unit
// calls in first.
std::unordered_map<std::string, BuiltinFn>& registry() {
  static std::unordered_map<std::string, BuiltinFn> table;
  return table;
}
}  // namespace

void register_builtins() {
  static std::once_flag once;
  // Each name is stored with an "@" prefix; emplace keeps the first entry for a name, so a name in
  // an earlier family wins over a later duplicate.
  std::call_once(once, [] {
    for (const BuiltinTable* family :
         {&core_builtins(), &string_builtins(), &regex_builtins(), &file_builtins(),
          &network_builtins(), &math_builtins()})
      for (const auto& [name, fn] : *family) registry().emplace(std::string("@") + name, fn);
  });
}

// Removes the file and network families, three named builtins and every name starting with
// "@thread_"; calls to them then fail as unknown functions.
void sandbox_builtins() {
  register_builtins();
  auto drop = [](const std::string& name) { registry().erase(name); };
  for (const BuiltinTable* family : {&file_builtins(), &network_builtins()})
    for (const auto& [name, fn] : *family) drop(std::string("@") + name);
  for (const char* name : {"@include", "@use_language_file", "@sleep"}) drop(name);
  std::erase_if(registry(), [](const auto& entry) { return entry.first.starts_with("@thread_"); });
}

BuiltinFn find_builtin(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

// The order follows the unordered map's iteration, so callers must not rely on it.
std::vector<std::string> builtin_names() {
  std::vector<std::string> names;
  for (const auto& entry : registry()) names.push_back(entry.first);
  return names;
}

// A builtin's inner exception is rethrown as a script exception placed at the call node, its class
// name without a leading '^' (for example "^RuntimeErrorException" becomes
// "RuntimeErrorException").
Mixed call_builtin(BuiltinFn fn, const Mixed& args, const Mixed& call_node) {
  try {
    return fn(args);
  } catch (const QvlangInnerFunctionException& e) {
    const Mixed& object = e.object();
    std::string class_name = object.get("class").text();
    if (!class_name.empty() && class_name[0] == '^') class_name.erase(0, 1);
    throw QuelvarException(make_exception_at_node(
        class_name, object.get("properties").get("$msg").to_string(), call_node));
  }
}

Mixed call_builtin(const Mixed& call_node) {
  const std::string name = call_node.get("name").text();
  BuiltinFn fn = find_builtin(name);
  if (!fn) throw QvLangFunctionNotFound{"builtin_function not found: " + name};
  return call_builtin(fn, call_node.get("args"), call_node);
}

std::string_view arg_key(int i, std::string& spare) {
  // Builtins read their first few arguments on every call: their keys are
  // spelled here once rather than formatted each time.
  static constexpr std::string_view kSmall[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Indices 10 and up are formatted into spare, so the returned view is valid only while spare
  // lives.
  if (i >= 0 && i < 10) return kSmall[i];
  spare = std::to_string(i);
  return spare;
}

uint64_t env_limit(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  // A leading sign or space is refused here, since strtoull would accept "-1" and wrap it to a
  // huge value.
  if (!text || *text < '0' || *text > '9') return fallback;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  // Trailing text ("12k"), overflow and zero all give the fallback.
  if (errno != 0 || *end != '\0' || n == 0) return fallback;
  return n;
}

const Mixed& arg(const Mixed& args, int i) {
  // A missing argument yields a reference to one shared default value, never null.
  static const Mixed empty;
  std::string spare;
  const Mixed* m = args.find(arg_key(i, spare));
  return m ? *m : empty;
}

}  // namespace qv
