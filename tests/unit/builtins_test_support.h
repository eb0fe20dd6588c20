// Calling builtins from unit tests: looks a builtin up in the registry by its
// "@name" and calls it with the given values as arguments "0", "1", ...
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/builtin_set.h"
#include "interp/builtin_registry.h"
#include "value/exceptions.h"
#include "value/mixed.h"

namespace qv::test {

inline Mixed call(const std::string& name, const std::vector<Mixed>& values) {
  register_builtins();
  BuiltinFn fn = find_builtin(name);
  if (!fn) throw std::runtime_error("no builtin " + name);
  Mixed args;
  for (const Mixed& v : values) args.push(v);
  return fn(args);
}
inline Mixed call(const std::string& name, std::initializer_list<Mixed> values = {}) {
  return call(name, std::vector<Mixed>(values));
}

inline std::vector<std::string> texts_of(const Mixed& array) {
  std::vector<std::string> out;
  for (const Entry& e : array.items()) out.push_back(e.value.to_string());
  return out;
}

// The class and message of the script exception a call raises ("" when none).
struct Raised {
  std::string class_name;
  std::string message;
  bool positioned_at_call = false;  // raised as an inner-function error
  std::string line;
};

template <class F>
Raised raised_by(F f) {
  try {
    f();
  } catch (const QvlangInnerFunctionException& e) {
    const Mixed& props = e.object().get("properties");
    return {e.object().get("class").to_string(), props.get("$msg").to_string(), true,
            props.get("$line").to_string()};
  } catch (const QuelvarException& e) {
    const Mixed& props = e.object().get("properties");
    return {e.object().get("class").to_string(), props.get("$msg").to_string(), false,
            props.get("$line").to_string()};
  }
  return {};
}

// The message of the InternalException a call raises ("" when none).
template <class F>
std::string internal_error_of(F f) {
  try {
    f();
  } catch (const InternalException& e) {
    return e.message;
  }
  return "";
}

}  // namespace qv::test
