// The errors of a class or a method that is not found, with the closest
// defined name as their suggestion.
#pragma once

#include <string>

#include "value/mixed.h"

namespace qv {

struct ClassRecord;
struct RuntimeState;

// MethodNotFoundException / ClassNotFoundException `message` at `node` for
// the name that was not found, suggesting the closest defined name.
[[noreturn]] void method_not_found(const ClassRecord& cls, const std::string& name, const Mixed& node);
[[noreturn]] void class_not_found(const RuntimeState& st, const std::string& message, const std::string& name,
                                  const Mixed& node);

}  // namespace qv
