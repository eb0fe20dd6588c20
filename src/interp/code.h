// The executable form of the structure tree.
//
// The parser hands the interpreter a tree of Mixed nodes whose kind is a
// string under "type" and whose parts sit under string keys. Walking that
// tree directly would repeat the same string lookups and comparisons on every
// pass through a loop body, so each script run first translates the tree once
// into the node objects declared here and in the concept headers (variables,
// eval, exec, calls, classes, script exceptions): the kind becomes a virtual
// dispatch, literals are decoded once, operator texts become an enum and the
// decisions that depend only on a node's shape (is this "expr" a break
// statement? is this assignment an array literal?) are taken at that point.
//
// Every node keeps its Mixed source (a copy-on-write handle, so this costs a
// reference count) for the positions of error messages and for the values that
// are the node itself (a class token evaluates to a copy of itself). Errors
// that the tree walk would raise for a malformed node (a missing key) are
// raised when the node runs, not when it is translated, so a bad node in a
// branch that never runs stays harmless, as in the tree walk.
#pragma once

#include <cstdint>
#include <memory>

#include "value/mixed.h"

namespace qv {

// How control leaves a statement. kNull: ran to its end; kMixed: an expression
// statement; kBreak / kContinue: `count` loop levels are still to leave;
// kReturn: the returned value waits in the runtime state (returned_value).
enum class Signal : uint8_t { kNull, kMixed, kBreak, kContinue, kReturn };

struct ExecResult {
  Signal signal = Signal::kNull;
  int count = 0;
  // The result of a block or loop that ended normally.
  static ExecResult none() { return ExecResult{}; }
};

// An expression node: qv_eval of its source node.
//
// eval builds the value; every other entry point answers a question its
// users actually ask, so that the common operators never build a value only
// to read one field of it. The base class derives each of them from eval (or
// from peek, where the value already lies somewhere), and a node overrides
// one only where that pays: peek for values that are stored (a variable, a
// literal, an element), number and truth for nodes that compute a number or
// a boolean (the operators over numbers), append_text for joins, and run
// for the assignments, which store without copying the value nobody reads.
// An override does exactly the work of eval, in the same order, and raises
// what eval would raise (expression_entry_points_test holds them to it).
class Expr {
 public:
  explicit Expr(Mixed node) : node_(std::move(node)) {}
  virtual ~Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;

  virtual Mixed eval() const = 0;
  // Where the value already lives when evaluating would only copy a stored
  // value (a variable, a literal): read it there instead of copying. nullptr
  // otherwise, having evaluated nothing. Raises what eval would raise. The
  // pointer is good until the next change of a variable.
  virtual const Mixed* peek() const { return nullptr; }
  // eval().number()
  virtual double number() const {
    if (const Mixed* v = peek()) return v->number();
    return eval().number();
  }
  // eval().truth()
  virtual bool truth() const {
    if (const Mixed* v = peek()) return v->truth();
    return eval().truth();
  }
  // eval() for the effects alone (a whole statement whose value nobody
  // reads while the answer variable is not read).
  virtual void run() const { eval(); }
  // Appends the text of the value (its to_string) to `out`.
  virtual void append_text(std::string& out) const;
  // The value is always a number (tag 'n'), so number() tells all of it.
  virtual bool yields_number() const { return false; }
  // Evaluating changes no variable (no call, no assignment), so a value
  // peeked before stays where it was.
  virtual bool is_pure() const { return false; }
  // The structure node this was made from (positions of errors).
  const Mixed& node() const { return node_; }

 private:
  Mixed node_;
};

// A statement node: qv_exec of its source node.
class Stmt {
 public:
  explicit Stmt(Mixed node) : node_(std::move(node)) {}
  virtual ~Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  virtual ExecResult exec() const = 0;
  const Mixed& node() const { return node_; }

 private:
  Mixed node_;
};

using ExprPtr = std::unique_ptr<const Expr>;
using StmtPtr = std::unique_ptr<const Stmt>;

class Target;
struct FuncInfo;
struct ClassDef;
using TargetPtr = std::unique_ptr<const Target>;

}  // namespace qv
