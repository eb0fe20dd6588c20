// Classes and objects: registration, the built-in exception classes, object
// creation, method calls and the instance test used by catch clauses.
#include "interp/classes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "interp/calls.h"
#include "interp/exec.h"
#include "interp/name_errors.h"
#include "interp/state.h"
#include "io/logger.h"
#include "value/builtin_fn.h"
#include "value/exception_classes.h"
#include "value/exceptions.h"
#include "value/object.h"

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

// A method runs with the object's properties bound as variables after its
// parameters, so a parameter named like a property would never be seen: such
// a class is refused when it is defined. Methods are checked in name order,
// so the report is the same on every run.
void check_parameters_against_properties(const ClassRecord& record) {
  std::vector<const FuncInfo*> methods;
  for (const auto& [name, method] : record.methods) methods.push_back(method.get());
  std::sort(methods.begin(), methods.end(),
            [](const FuncInfo* a, const FuncInfo* b) { return a->name < b->name; });
  for (const FuncInfo* method : methods)
    for (const FuncInfo::Param& param : method->params)
      for (const PropertyDef& property : record.properties)
        if (param.target->name() == property.name)
          throw_script_error_at(exception_class::kSyntaxError,
                                "parameter " + property.name + " of method " + method->name +
                                    " has the name of the property " + property.name,
                                method->node);
}

}  // namespace

Mixed register_class(const ClassDef& def) {
  if (log_enabled(kDebug)) log("register_class() start: " + def.name + ": ", kDebug);
  RuntimeState& st = state();
  if (st.classes.count(def.name)) return Mixed();
  auto record = std::make_shared<ClassRecord>();
  if (!def.parent.empty()) {
    auto it = st.classes.find(def.parent);
    if (it == st.classes.end()) class_not_found(st, "invalid extend class: " + def.parent, def.parent, def.node);
    const ClassRecord& parent = *it->second;
    record->properties = parent.properties;
    record->methods = parent.methods;
    record->extends.push_back(def.parent);
    record->extends.insert(record->extends.end(), parent.extends.begin(), parent.extends.end());
  }
  for (const ClassDef::Borrow& b : def.borrows) {
    auto origin = st.classes.find(b.origin);
    if (origin == st.classes.end())
      class_not_found(st, "Cannot find original class to borrow", b.origin, b.node);
    auto m = origin->second->methods.find(b.method);
    if (m == origin->second->methods.end())
      throw_script_error_at(exception_class::kMethodNotFound,
                            "Cannot find method in original class to borrow", b.node);
    record->methods[b.method] = m->second;
  }
  for (const PropertyDef& p : def.properties) put_last(record->properties, p);
  for (const auto& m : def.methods) record->methods[m->name] = m;
  check_parameters_against_properties(*record);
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
    throw_script_error_at(exception_class::kClassNotFound, "Cannot find class for instantiation", cls);
  const std::string name = cls.node_name();
  const RuntimeState& st = state();
  auto it = st.classes.find(name);
  if (it == st.classes.end()) class_not_found(st, "Class does not exist for instantiation", name, cls);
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
  return make_object(Mixed(name), std::move(properties));
}

const BuiltinTable& class_builtins() {
  static const BuiltinTable table = {{"new", qv_new}};
  return table;
}

bool is_instance_of(const Mixed& object, const std::string& class_name) {
  const Mixed& cls = object.get(kObjectClassKey);
  if (cls.text_equals(class_name)) return true;
  const ClassRecord& record = find_class(state(), cls.text());
  return std::find(record.extends.begin(), record.extends.end(), class_name) != record.extends.end();
}

// The method a call names in a class. The class table keeps the first
// registration of a name and a class's methods never change, so the answer
// for a class name is kept for the next call.
const FuncInfo& MethodCallExpr::method_for(const RuntimeState& st, const std::string& class_name) const {
  if (memo_.method && memo_.state == &st && memo_.class_name.stored_text() == class_name) return *memo_.method;
  const ClassRecord& cls = find_class(st, class_name);
  auto it = cls.methods.find(name_);
  if (it == cls.methods.end()) method_not_found(cls, name_, node());
  memo_.state = &st;
  memo_.class_name = Mixed(class_name);
  memo_.method = it->second.get();
  return *memo_.method;
}

// Makes layout_ the names of these properties and their variable numbers,
// in order.
void MethodCallExpr::property_ids(const Mixed& properties) const {
  layout_.keys.clear();
  layout_.ids.clear();
  layout_.top = -1;
  properties.each_entry([&](const std::string& key, const Mixed&) QV_INLINE_BODY {
    layout_.keys.emplace_back(key);
    layout_.ids.push_back(intern_variable(key));
    layout_.top = std::max(layout_.top, layout_.ids.back());
  });
}

// Binds the properties as locals (copied, their slots' states before kept
// by `bound`; a property wins over a parameter of the same name). The usual
// call sees the last call's names again, in a keyed array with no gaps: the
// names are checked, then the values are bound together. Any other array
// has its numbers worked out anew and its properties bound one by one.
void MethodCallExpr::bind_properties(LocalTable::BoundProperties& bound, const Mixed& properties) const {
  const size_t known = layout_.keys.size();
  if (const KeyedSlot* slots = properties.dense_slots(known)) {
    const KeyProbe* const keys = layout_.keys.data();
    size_t i = 0;
    while (i < known && keys[i].matches(slots[i].key)) ++i;
    if (i == known) {
      bound.bind_slots(layout_.ids.data(), slots, known, layout_.top);
      return;
    }
  }
  property_ids(properties);
  // The numbers are read through a pointer of their own: a store into a
  // slot could otherwise be taken to change the layout's vector.
  const int* const ids = layout_.ids.data();
  size_t i = 0;
  properties.each_entry([&](const std::string&, const Mixed& value) QV_INLINE_BODY { bound.bind(ids[i++], value); });
}

// Stores the properties' final values into the object: final_value(i, v)
// replaces v with the i-th property's final value. The object's properties
// array is replaced (with the keys of the array the call started from, a
// next index of 0 and false as its truth, as an array built by storing those
// keys one by one).
template <class Final>
void MethodCallExpr::write_properties(Mixed& object, Mixed& properties, const Final& final_value,
                                      LocalTable::BoundProperties* bound) {
  ObjectEditor editor(object);
  if (Mixed* slot = editor.properties_in_place()) {
    size_t i = 0;
    if (slot->shares_storage_with(properties)) {
      // Still the array the call started from (the usual case): dropping
      // this call's share lets it be changed where it is, without a copy.
      // Its keys are the ones bound, in their order.
      properties = Mixed();
      KeyedSlot* slots = bound ? slot->dense_slots_mut(bound->size()) : nullptr;
      if (slots)
        bound->take_back_into(slots);
      else
        slot->each_entry_mut([&](const std::string&, Mixed& value) QV_INLINE_BODY { final_value(i++, value); });
      slot->set_next_index(0);
      slot->set_truth(false);
    } else {
      // The body replaced it: the array the call started from, with the
      // final values, takes its place.
      *slot = Mixed();
      properties.each_entry_mut(
          [&](const std::string&, Mixed& value) QV_INLINE_BODY { final_value(i++, value); });
      properties.set_next_index(0);
      properties.set_truth(false);
      *slot = std::move(properties);
    }
  } else {
    Mixed rebuilt;
    size_t i = 0;
    properties.each_entry([&](const std::string& key, const Mixed&) QV_INLINE_BODY {
      Mixed v;
      final_value(i++, v);
      rebuilt.set(key, std::move(v));
    });
    editor.replace_properties(std::move(rebuilt));
  }
}

// A method whose parameters are all plain variables, all given: each
// argument is built on the machine stack and moved into its slot.
template <class Use, size_t... I>
auto MethodCallExpr::call_direct(RuntimeState& st, const FuncInfo& f, Mixed& properties, const Use& use,
                                 std::index_sequence<I...>) const {
  [[maybe_unused]] std::array<Mixed, sizeof...(I)> values{argument_value(args_, number_args_, I)...};
  return run_method(st, &f, nullptr, properties, use, [&](const FuncInfo&) {
    (st.local_vars.set(f.param_ids[I], std::move(values[I])), ...);
  });
}

// The call once its arguments are evaluated, in a scope of its own whose
// frame is undone when it returns: `bind_args(f)` binds them, then the
// properties are bound, the body runs and the final values go back into the
// object. `known` is the method when the last call's answer held (a class's
// methods never change once it is registered, so the method found before
// the arguments ran is still the one); otherwise it is found by
// `*class_name` once the frame is open. The body's value goes to `use`
// before anything else can run.
template <class Use, class BindArgs>
QV_FLATTENED auto MethodCallExpr::run_method(RuntimeState& st, const FuncInfo* known,
                                             const std::string* class_name, Mixed& properties, const Use& use,
                                             const BindArgs& bind_args) const {
  // Where the final values wait when they cannot go into the object before
  // the frame is undone (opened only then).
  std::optional<ArgStretch> finals;
  bool written = false;
  auto value = [&] {
    CallScope scope(st, node());
    const FuncInfo& f = known ? *known : method_for(st, *class_name);
    bind_args(f);
    // The properties' slots are put back before the frame is undone (and
    // the parameters with it).
    LocalTable::BoundProperties bound(st.local_vars);
    bind_properties(bound, properties);
    auto result = use_result(f.body->exec(), st, use);
    if (Mixed* object = object_->caller_slot(scope.caller_level(), scope.caller_frame())) {
      // Undoing the frame leaves the object where it is: the final values
      // go from their slots straight into it.
      write_properties(*object, properties, [&](size_t, Mixed& v) { bound.take_back(v); }, &bound);
      written = true;
    } else {
      // The frame is undone right after, so the values can be taken out.
      finals.emplace();
      for (size_t i = 0, n = bound.size(); i < n; ++i) bound.take_back(finals->push_empty());
    }
    return result;
  }();
  if (!written) {
    Mixed* plain = object_->plain_slot();
    write_properties(plain ? *plain : object_->get_ref(), properties,
                     [&](size_t i, Mixed& v) { v = std::move((*finals)[i]); }, nullptr);
  }
  return value;
}

// call_method: the object is found through its variable before and after the
// call, so the method's changes land in that variable and nowhere else. The
// method runs with its parameters and then the object's properties as locals
// (a property wins over a parameter of the same name); the properties' final
// values are read back in their order into the object (write_properties).
// `use` receives the call's value (use_result, calls.h).
template <class Use>
auto MethodCallExpr::call(const Use& use) const {
  check_stack(node());
  RuntimeState& st = state();
  std::string class_name;
  const FuncInfo* known = nullptr;  // the method, when the last call's answer holds
  // The object is read here only: the call may move it. The properties are
  // copied into place, not assigned over an empty value.
  Mixed properties = [&] {
    Mixed* plain = object_->plain_slot();
    const Mixed& object = plain ? *plain : object_->get_ref();
    const ObjectView view(object);
    const Mixed* cls = view.class_in_place();
    if (!cls) cls = &receiver_class(object);
    known = memo_.recall(st, *cls);
    if (!known) class_name = cls->text();
    return view.properties();
  }();
  if (log_enabled(kDebug))
    log("call_method() " + (known ? memo_.class_name.text() : class_name) + ": " + name_ + "()", kDebug);
  // A method whose parameters are all plain variables, all given, takes its
  // arguments directly, as a function does (calls.h).
  if (known && takes_directly(*known, args_.size()))
    return by_argument_count(args_.size(), [&](auto arguments) QV_INLINE_BODY {
      return call_direct(st, *known, properties, use, arguments);
    });
  ArgStretch args;
  for (const ExprPtr& a : args_) args.push(a->eval());
  return run_method(st, known, &class_name, properties, use, [&](const FuncInfo& f) {
    bind_arguments(f, args, node(), "method call can not have more params than function define");
  });
}

Mixed MethodCallExpr::eval() const { return call(take_value); }
double MethodCallExpr::number() const { return call(read_number); }
bool MethodCallExpr::truth() const { return call(read_truth); }
void MethodCallExpr::run() const { call(drop_value); }

}  // namespace qv
