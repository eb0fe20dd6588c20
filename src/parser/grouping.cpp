// Operator grouping: a list with two or more operators becomes nested "expr"
// nodes, the tightest-binding operator first and, among equals, the leftmost.
//
// Grouping never swallows another operator (its operands must be operands),
// so the order in which operators are grouped is fixed in advance: by
// precedence, then by position. The list is kept as a linked list over the
// original slots, which makes the whole grouping O(n log n) instead of a
// rescan of the list for every operator.
#include "parser/grouping.h"

#include <algorithm>
#include <string>

#include "parser/expressions.h"
#include "parser/nesting.h"
#include "parser/operators.h"
#include "value/exceptions.h"
#include "value/node_names.h"

namespace qv {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

struct Slot {
  Mixed element;
  size_t depth;  // array levels of the element
  size_t prev;
  size_t next;
};

struct Candidate {
  size_t slot;
  int precedence;
  int type;
};

size_t element_depth(const Mixed& e) {
  // A token is one level; a node built earlier is measured.
  if (is_token_value(e)) return 1;
  return tree_depth(e, kMaxTreeDepth);
}

}  // namespace

Mixed process_multiple_operators(const TokenList& m) {
  std::vector<Slot> slots;
  slots.reserve(m.size());
  std::vector<Candidate> order;
  size_t operators = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    const Mixed& e = m[i];
    slots.push_back(Slot{e, element_depth(e), i == 0 ? kNone : i - 1, i + 1 < m.size() ? i + 1 : kNone});
    if (!kind_is(e, "operator")) continue;
    ++operators;
    if (const OperatorRule* rule = find_operator_rule(e.node_name()))
      order.push_back(Candidate{i, rule->precedence, rule->type});
  }
  std::stable_sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
    return a.precedence < b.precedence;
  });

  size_t head = m.empty() ? kNone : 0;
  auto unlink = [&](size_t s) {
    Slot& x = slots[s];
    if (x.prev != kNone) slots[x.prev].next = x.next; else head = x.next;
    if (x.next != kNone) slots[x.next].prev = x.prev;
  };

  size_t next_candidate = 0;
  while (operators >= 2) {
    if (next_candidate == order.size())
      throw InternalException{"process_multiple_operators() should not be here"};
    const Candidate& c = order[next_candidate++];
    Slot& op = slots[c.slot];
    Mixed body;
    size_t depth = 0;
    if (c.type == kBinary) {
      if (op.prev == kNone || op.next == kNone)
        syntax_error_at("Insufficient arguments type 2", op.element);
      Slot& left = slots[op.prev];
      Slot& right = slots[op.next];
      if (!is_operand(left.element)) syntax_error_at("Incorrect arguments 0 type 2", left.element);
      if (!is_operand(right.element)) syntax_error_at("Incorrect arguments 2 type 2", right.element);
      body.push(left.element);
      body.push(op.element);
      body.push(right.element);
      depth = std::max(left.depth, right.depth);
      unlink(op.prev);
      unlink(op.next);
    } else if (c.type == kPrefix) {
      if (op.next == kNone) syntax_error_at("Insufficient arguments type 1", op.element);
      Slot& operand = slots[op.next];
      if (!is_operand(operand.element))
        syntax_error_at("Incorrect arguments 1 type 1", operand.element);
      body.push(op.element);
      body.push(operand.element);
      depth = operand.depth;
      unlink(op.next);
    } else {
      if (op.prev == kNone) syntax_error_at("Insufficient arguments type 0", op.element);
      Slot& operand = slots[op.prev];
      if (!is_operand(operand.element))
        syntax_error_at("Incorrect arguments 0 type 0", operand.element);
      body.push(operand.element);
      body.push(op.element);
      depth = operand.depth;
      unlink(op.prev);
    }
    // The group node and its body add two levels.
    if (depth + 2 > kMaxTreeDepth) syntax_error_at("Expression nested too deeply", op.element);
    Mixed group = make_node(kind::kExpr);
    group.set(key::kBody, std::move(body));
    op.element = std::move(group);
    op.depth = depth + 2;
    --operators;
  }

  Mixed rest;
  for (size_t s = head; s != kNone; s = slots[s].next) rest.push(slots[s].element);
  Mixed node = make_node(kind::kExpr);
  node.set(key::kBody, std::move(rest));
  return node;
}

}  // namespace qv
