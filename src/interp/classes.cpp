// Classes and objects: registration, the built-in exception classes, object
// creation, method calls and the instance test used by catch clauses.
#include "interp/classes.h"

#include <algorithm>
#include <utility>

#include "builtins/builtins.h"
#include "driver/logger.h"
#include "interp/calls.h"
#include "interp/exec.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "value/exceptions.h"

namespace qv {

namespace {
const ClassRecord& find_class(const RuntimeState& st, const std::string& name) {
  auto it = st.classes.find(name);
  if (it == st.classes.end()) throw InternalException{"Element not exist s: " + name};
  return *it->second;
}

// Stores a property so that it ends up last, replacing one of the same name.
void put_last(std::vector<PropertyDef>& list, const PropertyDef& p) {
  std::erase_if(list, [&](const PropertyDef& q) { return q.name == p.name; });
  list.push_back(p);
}

struct MethodOutcome {
  Mixed properties;
  Mixed value;
};

// call_user_method: the method runs with its parameters and then the object's
// properties as locals (a property wins over a parameter of the same name);
// the properties' final values are read back in their order.
MethodOutcome call_user_method(const std::string& class_name, const Mixed& properties,
                               const std::string& method, const ArgStretch& args,
                               const Mixed& call_node) {
  RuntimeState& st = state();
  const ClassRecord& cls = find_class(st, class_name);
  auto it = cls.methods.find(method);
  if (it == cls.methods.end())
    throw_script_error_at("MethodNotFoundException", "Cannot find the method anywhere", call_node);
  const FuncInfo& f = *it->second;
  bind_arguments(f, args, call_node, "method call can not have more params than function define");
  std::vector<int> ids;
  ids.reserve(properties.size());
  for (const Entry& p : properties.items()) {
    ids.push_back(intern_variable(p.key));
    st.local_vars.set(ids.back(), p.value);
  }
  MethodOutcome out;
  out.value = result_value(f.body->exec());
  size_t i = 0;
  for (const Entry& p : properties.items()) {
    const Mixed* now = st.local_vars.find(ids[i++]);
    out.properties.set(p.key, now ? *now : p.value);
  }
  return out;
}
}  // namespace

Mixed register_class(const ClassDef& def) {
  if (log_enabled(kDebug)) log("register_class() start: " + def.name + ": ", kDebug);
  RuntimeState& st = state();
  if (st.classes.count(def.name)) return Mixed();
  auto record = std::make_shared<ClassRecord>();
  if (!def.parent.empty()) {
    auto it = st.classes.find(def.parent);
    if (it == st.classes.end())
      throw_script_error_at("ClassNotFoundException", "invalid extend class: " + def.parent, def.node);
    const ClassRecord& parent = *it->second;
    record->properties = parent.properties;
    record->methods = parent.methods;
    record->extends.push_back(def.parent);
    record->extends.insert(record->extends.end(), parent.extends.begin(), parent.extends.end());
  }
  for (const ClassDef::Borrow& b : def.borrows) {
    auto origin = st.classes.find(b.origin);
    if (origin == st.classes.end())
      throw_script_error_at("ClassNotFoundException", "Cannot find original class to borrow", b.node);
    auto m = origin->second->methods.find(b.method);
    if (m == origin->second->methods.end())
      throw_script_error_at("MethodNotFoundException", "Cannot find method in original class to borrow",
                            b.node);
    record->methods[b.method] = m->second;
  }
  for (const PropertyDef& p : def.properties) put_last(record->properties, p);
  for (const auto& m : def.methods) record->methods[m->name] = m;
  st.classes.emplace(def.name, std::move(record));
  return Mixed();
}

void register_exception_class(const std::string& name, const std::string& parent) {
  ClassDef def;
  def.name = "^" + name;
  if (!parent.empty()) def.parent = "^" + parent;
  def.properties.push_back(PropertyDef{"$msg", nullptr});
  register_class(def);
}

void register_exception_classes() {
  for (const ExceptionClassRow& row : builtin_exception_classes())
    register_exception_class(row.name, row.parent);
}

Mixed qv_new(const Mixed& args) {
  if (log_enabled(kDebug)) log("qv_new(): ", kDebug);
  const Mixed& cls = arg(args, 0);
  if (cls.node_type() != "class")
    throw_script_error_at("ClassNotFoundException", "Cannot find class for instantiation", cls);
  const std::string name = cls.node_name();
  const RuntimeState& st = state();
  auto it = st.classes.find(name);
  if (it == st.classes.end())
    throw_script_error_at("ClassNotFoundException", "Class does not exist for instantiation", cls);
  // Properties take the arguments in order; a missing argument gives the
  // property's default value when it has one, else 0.
  Mixed properties;
  int position = 1;
  for (const PropertyDef& p : it->second->properties) {
    if (const Mixed* a = args.find(std::to_string(position++)))
      properties.set_keyed(p.name, *a);
    else if (p.default_value)
      properties.set_keyed(p.name, p.default_value->eval());
    else
      properties.set_keyed(p.name, Mixed(0));
  }
  Mixed object;
  object.set("class", Mixed(name));
  object.set("properties", std::move(properties));
  return object;
}

bool is_instance_of(const Mixed& object, const std::string& class_name) {
  const Mixed& cls = object.get("class");
  if (cls.text_equals(class_name)) return true;
  const ClassRecord& record = find_class(state(), cls.text());
  return std::find(record.extends.begin(), record.extends.end(), class_name) != record.extends.end();
}

// call_method: the object is found through its variable before and after the
// call, so the method's changes land in that variable and nowhere else.
Mixed MethodCallExpr::eval() const {
  check_stack(node());
  RuntimeState& st = state();
  std::string class_name;
  Mixed properties;
  {
    const Mixed& object = object_->get_ref();
    class_name = object.get("class").text();
    properties = object.get("properties");
  }
  if (log_enabled(kDebug)) log("call_method() " + class_name + ": " + name_ + "()", kDebug);
  ArgStretch args;
  for (const ExprPtr& a : args_) args.push(a->eval());
  MethodOutcome out;
  {
    CallScope scope(st, node());
    out = call_user_method(class_name, properties, name_, args, node());
  }
  Mixed& object = object_->get_ref();
  object.erase("properties");
  object.set("properties", std::move(out.properties));
  return std::move(out.value);
}

}  // namespace qv
