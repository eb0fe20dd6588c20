// Translation of the structure tree into executable nodes (see code.h): the
// dispatch over node kinds of qv_exec and qv_eval, decided once per node.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "interp/builtin_registry.h"
#include "interp/calls.h"
#include "interp/classes.h"
#include "interp/compile.h"
#include "interp/eval.h"
#include "interp/exec.h"
#include "interp/script_exceptions.h"
#include "interp/state.h"
#include "interp/variables.h"
#include "value/exception_classes.h"
#include "value/exceptions.h"
#include "value/node_names.h"

namespace qv {

std::atomic<bool> g_answer_read{false};

namespace {

// Key under which a property declaration carries its default value.
constexpr const char* kPropertyDefault = "value";

const Token kArrow{"=>", "operator", 0, 0};

// An "expr" node over the given elements, renumbered "0", "1", ...
Mixed expr_node(const Mixed& elements) {
  Mixed body;
  for (const Entry& e : elements.items()) body.push(e.value);
  Mixed node;
  node.set(key::kType, Mixed(kind::kExpr));
  node.set(key::kBody, std::move(body));
  return node;
}

// The n-th element of an array in order (nullptr when there are fewer).
const Mixed* nth(const Mixed& array, size_t n) {
  for (const Entry& e : array.items())
    if (n-- == 0) return &e.value;
  return nullptr;
}

double number_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::vector<ExprPtr> compile_list(const Mixed& list) {
  std::vector<ExprPtr> out;
  out.reserve(list.size());
  for (const Entry& e : list.items()) out.push_back(compile_expr(e.value));
  return out;
}

// An "expr" node with two or more elements: its first operator applied to the
// remaining elements.
ExprPtr compile_operation(const Mixed& node) {
  Mixed match = find_first_operator(node);
  if (match.is_empty_array()) return std::make_unique<ConstExpr>(node, Mixed());
  const std::string text = match.get(key::kOperator).text();
  const Mixed& operands = match.get(key::kExpr);
  const int position = match.get(key::kOptPos).to_int();
  const Mixed* left = operands.find("0");
  if (!left) return std::make_unique<FaultExpr>(node, "Element not exist s: 0");
  const Mixed* right = operands.find("1");
  Op op = operator_from_text(text);
  std::string property;
  if (text == ">>" && right && right->node_type() == kind::kVar) {
    op = Op::kProperty;
    property = right->node_name();
  }
  OpParts parts{op,
                position,
                compile_expr(*left),
                right && op != Op::kProperty ? compile_expr(*right) : nullptr,
                is_assigning(op) ? compile_target(*left) : nullptr,
                right ? *right : Mixed(),
                property};
  return make_operation(node, std::move(parts));
}

// The elements of an "array" node; an element with exactly one top-level
// `=>` is `key => value`.
std::vector<ArrayElement> compile_array_elements(const Mixed& array_node) {
  std::vector<ArrayElement> elements;
  for (const Entry& e : array_node.get(key::kBody).items()) {
    const Mixed* body = e.value.find(key::kBody);
    const Mixed* arrow = nullptr;
    int arrows = 0;
    if (body)
      for (const Entry& part : body->items())
        if (part.value.token_matches(kArrow)) {
          arrow = &part.value;
          ++arrows;
        }
    if (arrows != 1) {
      elements.push_back({e.key, nullptr, compile_expr(e.value)});
      continue;
    }
    Mixed before, after;
    bool past = false;
    for (const Entry& part : body->items()) {
      if (&part.value == arrow) {
        past = true;
        continue;
      }
      (past ? after : before).push(part.value);
    }
    elements.push_back({"", compile_expr(expr_node(before)), compile_expr(expr_node(after))});
  }
  return elements;
}

// "assignment": an array literal as the first element of the right side is
// stored element by element (assign_array_literal); anything else is
// evaluated and stored with assign_var.
ExprPtr compile_assignment(const Mixed& node) {
  const Mixed& left = node.get(key::kLeft);
  const Mixed& right = node.get(key::kRight);
  const Mixed* right_body = right.find(key::kBody);
  const Mixed::const_iterator first = right_body ? right_body->first_entry() : Mixed::const_iterator();
  const Mixed* first_type = first ? first->value.find(key::kType) : nullptr;
  if (!first_type || !first_type->text_equals("array"))
    return std::make_unique<AssignExpr>(node, compile_target(left), compile_expr(right));

  return std::make_unique<ArrayAssignExpr>(node, compile_target(left),
                                           compile_array_elements(first->value));
}

// A block; `owner` is the function or method it is the body of, if any.
StmtPtr compile_block(const Mixed& node, const FuncInfo* owner) {
  std::vector<StmtPtr> body;
  for (const Entry& e : node.get(key::kBody).items()) body.push_back(compile_stmt(e.value));
  if (body.size() == 1) return std::make_unique<SingleStmtBlock>(node, std::move(body.front()), owner);
  return std::make_unique<BlockStmt>(node, std::move(body), owner);
}

// The body of a function or method: a block that knows whose body it is
// (an error leaving it names the function in its chain of calls).
StmtPtr compile_body(const Mixed& node, const FuncInfo* owner) {
  if (node.is_array() && node.node_type() == kind::kBlock) {
    try {
      return compile_block(node, owner);
    } catch (const InternalException& e) {
      return std::make_unique<FaultStmt>(node, e.message);
    }
  }
  return compile_stmt(node);
}

// `class_name` is the class a method belongs to ("" for a function).
std::shared_ptr<const FuncInfo> compile_function(const Mixed& node, const std::string& class_name = "") {
  auto f = std::make_shared<FuncInfo>();
  f->node = node;
  f->source = current_source();
  try {
    f->name = node.get(key::kName).text();
    for (const Entry& p : node.get(key::kParams).items()) {
      FuncInfo::Param param;
      if (p.value.node_type() == kind::kAssignment) {
        param.target = compile_target(p.value.get(key::kLeft));
        param.default_value = compile_expr(p.value.get(key::kRight));
      } else {
        param.target = compile_target(p.value);
      }
      f->params.push_back(std::move(param));
    }
    f->plain_params = std::all_of(f->params.begin(), f->params.end(), [](const FuncInfo::Param& p) {
      return p.target->kind() == Target::Kind::kVar;
    });
    if (f->plain_params)
      for (const FuncInfo::Param& p : f->params) f->param_ids.push_back(p.target->id());
    f->label = class_name.empty() ? f->name : class_name + "->" + f->name;
    f->body = compile_body(node.get(key::kBody), f.get());
  } catch (const InternalException& e) {
    f->body = std::make_unique<FaultStmt>(node, e.message);
  }
  return f;
}

// Raises InternalException for a malformed node (the caller turns it into a
// node that raises it when the definition runs).
std::shared_ptr<const ClassDef> compile_class(const Mixed& node) {
  auto def = std::make_shared<ClassDef>();
  def->node = node;
  def->name = node.get(key::kName).text();
  if (const Mixed* parent = node.get(key::kExtends).find("0")) def->parent = parent->text();
  for (const Entry& b : node.get(key::kBorrows).items())
    def->borrows.push_back({b.value.get(key::kName).text(), b.value.get(key::kOrigin).text(), b.value});
  for (const Entry& p : node.get(key::kProperties).items()) {
    PropertyDef prop;
    prop.name = p.value.is_string() ? p.value.text() : p.value.node_name();
    if (const Mixed* v = p.value.find(kPropertyDefault)) prop.default_value = compile_expr(*v);
    def->properties.push_back(std::move(prop));
  }
  for (const Entry& m : node.get(key::kMethods).items())
    def->methods.push_back(compile_function(m.value, def->name));
  return def;
}

ExprPtr translate_expr(const Mixed& node) {
  if (!node.is_array()) return std::make_unique<ConstExpr>(node, node);
  // Tokens first, by their kind.
  const std::string kind = node.node_type();
  if (kind == kind::kNumber) return std::make_unique<ConstExpr>(node, Mixed(number_of(node.node_name())));
  if (kind == kind::kString) return std::make_unique<ConstExpr>(node, Mixed(node.node_name()));
  if (kind == kind::kClass) return std::make_unique<ConstExpr>(node, node);
  if (kind == kind::kBool) {
    const std::string name = node.node_name();
    if (name == "true" || name == "false") return std::make_unique<ConstExpr>(node, Mixed(name == "true"));
    return std::make_unique<FaultExpr>(node, "Invalid bool type");
  }
  // The lone token `[]` where a value stands (`return []`) is the empty
  // array literal.
  if (kind == kind::kOperator && node.node_name() == "[]")
    return std::make_unique<ArrayLitExpr>(node, std::vector<ArrayElement>{});
  const std::string type = node.get(key::kType).text();
  if (type == kind::kExpr) {
    const Mixed& body = node.get(key::kBody);
    if (body.size() == 1) return compile_expr(body.first_entry()->value);
    return compile_operation(node);
  }
  if (type == kind::kVar) {
    const std::string name = node.get(key::kName).text();
    if (name == "answer_var") {
      note_answer_read();
      return std::make_unique<AnswerVarExpr>(node);
    }
    return std::make_unique<VarExpr>(node, intern_variable(name));
  }
  if (type == kind::kVarGlobal) {
    const std::string name = node.get(key::kName).text();
    return std::make_unique<GlobalVarExpr>(node, name.empty() ? name : name.substr(1));
  }
  if (type == kind::kArray) return std::make_unique<ArrayLitExpr>(node, compile_array_elements(node));
  if (type == kind::kNull) return std::make_unique<ConstExpr>(node, node);
  if (type == kind::kFunctionCall) {
    const std::string name = node.get(key::kName).text();
    BuiltinFn builtin = find_builtin(name);
    if (builtin && builtin == find_builtin("@include")) note_answer_read();
    return std::make_unique<CallExpr>(node, name, builtin, compile_list(node.get(key::kArgs)));
  }
  if (type == kind::kMethodCall)
    return std::make_unique<MethodCallExpr>(node, node.get(key::kName).text(),
                                            compile_target(node.get(key::kObject)),
                                            compile_list(node.get(key::kArgs)));
  if (type == kind::kAssignment) return compile_assignment(node);
  if (type == kind::kClassDef) return std::make_unique<ClassDefExpr>(node, compile_class(node));
  if (type == kind::kInlineIf)
    return std::make_unique<InlineIfExpr>(node, compile_expr(node.get(key::kCondition)),
                                          compile_expr(node.get(key::kValueIfTrue)),
                                          compile_expr(node.get(key::kValueIfFalse)));
  return std::make_unique<UnsupportedExpr>(node);
}

// The loop jumps and return, recognised by the keyword that starts a body.
StmtPtr compile_keyword_statement(const Mixed& node, const Mixed& body, const Mixed& keyword,
                                  const std::string& word) {
  if (word == "return") {
    if (body.size() == 1) return std::make_unique<ReturnStmt>(node, nullptr);
    Mixed rest;
    bool first = true;
    for (const Entry& e : body.items()) {
      if (!first) rest.push(e.value);
      first = false;
    }
    return std::make_unique<ReturnStmt>(node, compile_expr(expr_node(rest)));
  }
  const Signal signal = word == "break" ? Signal::kBreak : Signal::kContinue;
  if (body.size() == 1) return std::make_unique<LoopJumpStmt>(node, signal, 1);
  const Mixed* count = nth(body, 1);
  if (body.size() == 2 && count->node_type() == kind::kNumber)
    return std::make_unique<LoopJumpStmt>(node, signal, Mixed(number_of(count->node_name())).to_int());
  return std::make_unique<ErrorStmt>(node, exception_class::kSyntaxError, "incorrect " + word, keyword);
}

StmtPtr translate_stmt(const Mixed& node) {
  if (!node.is_array()) return std::make_unique<FaultStmt>(node, "Getting element of non-array object s.");
  const Mixed* type_value = node.find(key::kType);
  const std::string type = type_value ? type_value->to_string() : std::string();
  if (type == kind::kBlock || type == kind::kInlineBlock) return compile_block(node, nullptr);
  if (type == kind::kThrow) return std::make_unique<ThrowStmt>(node, compile_expr(node.get(key::kObject)));
  if (type == kind::kIfs) {
    std::vector<IfsStmt::Branch> branches;
    for (const Entry& b : node.get(key::kIfs).items())
      branches.push_back({compile_expr(b.value.get(key::kCondition)), compile_stmt(b.value.get(key::kBody))});
    StmtPtr otherwise = compile_stmt(node.get(key::kElse));
    const auto* else_block = dynamic_cast<const BlockStmt*>(otherwise.get());
    if (branches.size() == 1 && else_block && else_block->empty())
      return std::make_unique<IfStmt>(node, std::move(branches.front().condition), std::move(branches.front().body));
    return std::make_unique<IfsStmt>(node, std::move(branches), std::move(otherwise));
  }
  if (type == kind::kFor) {
    StmtPtr init = compile_stmt(node.get(key::kInit));
    ExprPtr terminate = compile_expr(node.get(key::kTerminate));
    StmtPtr increment = compile_stmt(node.get(key::kIncrement));
    StmtPtr body = compile_stmt(node.get(key::kBody));
    const std::optional<CountingStep> counting = counting_step(*terminate, *increment);
    return std::make_unique<ForStmt>(node, std::move(init), std::move(terminate), std::move(increment),
                                     std::move(body), counting);
  }
  if (type == kind::kForeach)
    return std::make_unique<ForeachStmt>(
        node, compile_expr(node.get(key::kArr)), compile_target(node.get(key::kKeyVar)),
        compile_target(node.get(key::kValueVar)), compile_stmt(node.get(key::kBody)));
  if (type == kind::kWhile)
    return std::make_unique<WhileStmt>(node, compile_expr(node.get(key::kCondition)),
                                       compile_stmt(node.get(key::kBody)));
  if (type == kind::kTry) {
    std::vector<TryStmt::Clause> clauses;
    for (const Entry& c : node.get(key::kCatch).items()) {
      Mixed var;
      var.set(key::kName, Mixed(c.value.get(key::kCatchVar).text()));
      var.set(key::kType, Mixed(kind::kVar));
      clauses.push_back({c.value.get(key::kExceptionClass).text(), compile_target(var),
                         compile_stmt(c.value.get(key::kBody))});
    }
    const Mixed& finally_block = node.get(key::kFinally);
    return std::make_unique<TryStmt>(node, compile_stmt(node.get(key::kBody)), std::move(clauses),
                                     finally_block.find(key::kBody) ? compile_stmt(finally_block) : nullptr);
  }
  if (const Mixed* body = node.find(key::kBody)) {
    if (const Mixed::const_iterator first = body->first_entry()) {
      for (const char* word : {"break", "continue", "return"})
        if (first->value.token_matches(Token{word, "keyword", 0, 0}))
          return compile_keyword_statement(node, *body, first->value, word);
    }
  }
  if (type == kind::kFuncDef) return std::make_unique<FuncDefStmt>(node, compile_function(node));
  return expression_statement(node, compile_expr(node));
}

// The machine stack. Running nested code is a nested call of its nodes'
// entry points, so the stack a piece of code needs grows with how deeply it
// nests. Calls can nest without a bound, and each call checks the stack
// (check_stack). Within one body the nesting is as deep as the source, and
// the translator puts a check on the node made at every kStackCheckEvery-th
// level of translation: the nodes of nested code are made by nested
// translations, so on any path from a node into its operands and bodies the
// levels follow one another and none of them is skipped. Between two checks
// there are then at most that many levels of nodes, whose frames fit many
// times into the reserve kept below the stack's floor; the operator nodes
// themselves check nothing, which is most of what they would otherwise cost
// over their arithmetic.
constexpr int kStackCheckEvery = 16;
thread_local int t_translation_level = 0;

// One level of translation while it lives.
class TranslationLevel {
 public:
  TranslationLevel() { ++t_translation_level; }
  ~TranslationLevel() { --t_translation_level; }
  TranslationLevel(const TranslationLevel&) = delete;
  TranslationLevel& operator=(const TranslationLevel&) = delete;
  // Whether the node made at this level checks the stack.
  bool checks_stack() const { return t_translation_level % kStackCheckEvery == 0; }
};

// A node that checks the stack, then does exactly what `inner` does. The
// check raises RuntimeErrorException at the node's position when the stack
// is nearly used up.
class StackCheckedExpr final : public Expr {
 public:
  explicit StackCheckedExpr(ExprPtr inner) : Expr(inner->node()), inner_(std::move(inner)) {}
  Mixed eval() const override {
    check_stack(node());
    return inner_->eval();
  }
  const Mixed* peek() const override {
    check_stack(node());
    return inner_->peek();
  }
  double number() const override {
    check_stack(node());
    return inner_->number();
  }
  bool truth() const override {
    check_stack(node());
    return inner_->truth();
  }
  void run() const override {
    check_stack(node());
    inner_->run();
  }
  void append_text(std::string& out) const override {
    check_stack(node());
    inner_->append_text(out);
  }
  bool yields_number() const override { return inner_->yields_number(); }
  bool is_pure() const override { return inner_->is_pure(); }

 private:
  ExprPtr inner_;
};

class StackCheckedStmt final : public Stmt {
 public:
  explicit StackCheckedStmt(StmtPtr inner) : Stmt(inner->node()), inner_(std::move(inner)) {}
  ExecResult exec() const override {
    check_stack(node());
    return inner_->exec();
  }

 private:
  StmtPtr inner_;
};

// The node made at a level, checking the stack when the level asks for it.
// A variable or a literal runs nothing nested, and the operators read those
// two directly (they look at the node's own kind), so they stay as made; a
// node that has its check from a deeper level keeps the one.
ExprPtr at_level(const TranslationLevel& level, ExprPtr e) {
  if (!level.checks_stack() || dynamic_cast<const VarExpr*>(e.get()) ||
      dynamic_cast<const ConstExpr*>(e.get()) || dynamic_cast<const StackCheckedExpr*>(e.get()))
    return e;
  return std::make_unique<StackCheckedExpr>(std::move(e));
}
StmtPtr at_level(const TranslationLevel& level, StmtPtr s) {
  if (!level.checks_stack() || dynamic_cast<const StackCheckedStmt*>(s.get())) return s;
  return std::make_unique<StackCheckedStmt>(std::move(s));
}

}  // namespace

void note_answer_read() { g_answer_read.store(true, std::memory_order_relaxed); }

ExprPtr compile_expr(const Mixed& node) {
  const TranslationLevel level;
  try {
    return at_level(level, translate_expr(node));
  } catch (const InternalException& e) {
    return std::make_unique<FaultExpr>(node, e.message);
  }
}

StmtPtr compile_stmt(const Mixed& node) {
  const TranslationLevel level;
  try {
    return at_level(level, translate_stmt(node));
  } catch (const InternalException& e) {
    return std::make_unique<FaultStmt>(node, e.message);
  }
}

TargetPtr compile_target(const Mixed& node) {
  using Kind = Target::Kind;
  try {
    const std::string type = node.is_array() ? node.node_type() : std::string();
    if (type == kind::kVar) {
      std::string name = node.node_name();
      Kind kind = name == "answer_var" ? Kind::kAnswer : Kind::kVar;
      return std::make_unique<Target>(kind, std::move(name), std::vector<Target::Step>{}, node);
    }
    if (type == kind::kVarGlobal) {
      std::string name = node.node_name();
      return std::make_unique<Target>(Kind::kGlobal, name.empty() ? name : name.substr(1),
                                      std::vector<Target::Step>{}, node);
    }
    if (type == kind::kComplexValue) {
      std::vector<Target::Step> steps;
      for (const Entry& e : node.get(key::kIndexes).items()) {
        Target::Step step;
        if (e.value.node_type() == kind::kNull)
          step.push = true;
        else
          step.key = compile_expr(e.value);
        steps.push_back(std::move(step));
      }
      // "$$t": the steps start from the global $t at every function level.
      std::string name = node.get(key::kName).text();
      const bool global_base = name.rfind("$$", 0) == 0;
      if (global_base) name.erase(0, 1);
      return std::make_unique<Target>(Kind::kIndexed, std::move(name), std::move(steps), node,
                                      global_base);
    }
  } catch (const InternalException&) {
  }
  return std::make_unique<Target>(Kind::kOther, std::string(), std::vector<Target::Step>{}, node);
}

}  // namespace qv
