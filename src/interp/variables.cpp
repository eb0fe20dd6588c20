// Reading, referencing and assigning variables (get_value, get_global_value,
// get_ref, assign_var, assign_array_literal).
#include "interp/variables.h"

#include <charconv>
#include <cmath>

#include "interp/eval.h"
#include "interp/state.h"
#include "io/logger.h"
#include "value/error_trail.h"
#include "value/exceptions.h"

namespace qv {

bool KeyText::integral(const Mixed& v) {
  if (!v.is_number()) return false;
  const double d = v.number();
  // The number format prints these as plain integers ("-0" aside). The range
  // test comes first so that the conversion below is defined (it also turns
  // NaN away); an integral value survives the round trip unchanged.
  if (!(d > -1e15 && d < 1e15)) return false;
  const long long n = static_cast<long long>(d);
  if (static_cast<double>(n) != d || (n == 0 && std::signbit(d))) return false;
  if (n >= 0 && n < 10) {  // the usual small index: one digit
    digits_[0] = static_cast<char>('0' + n);
    digit_count_ = 1;
    return true;
  }
  auto r = std::to_chars(digits_, digits_ + sizeof digits_, n);
  digit_count_ = static_cast<size_t>(r.ptr - digits_);
  return true;
}

std::string_view KeyText::of(const Mixed& v) {
  if (v.is_string()) return v.stored_text();
  return keep(v);
}

std::string_view KeyText::keep(const Mixed& v) {
  if (integral(v)) return std::string_view(digits_, digit_count_);
  made_ = v.to_string();
  return made_;
}

namespace {
// The names of the variables that hold a value where the script runs now:
// the locals inside a call, the globals outside (or always, for `globals`).
std::vector<std::string> defined_variable_names(bool globals) {
  const RuntimeState& st = state();
  const bool local = st.func_lv > 0 && !globals;
  std::vector<std::string> names;
  for (int id = 0, n = interned_count(); id < n; ++id)
    if (local ? st.local_vars.find(id) != nullptr : st.global_vars.find(id) != nullptr)
      names.push_back(variable_name(id));
  return names;
}
}  // namespace

void undefined_variable(const char* message, const Mixed& node, const std::string& name,
                        bool global) {
  // Inside a function, a top-level variable of that very name is the usual
  // reason: functions reach those only as $$name.
  const RuntimeState& st = state();
  const bool top_level = !global && st.func_lv > 0 && !name.empty() &&
                         st.global_vars.find(intern_variable(name)) != nullptr;
  throw_suggesting(QuelvarException(make_exception_at_node("UndefinedVariableException", message, node)),
                   top_level ? "$" + name : closest_name(name, defined_variable_names(global)));
}

void missing_variable(const Mixed& node) {
  const std::string name = node_position(node).token;
  if (state().func_lv != 0) undefined_variable("cannot find local var", node, name, false);
  undefined_variable("cannot find global var", node, name, false);
}

const Mixed& get_global_value(int id, const std::string& name) {
  if (const Mixed* v = state().global_vars.find(id)) return *v;
  throw InternalException{"Element not exist s: " + name};
}

const Mixed* AnswerVarExpr::peek() const { return &state().answer_var; }

GlobalVarExpr::GlobalVarExpr(Mixed node, std::string name)
    : Expr(std::move(node)), name_(std::move(name)), id_(intern_variable(name_)) {}

Target::Target(Kind kind, std::string name, std::vector<Step> steps, Mixed node, bool global_base)
    : kind_(kind),
      name_(std::move(name)),
      id_(intern_variable(name_)),
      steps_(std::move(steps)),
      node_(std::move(node)),
      global_base_(global_base) {
  stored_keys_ = steps_.size() <= kInlineSteps;
  for (const Step& step : steps_) {
    const Expr* key = step.key.get();
    if (!step.push && !dynamic_cast<const VarExpr*>(key) && !dynamic_cast<const ConstExpr*>(key))
      stored_keys_ = false;
  }
}

bool Target::positions_in_place(size_t count, long long* positions) const {
  for (size_t i = 0; i < count; ++i) {
    if (steps_[i].push) return false;
    const Mixed* v = steps_[i].key->peek();
    if (!v || !key_position(*v, positions[i])) return false;
  }
  return true;
}

namespace {
// The element of `slot` at a position it lacks, made empty (kept out of the
// usual path: it needs the position's text).
[[gnu::noinline]] Mixed* make_position(Mixed& slot, long long position) {
  KeyText text;
  const std::string_view key = text.keep(Mixed(position));
  slot.set_keyed(key, Mixed());
  return slot.find_mut(key);
}
}  // namespace

Mixed* Target::walk_positions(Mixed& base, size_t count, const long long* positions,
                              PackedElement* packed) const {
  Mixed* slot = &base;
  for (size_t i = 0; i < count; ++i) {
    const auto position = static_cast<size_t>(positions[i]);
    if (packed && i + 1 == count && slot->is_packed_list() && position < slot->size()) {
      *packed = PackedElement{slot, position};
      return nullptr;
    }
    Mixed* next = slot->find_position_mut(positions[i]);
    slot = next ? next : make_position(*slot, positions[i]);
  }
  return slot;
}

// The slot reached after the first `count` indexing steps; missing elements
// on the way are created (an empty index appends one). nullptr when the
// base variable is missing.
Mixed* Target::walk(size_t count, PackedElement* packed) const {
  // The usual index, $g[$i][$j]: every key a variable or a literal. Reading
  // such keys runs nothing, so the base variable is taken first, and once;
  // when the keys all hold numbers that name list positions, the steps go by
  // them, and otherwise the general walk starts over from the first key.
  if (stored_keys_) {
    Mixed* base = indexed_base();
    if (!base) return nullptr;
    long long stored[kInlineSteps];
    if (positions_in_place(count, stored)) return walk_positions(*base, count, stored, packed);
    return walk_keys(count, packed);
  }
  RuntimeState& st = state();
  const bool exists = st.func_lv > 0 && !global_base_ ? st.local_vars.find(id_) != nullptr
                                                      : st.global_vars.find(id_) != nullptr;
  if (!exists) return nullptr;
  return walk_keys(count, packed);
}

Mixed* Target::walk_keys(size_t count, PackedElement* packed) const {
  // The keys are computed before any reference is taken: evaluating them may
  // run calls that change the variable tables, which would leave a reference
  // taken earlier dangling.
  constexpr size_t kInline = kInlineSteps;
  KeyText inline_texts[kInline];
  std::vector<KeyText> more_texts(count > kInline ? count : 0);
  KeyText* texts = count > kInline ? more_texts.data() : inline_texts;
  std::string_view inline_keys[kInline];
  std::vector<std::string_view> more_keys(count > kInline ? count : 0);
  std::string_view* keys = count > kInline ? more_keys.data() : inline_keys;
  // A whole non-negative number is kept as a list position (-1: go by the
  // key text); its text is made only when the element is missing.
  long long inline_positions[kInline];
  std::vector<long long> more_positions(count > kInline ? count : 0);
  long long* positions = count > kInline ? more_positions.data() : inline_positions;
  for (size_t i = 0; i < count; ++i) {
    positions[i] = -1;
    if (steps_[i].push) continue;
    Mixed value;
    const Mixed* v = steps_[i].key->peek();
    if (!v) {
      value = steps_[i].key->eval();
      v = &value;
    }
    if (!key_position(*v, positions[i])) keys[i] = texts[i].keep(*v);
  }
  Mixed* slot = indexed_base();
  if (!slot) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (steps_[i].push) {
      std::string key = std::to_string(slot->next_index());
      slot->push(Mixed());
      slot = slot->find_mut(key);
      continue;
    }
    Mixed* next;
    if (packed && i + 1 == count && positions[i] >= 0 && slot->is_packed_list() &&
        static_cast<size_t>(positions[i]) < slot->size()) {
      *packed = PackedElement{slot, static_cast<size_t>(positions[i])};
      return nullptr;
    }
    if (positions[i] >= 0) {
      next = slot->find_position_mut(positions[i]);
      if (!next) keys[i] = texts[i].keep(Mixed(positions[i]));
    } else {
      next = slot->find_mut(keys[i]);
    }
    if (!next) {
      slot->set_keyed(keys[i], Mixed());
      next = slot->find_mut(keys[i]);
    }
    slot = next;
  }
  return slot;
}

Mixed& Target::get_ref() const { return *find_ref(nullptr); }

Mixed* Target::find_ref(PackedElement* packed) const {
  if (log_enabled(kDebug)) log("get_ref() start: " + name_ + ": ", kDebug);
  switch (kind_) {
    case Kind::kVar:
    case Kind::kAnswer:
    case Kind::kGlobal: {
      Mixed* slot = kind_ == Kind::kGlobal ? state().global_vars.find(id_) : base_for_change();
      if (slot) return slot;
      break;
    }
    case Kind::kIndexed:
      if (Mixed* slot = walk(steps_.size(), packed)) return slot;
      if (packed && packed->list) return nullptr;
      break;
    case Kind::kOther:
      break;
  }
  undefined_variable("Cannot find var ref", node_, name_, kind_ == Kind::kGlobal);
}

// The answer variable takes the value once the slot is found (finding it
// may run calls, which change the answer variable themselves) and before the
// value moves into the slot.
void Target::assign_any(Mixed&& value) const {
  RuntimeState& st = state();
  switch (kind_) {
    case Kind::kVar:
      answer_takes(value);
      if (st.func_lv > 0)
        st.local_vars.set(id_, std::move(value));
      else
        st.global_vars.set(id_, std::move(value));
      return;
    case Kind::kGlobal: {
      Mixed* slot = st.global_vars.find(id_);
      if (!slot) undefined_variable("no global var", node_, name_, true);
      answer_takes(value);
      *slot = std::move(value);
      return;
    }
    case Kind::kIndexed: {
      // Appending as the last step stores the value directly (the same as
      // appending an empty element and filling it).
      if (!steps_.empty() && steps_.back().push) {
        Mixed* container;
        if (steps_.size() == 1) {
          // `$a[]: v`: no key to compute, the variable itself takes the value.
          container = indexed_base();
          if (!container) undefined_variable("Cannot find var ref", node_, name_, false);
        } else {
          container = walk(steps_.size() - 1);
          if (!container) undefined_variable("Cannot find var ref", node_, name_, false);
        }
        answer_takes(value);
        container->push(std::move(value));
        return;
      }
      // An element of a list of bare numbers is replaced through its list,
      // which stays in that form when the value is a plain number.
      PackedElement packed;
      Mixed* slot = find_ref(&packed);
      answer_takes(value);
      if (packed.list)
        packed.list->replace_position(packed.position, std::move(value));
      else
        *slot = std::move(value);
      return;
    }
    case Kind::kAnswer:
      st.answer_var = std::move(value);
      return;
    case Kind::kOther:
      break;
  }
  throw_script_error_at("SyntaxErrorException", "not valid left side of assignment", node_);
}

void Target::assign_array(Mixed array) const {
  RuntimeState& st = state();
  switch (kind_) {
    case Kind::kVar:
    case Kind::kAnswer:  // a variable named "answer_var", as for any name
      if (st.func_lv > 0)
        st.local_vars.set(id_, std::move(array));
      else
        st.global_vars.set(id_, std::move(array));
      return;
    case Kind::kGlobal:
      st.global_vars.set(id_, std::move(array));
      return;
    case Kind::kIndexed:
      get_ref() = std::move(array);
      return;
    case Kind::kOther:
      break;
  }
  throw InternalException{"__current_func_lv < 0"};
}

Mixed AssignExpr::eval() const {
  Mixed value = right_->eval();
  left_->assign_var(value);
  return value;
}

Mixed build_array_literal(const std::vector<ArrayElement>& elements) {
  Mixed array;
  for (const ArrayElement& e : elements) {
    if (e.key) {
      std::string key = e.key->eval().text();
      array.set_keyed(key, e.value->eval());
    } else {
      array.set_keyed(e.position, e.value->eval());
    }
  }
  return array;
}

Mixed ArrayAssignExpr::eval() const {
  left_->assign_array(build_array_literal(elements_));
  return Mixed();
}

}  // namespace qv
