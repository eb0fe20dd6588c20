// parse_expression and the expression forms that belong to it directly: the
// dispatch over the forms, bracket folding, array literals, the inline
// condition `cond ? a :: b`, `throw`, and the single-operator check.
#include <string>

#include "parser/expressions.h"
#include "parser/nesting.h"
#include "parser/operators.h"
#include "parser/parser.h"

namespace qv {

namespace {

Mixed node_of_type(const char* type) {
  Mixed node;
  node.set("type", Mixed(type));
  return node;
}

Mixed expr_node(const TokenList& body) {
  Mixed node = node_of_type("expr");
  Mixed list;
  for (const Mixed& e : body) list.push(e);
  node.set("body", std::move(list));
  return node;
}

// Array literal of the elements between "[" and "]": one node per
// comma-separated element.
Mixed array_literal(const TokenList& group, bool stamp) {
  std::vector<TokenList> pieces =
      split_at_positions(group, top_level_positions(group, ",", "operator"));
  Mixed body;
  for (const TokenList& piece : pieces) body.push(parse_expression(piece));
  Mixed node = node_of_type("array");
  node.set("body", std::move(body));
  if (stamp) stamp_position(node, pieces.front());
  return node;
}

bool has_assignment_colon(const TokenList& m) {
  for (const Mixed& e : m)
    if (element_is(e, ":", "assignment")) return true;
  return false;
}

Mixed dispatch(const TokenList& m) {
  const Mixed& first = first_element(m);
  if (element_is(first, "throw", "keyword")) {
    if (m.size() < 2) syntax_error("Throw must be followed by value");
    Mixed node = node_of_type("throw");
    node.set("object", parse_expression(slice(m, 1, m.size())));
    return node;
  }
  if (has_assignment_colon(m)) return process_assignment(m);
  if (auto call = parse_function_call(m)) return std::move(*call);
  if (auto call = parse_method_call(m)) return std::move(*call);
  size_t operators = 0;
  for (const Mixed& e : m)
    if (kind_is(e, "operator")) ++operators;
  if (top_level_positions(m, "?", "operator").size() == 1) return parse_inline_if(m);
  if (auto call = parse_new_keyword(m)) return std::move(*call);
  if (operators > 1) return process_multiple_operators(m);
  if (m.size() == 1 && element_is(first, "[]", "operator")) {
    Mixed node = node_of_type("array");
    node.set("body", Mixed());
    return node;
  }
  if (operators == 1 && !kind_is(first, "keyword")) check_single_operator(m);
  return expr_node(m);
}

}  // namespace

Mixed parse_expression(const TokenList& input) {
  NestingGuard guard("Expression nested too deeply", input.empty() ? nullptr : &input.front());
  TokenList folded = fold_brackets(drop_spaces(input));
  Mixed node = dispatch(folded);
  stamp_position(node, input);
  return node;
}

TokenList fold_brackets(const TokenList& list, bool stamp_arrays) {
  TokenList out;
  out.reserve(list.size());
  size_t i = 0;
  while (i < list.size()) {
    const Mixed& e = list[i];
    if (element_is(e, "(", "operator")) {
      TokenList group = bracket_group("(", list, i);
      out.push_back(parse_expression(group));
      i += group.size() + 2;
    } else if (element_is(e, "[", "operator")) {
      TokenList group = bracket_group("[", list, i);
      if (starts_array_literal(list, i)) {
        out.push_back(array_literal(group, stamp_arrays));
      } else {
        out.push_back(make_token("[]", "operator"));
        out.push_back(parse_expression(group));
      }
      i += group.size() + 2;
    } else if (element_is(e, ")", "operator")) {
      syntax_error_at("Invalid ')'", e);
    } else if (element_is(e, "]", "operator")) {
      syntax_error_at("Invalid ']'", e);
    } else {
      out.push_back(e);
      ++i;
    }
  }
  return out;
}

bool starts_array_literal(const TokenList& list, size_t p) {
  if (p == 0 || p > list.size()) return true;
  const Mixed& before = list[p - 1];
  if (kind_is(before, "var") || kind_is(before, "number") || kind_is(before, "string"))
    return false;
  return !element_is(before, "]", "operator") && !element_is(before, ")", "operator");
}

Mixed parse_inline_if(const TokenList& m) {
  Mixed parts[3];
  int part = 0;
  for (const Mixed& e : m) {
    if (part == 0 && element_is(e, "?", "operator")) {
      part = 1;
    } else if (part == 1 && element_is(e, "::", "operator")) {
      part = 2;
    } else if (part == 2 && element_is(e, "::", "operator")) {
      syntax_error_at("invalid operator :: ", e);
    } else {
      parts[part].push(e);
    }
  }
  Mixed node = node_of_type("inline_if");
  const char* keys[3] = {"condition", "value_if_true", "value_if_false"};
  for (int k = 0; k < 3; ++k) {
    Mixed expr = node_of_type("expr");
    expr.set("body", std::move(parts[k]));
    node.set(keys[k], std::move(expr));
  }
  stamp_position(node, m);
  return node;
}

void check_single_operator(const TokenList& m) {
  size_t at = 0;
  while (at < m.size() && !kind_is(m[at], "operator")) ++at;
  if (at == m.size()) return;
  const Mixed& op = m[at];
  std::string text = op.node_name();
  const OperatorRule* rule = find_operator_rule(text);
  if (!rule) syntax_error_at("Invalid operator", op);
  auto operand = [&](size_t i) { return is_operand(m[i]); };
  switch (rule->type) {
    case kPostfix:
      if (m.size() < 2) syntax_error_at("Insufficient arguments type 0 (b)", op);
      if (!operand(0)) syntax_error_at("Incorrect arguments 0 type 0 (b)", op);
      return;
    case kPrefix:
      if (m.size() < 2) syntax_error("Insufficient arguments type 1 (b)");
      if (!operand(1)) syntax_error_at("Incorrect arguments 1 type 1 (b)", op);
      return;
    default:
      // A lone "-" or "+" before its operand is the unary form.
      if ((text == "-" || text == "+") && m.size() == 2) {
        if (!operand(1)) syntax_error_at("Insufficient arguments type 2 (b)", op);
        return;
      }
      if (m.size() < 3) syntax_error_at("Insufficient arguments type 2 (b)", op);
      if (!operand(0)) syntax_error_at("Incorrect arguments 0 type 2 (b)", op);
      if (!operand(2)) syntax_error_at("Incorrect arguments 2 type 2 (b)", op);
      return;
  }
}

}  // namespace qv
