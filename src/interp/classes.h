// Classes and objects: register_class (inheritance and borrowing), the
// built-in exception classes, the builtin new, call_method and is_instance_of.
//
// An object is a plain value {"class": "^Name", "properties": {...}}; copying
// it copies the object. A method runs with the object's properties as local
// variables named like them and writes their final values back into the
// variable through which it was called.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interp/calls.h"
#include "interp/code.h"
#include "interp/state.h"
#include "interp/variables.h"
#include "value/builtin_fn.h"

namespace qv {

struct PropertyDef {
  std::string name;                        // "$x"
  std::shared_ptr<const Expr> default_value;  // used by new when the argument is missing
};

// A class definition as written, translated once.
struct ClassDef {
  struct Borrow {
    std::string method;  // "@m"
    std::string origin;  // "^C"
    Mixed node;          // position of errors
  };
  std::string name;    // "^Name"
  std::string parent;  // first listed parent, "" when none
  std::vector<Borrow> borrows;
  std::vector<PropertyDef> properties;
  std::vector<std::shared_ptr<const FuncInfo>> methods;
  Mixed node;
};

// A registered class: inherited members first, then borrowed, then its own.
struct ClassRecord {
  std::vector<PropertyDef> properties;
  std::unordered_map<std::string, std::shared_ptr<const FuncInfo>> methods;
  std::vector<std::string> extends;  // nearest ancestor first
};

// Registers the class into the current state's class table unless a class of
// that name exists already (the first registration stays). Returns an empty
// value.
Mixed register_class(const ClassDef& def);
void register_exception_class(const std::string& name, const std::string& parent);
// Registers the built-in exception classes into the current thread's class
// table.
void register_exception_classes();

// The builtin `new`: {"class", "properties"} from a class token and the
// property values in order.
Mixed qv_new(const Mixed& args);
const BuiltinTable& class_builtins();  // new

// Whether the object's class is `class_name` or has it among its ancestors.
bool is_instance_of(const Mixed& object, const std::string& class_name);

// "class_def" evaluated: register_class.
class ClassDefExpr final : public Expr {
 public:
  ClassDefExpr(Mixed node, std::shared_ptr<const ClassDef> def)
      : Expr(std::move(node)), def_(std::move(def)) {}
  Mixed eval() const override { return register_class(*def_); }

 private:
  std::shared_ptr<const ClassDef> def_;
};

// "method_call" node: call_method. The object's layout is read and written
// through ObjectView and ObjectEditor (value/object.h); the method rules live
// here.
class MethodCallExpr final : public Expr {
 public:
  MethodCallExpr(Mixed node, std::string name, TargetPtr object, std::vector<ExprPtr> args)
      : Expr(std::move(node)),
        name_(std::move(name)),
        object_(std::move(object)),
        args_(std::move(args)),
        number_args_(number_arguments(args_)) {}
  Mixed eval() const override;
  // The returned value is read where it waits, not moved out first.
  double number() const override;
  bool truth() const override;
  void run() const override;

 private:
  // The method the last call found, by class name. A registered class's
  // methods never change, so the answer holds for as long as the runtime
  // state it came from.
  struct MethodMemo {
    const RuntimeState* state = nullptr;
    // The class name as a string value: a short one is recognised by its
    // two words.
    Mixed class_name;
    const FuncInfo* method = nullptr;
    // The remembered method when `cls` names the remembered class.
    const FuncInfo* recall(const RuntimeState& st, const Mixed& cls) const {
      if (!method || state != &st) return nullptr;
      if (cls.same_short_string(class_name)) return method;
      const std::string_view name = class_name.stored_text();
      const bool same = cls.is_string() ? keys_equal(cls.stored_text(), name) : cls.text_equals(name);
      return same ? method : nullptr;
    }
  };
  // The property names of the last object called on and their variable
  // numbers, in order. Objects of one class have the same names, so the
  // numbers usually serve again.
  struct PropertyLayout {
    std::vector<KeyProbe> keys;
    std::vector<int> ids;
    int top = -1;  // the highest of ids
  };

  const FuncInfo& method_for(const RuntimeState& st, const std::string& class_name) const;
  [[gnu::noinline]] const Mixed& receiver_class(const Mixed& object) const;
  // Makes layout_ the layout of these properties.
  void property_ids(const Mixed& properties) const;
  void bind_properties(LocalTable::BoundProperties& bound, const Mixed& properties) const;
  // The call by way of the arguments' kind: each argument built on the
  // machine stack, or all of them on the argument stack (run_method).
  template <class Use>
  auto call(const Use& use) const;
  template <class Use, size_t... I>
  auto call_direct(RuntimeState& st, const FuncInfo& f, Mixed& properties, const Use& use,
                   std::index_sequence<I...>) const;
  template <class Use, class BindArgs>
  auto run_method(RuntimeState& st, const FuncInfo* known, const std::string* class_name, Mixed& properties,
                  const Use& use, const BindArgs& bind_args) const;
  // Stores the final values back; `bound`, when given, is where they wait
  // (final_value(i, v) reads the same from it one by one).
  template <class Final>
  static void write_properties(Mixed& object, Mixed& properties, const Final& final_value,
                               LocalTable::BoundProperties* bound);

  std::string name_;
  TargetPtr object_;
  std::vector<ExprPtr> args_;
  uint32_t number_args_;  // number_arguments(args_)
  // Memos of answers that cannot change under them (see above): they save
  // the next call work without changing what a call does, so eval() stays
  // const and they are mutable.
  mutable MethodMemo memo_;
  mutable PropertyLayout layout_;
};

}  // namespace qv
