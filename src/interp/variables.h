// Variables: reading them, references into them, and assignment.
//
// Scope is decided by the function level alone: at level 0 a plain variable
// `$x` is a global, above 0 it is a local of the running call; globals are
// reached from inside calls only as `$$x`. The answer variable `$?` (stored
// name "answer_var") is reachable at every level.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "interp/compile.h"
#include "interp/state.h"

namespace qv {

// Raises UndefinedVariableException `message` at `node` for the variable
// `name`, suggesting the closest defined name (a global one for `global`).
[[noreturn]] void undefined_variable(const char* message, const Mixed& node, const std::string& name,
                                     bool global);
// get_value of a "var" node (not the answer variable) whose name has the
// number `id`: where the value is stored (copy it to keep it).
[[noreturn]] void missing_variable(const Mixed& node);
[[gnu::always_inline]] inline const Mixed& get_value(int id, const Mixed& node) {
  RuntimeState& st = state();
  const Mixed* v = st.func_lv != 0 ? st.local_vars.find(id) : st.global_vars.find(id);
  if (!v) missing_variable(node);
  return *v;
}
// get_global_value: the global numbered `id` (its name without the extra
// "$"); `name` for the error message.
const Mixed& get_global_value(int id, const std::string& name);

// The text of a value used as an array key (its to_string), made without
// allocating for integral numbers, the usual keys of lists.
class KeyText {
 public:
  // A view of the text, good while both `v` and this object live.
  std::string_view of(const Mixed& v);
  // The same, kept in this object: good while this object lives.
  std::string_view keep(const Mixed& v);

 private:
  bool integral(const Mixed& v);
  std::string made_;
  char digits_[24];
  size_t digit_count_ = 0;
};

// Something a value can be stored into: the left side of an assignment, a
// loop or catch variable, a parameter, the operand of ++ or +:, the object of
// a method call.
class Target {
 public:
  enum class Kind : uint8_t {
    kVar,      // $x: local or global by the function level
    kAnswer,   // $? (a "var" node named "answer_var")
    kGlobal,   // $$x: the global $x
    kIndexed,  // "complex_value": $x[..][..] >> $p ...
    kOther,    // anything else: not assignable
  };
  struct Step {
    bool push = false;  // an empty index `[]`: append
    ExprPtr key;        // otherwise: the expression whose text is the key
  };

  // `global_base`: an indexed target whose steps start from a global ($$t[k]).
  Target(Kind kind, std::string name, std::vector<Step> steps, Mixed node, bool global_base = false);

  // get_ref: the slot this target names; indexing steps create missing
  // elements on the way. Raises UndefinedVariableException "Cannot find var
  // ref" for a missing variable or a target of another kind.
  Mixed& get_ref() const;
  // For a plain variable target ($x, $$x) that exists: its value, to be
  // changed in place (by the store forms below); nullptr otherwise.
  Mixed* existing_variable() const {
    if (kind_ == Kind::kVar) return base_for_change();
    return kind_ == Kind::kGlobal ? state().global_vars.find(id_) : nullptr;
  }
  // existing_variable() of a variable that holds a number (whose state
  // before a change is cheap to log); nullptr otherwise, and then nothing
  // is logged.
  Mixed* existing_number(RuntimeState& st) const {
    if (kind_ == Kind::kVar && st.func_lv > 0) {
      const Mixed* v = st.local_vars.find(id_);
      return v && v->is_number() ? st.local_vars.find_for_change(id_) : nullptr;
    }
    if (kind_ != Kind::kVar && kind_ != Kind::kGlobal) return nullptr;
    Mixed* v = st.global_vars.find(id_);
    return v && v->is_number() ? v : nullptr;
  }
  // For a plain variable target ($x): what get_ref finds, without its
  // search through the kinds; nullptr for other kinds or a missing variable
  // (get_ref then raises the error).
  Mixed* plain_slot() const {
    return kind_ == Kind::kVar ? base_for_change() : nullptr;
  }
  // assign_var: the one store operation. Every assignment form (`:`, `++`,
  // `--`, `+:` and the other compound forms, `[]:`, loop, catch and
  // parameter variables) stores through it or through its in-place forms
  // below, and it alone applies the rule of the answer variable
  // (answer_follows). Every caller's expression yields the assigned value
  // itself, so nothing is returned here.
  void assign_var(Mixed&& value) const { store(std::move(value)); }
  // A value that stays where it is: a plain variable copies it straight
  // into its slot.
  void assign_var(const Mixed& value) const { store(value); }
  // The store step of assign_array_literal. The answer variable does not
  // take the array (the statement's value is null).
  void assign_array(Mixed array) const;
  // assign_var(Mixed(v)): a variable that holds a number takes the new
  // number where it lies.
  void assign_number(double v) const {
    if (!change_number([v](double) { return v; })) store(Mixed(v));
  }
  // assign_var(Mixed(next(old))) for a variable that holds the number `old`,
  // changed where it lies; false (and nothing done) for any other target or
  // value.
  template <class Next>
  bool change_number(Next&& next) const {
    RuntimeState& st = state();
    Mixed* slot = existing_number(st);
    if (!slot) return false;
    slot->replace_number(next(slot->number()));
    answer_takes(st, *slot);
    return true;
  }
  // `.:` on a plain variable ($x, $$x) that holds a string: the text that
  // `piece(out)` appends to `out` is appended to the stored string where it
  // lies, so building a long string step by step costs the length of each
  // piece, not of the whole string. The same value as the general store of
  // the joined text. Returns the stored value (good until the next change of
  // a variable), or nullptr, having done nothing, for any other target or
  // value.
  template <class Piece>
  const Mixed* append_in_place(Piece&& piece) const {
    Mixed* slot = existing_variable();
    if (!slot || !slot->is_string()) return nullptr;
    std::string text;
    piece(text);
    slot->append_text(text);
    answer_takes(*slot);
    return slot;
  }
  // For a plain variable target ($x, $$x), while a call is running: the
  // variable as its caller (at function level `caller_level`, local-table
  // frame `caller_frame`) sees it, when changing it in place now is the
  // same as changing it once the call's frame is undone: a global, or a
  // local that the caller itself has set and the call has not touched.
  // nullptr otherwise.
  Mixed* caller_slot(int caller_level, uint64_t caller_frame) const {
    RuntimeState& st = state();
    if (kind_ == Kind::kGlobal || (kind_ == Kind::kVar && caller_level == 0))
      return st.global_vars.find(id_);
    return kind_ == Kind::kVar ? st.local_vars.find_changed_by(id_, caller_frame) : nullptr;
  }

  Kind kind() const { return kind_; }
  int id() const { return id_; }  // the number of name()
  const std::string& name() const { return name_; }
  const Mixed& node() const { return node_; }

 private:
  // The rule of the answer variable: $? takes a value stored through a
  // target, except a plain variable's inside a call (a local). While no code
  // can read $? (code.h), nothing needs to store it.
  static bool answer_follows(Kind kind, int func_lv) {
    return answer_is_read() && !(kind == Kind::kVar && func_lv > 0);
  }
  void answer_takes(const Mixed& value) const { answer_takes(state(), value); }
  void answer_takes(RuntimeState& st, const Mixed& value) const {
    if (answer_follows(kind_, st.func_lv)) st.answer_var = value;
  }
  // assign_var with the common case inline: a plain variable that $? does
  // not follow.
  template <class V>
  void store(V&& value) const {
    if (kind_ == Kind::kVar) {
      RuntimeState& st = state();
      const int level = st.func_lv;
      if (!answer_follows(kind_, level)) {
        if (level > 0)
          st.local_vars.set(id_, std::forward<V>(value));
        else
          st.global_vars.set(id_, std::forward<V>(value));
        return;
      }
    }
    if constexpr (std::is_lvalue_reference_v<V>)
      assign_any(Mixed(value));
    else
      assign_any(std::move(value));
  }
  void assign_any(Mixed&& value) const;  // assign_var for every kind
  // A list of bare numbers, and the position in it that the last step names.
  struct PackedElement {
    Mixed* list = nullptr;
    size_t position = 0;
  };
  // The element the first `count` steps lead to, made where missing;
  // nullptr when the base variable is missing. Given `packed`, a last step
  // to an existing position of a list of bare numbers stops short of the
  // element (which has no place of its own): `packed` names it and the
  // result is nullptr.
  Mixed* walk(size_t count, PackedElement* packed = nullptr) const;
  // walk's quick way: the first `count` keys read in place as list
  // positions (false when one is not), and the steps taken by them from
  // the base variable's slot.
  static constexpr size_t kInlineSteps = 4;
  bool positions_in_place(size_t count, long long* positions) const;
  Mixed* walk_positions(Mixed& base, size_t count, const long long* positions, PackedElement* packed) const;
  // walk's general way: every key evaluated, then the steps taken by them.
  Mixed* walk_keys(size_t count, PackedElement* packed) const;
  // get_ref, where a last step into a list of bare numbers may name its
  // element by `packed` instead (the result is then nullptr).
  Mixed* find_ref(PackedElement* packed) const;
  // The base variable's slot for changing it; nullptr when it is missing.
  [[gnu::always_inline]] Mixed* base_for_change() const {
    RuntimeState& st = state();
    return st.func_lv > 0 ? st.local_vars.find_for_change(id_) : st.global_vars.find(id_);
  }
  // The variable an indexed target's steps start from: the global for
  // $$t[k], else as base_for_change.
  Mixed* indexed_base() const { return global_base_ ? state().global_vars.find(id_) : base_for_change(); }

  Kind kind_;
  std::string name_;  // "$x" ("answer_var" for $?); kGlobal: "$x" (one "$" dropped)
  int id_;            // the number of name_
  std::vector<Step> steps_;
  Mixed node_;
  bool global_base_;
  // Few steps, each key a variable or a literal (or an append): walk tries
  // reading the keys in place as list positions first.
  bool stored_keys_;
};

// "var" node: get_value (or the answer variable).
class VarExpr final : public Expr {
 public:
  VarExpr(Mixed node, int id) : Expr(std::move(node)), id_(id) {}
  // The number of the variable's name.
  int id() const { return id_; }
  Mixed eval() const override { return get_value(id_, node()); }
  const Mixed* peek() const override { return &get_value(id_, node()); }
  // A variable is the usual operand of a condition or a statement: read
  // without the detour through peek.
  double number() const override { return get_value(id_, node()).number(); }
  bool truth() const override { return get_value(id_, node()).truth(); }
  void run() const override { get_value(id_, node()); }
  bool is_pure() const override { return true; }

 private:
  int id_;
};

// The number of the variable that `e` reads when it is a plain variable
// read ($x), else -1.
inline int variable_number(const Expr* e) {
  const auto* v = dynamic_cast<const VarExpr*>(e);
  return v ? v->id() : -1;
}

class AnswerVarExpr final : public Expr {
 public:
  using Expr::Expr;
  Mixed eval() const override { return *peek(); }
  const Mixed* peek() const override;
  bool is_pure() const override { return true; }
};

// "var_global" node: get_global_value.
class GlobalVarExpr final : public Expr {
 public:
  GlobalVarExpr(Mixed node, std::string name);
  Mixed eval() const override { return *peek(); }
  const Mixed* peek() const override { return &get_global_value(id_, name_); }
  bool is_pure() const override { return true; }

 private:
  std::string name_;
  int id_;
};

// "assignment" node: the value of "right" stored through "left".
class AssignExpr final : public Expr {
 public:
  AssignExpr(Mixed node, TargetPtr left, ExprPtr right)
      : Expr(std::move(node)),
        left_(std::move(left)),
        right_(std::move(right)),
        number_right_(right_->yields_number()) {}
  Mixed eval() const override;
  // A number is stored without building the right side's value.
  void run() const override {
    if (number_right_)
      left_->assign_number(right_->number());
    else
      left_->assign_var(right_->eval());
  }

 private:
  TargetPtr left_;
  ExprPtr right_;
  bool number_right_;  // the right side always makes a number
};

// "assignment" whose right side starts with an array literal:
// assign_array_literal. Elements written `key => value` take the key's text
// as their key, the others their position in the literal.
// One element of an array literal: `value` stored under its position, or
// `key => value`.
struct ArrayElement {
  std::string position;  // key when there is no `=>`
  ExprPtr key;           // null when there is no `=>`
  ExprPtr value;
};
// The array an array literal builds, wherever the literal stands: each
// element in order, a key evaluated before its value.
Mixed build_array_literal(const std::vector<ArrayElement>& elements);

class ArrayAssignExpr final : public Expr {
 public:
  using Element = ArrayElement;
  ArrayAssignExpr(Mixed node, TargetPtr left, std::vector<Element> elements)
      : Expr(std::move(node)), left_(std::move(left)), elements_(std::move(elements)) {}
  Mixed eval() const override;

 private:
  TargetPtr left_;
  std::vector<Element> elements_;
};

}  // namespace qv
