// The errors of a class or method that is not found, and of a method called
// on something that is not an object, with what they suggest and explain.
// They live apart from the code that raises them so that the calls they
// guard are compiled exactly as without them.
#include "interp/name_errors.h"

#include <string>
#include <vector>

#include "interp/classes.h"
#include "value/error_trail.h"
#include "value/exception_classes.h"
#include "value/exceptions.h"

namespace qv {

namespace {
// The name the script probably meant when it named a class that does not
// exist.
std::string closest_class(const RuntimeState& st, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : st.classes) names.push_back(entry.first);
  return closest_name(name, names);
}
}  // namespace

void method_not_found(const ClassRecord& cls, const std::string& name, const Mixed& node) {
  std::vector<std::string> names;
  for (const auto& entry : cls.methods) names.push_back(entry.first);
  throw_suggesting(QuelvarException(make_exception_at_node(exception_class::kMethodNotFound,
                                                           "Cannot find the method anywhere", node)),
                   closest_name(name, names));
}

void class_not_found(const RuntimeState& st, const std::string& message, const std::string& name,
                     const Mixed& node) {
  throw_suggesting(QuelvarException(make_exception_at_node(exception_class::kClassNotFound, message, node)),
                   closest_class(st, name));
}

// The usual objects never come here (their class is read in place).
const Mixed& MethodCallExpr::receiver_class(const Mixed& object) const {
  try {
    return object.get("class");
  } catch (...) {
    trail_position(node());
    trail_note(explain::not_an_object(name_, object));
    throw;
  }
}

}  // namespace qv
