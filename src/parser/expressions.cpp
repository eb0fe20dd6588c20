// parse_expression and the expression forms that belong to it directly: the
// dispatch over the forms, bracket folding, array literals, the inline
// condition `cond ? a :: b`, `throw`, and the single-operator check.
#include <string>

#include "parser/assignments.h"
#include "parser/calls.h"
#include "parser/expressions.h"
#include "parser/grouping.h"
#include "parser/nesting.h"
#include "parser/operators.h"
#include "parser/parser.h"
#include "value/node_names.h"

namespace qv {

namespace {
Mixed expr_node(const TokenList& body) {
  Mixed node = make_node(kind::kExpr);
  Mixed list;
  for (const Mixed& e : body) list.push(e);
  node.set(key::kBody, std::move(list));
  return node;
}

Mixed dispatch(const TokenList& m, bool check_single = true);
TokenList fold_with(TokenSpan list, const BracketView& brackets, bool stamp_arrays);

// parse_expression of a list without whitespace tokens whose brackets are
// mapped. Nested groups are views of the same list with views of the same
// map, so each level of nesting costs O(1) on top of its own elements.
Mixed parse_mapped_list(TokenSpan input, TokenSpan list, const BracketView& brackets) {
  NestingGuard guard("Expression nested too deeply", input.empty() ? nullptr : &input.front());
  TokenList folded = fold_with(list, brackets, true);
  Mixed node = dispatch(folded);
  stamp_position(node, input);
  return node;
}

// Array literal of the elements between "[" and "]": one node per
// comma-separated element. The pieces are views of the group.
Mixed array_literal(TokenSpan group, const BracketView& brackets, bool stamp) {
  Mixed body;
  TokenSpan first;
  size_t start = 0;
  std::vector<size_t> commas = top_level_positions(group, ",", "operator", brackets);
  commas.push_back(group.size());
  for (size_t end : commas) {
    TokenSpan piece = group.subspan(start, end - start);
    if (start == 0) first = piece;
    body.push(parse_mapped_list(piece, piece, brackets.sub(start, piece.size())));
    start = end + 1;
  }
  Mixed node = make_node(kind::kArray);
  node.set(key::kBody, std::move(body));
  if (stamp) stamp_position(node, first);
  return node;
}

TokenList fold_with(TokenSpan list, const BracketView& brackets, bool stamp_arrays) {
  TokenList out;
  size_t i = 0;
  while (i < list.size()) {
    const Mixed& e = list[i];
    Bracket bracket = bracket_of(e);
    bool paren = bracket == Bracket::kOpenParen;
    if (paren || bracket == Bracket::kOpenSquare) {
      TokenSpan group = bracket_group(paren ? "(" : "[", list, i, brackets.close);
      BracketView inner = brackets.sub(i + 1, group.size());
      if (paren) {
        out.push_back(parse_mapped_list(group, group, inner));
      } else if (starts_array_literal(list, i)) {
        out.push_back(array_literal(group, inner, stamp_arrays));
      } else {
        out.push_back(make_token("[]", "operator"));
        out.push_back(parse_mapped_list(group, group, inner));
      }
      i += group.size() + 2;
    } else if (bracket == Bracket::kCloseParen) {
      syntax_error_at("Invalid ')'", e);
    } else if (bracket == Bracket::kCloseSquare) {
      syntax_error_at("Invalid ']'", e);
    } else {
      out.push_back(e);
      ++i;
    }
  }
  return out;
}

// `throw value`; `throw throw value` throws the node of `throw value`. A run
// of throw keywords is built from the inside out instead of by recursion.
Mixed throw_chain(const TokenList& m) {
  size_t t = 0;
  while (t < m.size() && element_is(m[t], "throw", "keyword")) ++t;
  if (t == m.size()) syntax_error("Throw must be followed by value");
  size_t room = static_cast<size_t>(kMaxParseNesting - parse_nesting_depth());
  if (t > room) syntax_error_at("Expression nested too deeply", m[room]);
  Mixed object = parse_expression(TokenSpan(m).subspan(t));
  for (size_t k = t; k-- > 0;) {
    Mixed node = make_node(kind::kThrow);
    node.set(key::kObject, std::move(object));
    if (k > 0) stamp_from(node, m[k]);  // the outermost is stamped by its caller
    object = std::move(node);
  }
  return object;
}

bool has_assignment_colon(const TokenList& m) {
  for (const Mixed& e : m)
    if (element_is(e, ":", "assignment")) return true;
  return false;
}

// `check_single`: a list with one operator is checked for its operands (the
// parts of an inline condition are not: `++$i` is taken there as written).
Mixed dispatch(const TokenList& m, bool check_single) {
  const Mixed& first = first_element(m);
  if (element_is(first, "throw", "keyword")) return throw_chain(m);
  if (has_assignment_colon(m)) return process_assignment(m);
  if (auto call = parse_function_call(m)) return std::move(*call);
  if (auto call = parse_method_call(m)) return std::move(*call);
  size_t operators = 0;
  for (const Mixed& e : m)
    if (kind_is(e, "operator")) ++operators;
  if (top_level_positions(m, "?", "operator").size() == 1) {
    // `return cond ? a :: b` returns the chosen value: the keyword stays
    // outside the condition.
    if (element_is(first, "return", "keyword")) {
      TokenList body{first, parse_inline_if(TokenList(m.begin() + 1, m.end()))};
      return expr_node(body);
    }
    return parse_inline_if(m);
  }
  if (auto call = parse_new_keyword(m)) return std::move(*call);
  if (operators > 1) return process_multiple_operators(m);
  if (m.size() == 1 && element_is(first, "[]", "operator")) {
    Mixed node = make_node(kind::kArray);
    node.set(key::kBody, Mixed());
    return node;
  }
  if (check_single && operators == 1 && !kind_is(first, "keyword")) check_single_operator(m);
  return expr_node(m);
}

}  // namespace

Mixed parse_expression(TokenSpan input) {
  TokenList without_spaces;
  TokenSpan list = input;
  if (has_spaces(input)) {
    without_spaces = drop_spaces(input);
    list = without_spaces;
  }
  BracketMap map = map_brackets(list);
  return parse_mapped_list(input, list, map);
}

TokenList fold_brackets(TokenSpan list, bool stamp_arrays) {
  BracketMap map = map_brackets(list);
  return fold_with(list, map, stamp_arrays);
}

bool starts_array_literal(TokenSpan list, size_t p) {
  if (p == 0 || p > list.size()) return true;
  const Mixed& before = list[p - 1];
  if (kind_is(before, "var") || kind_is(before, "var_global") || kind_is(before, "number") ||
      kind_is(before, "string"))
    return false;
  return !element_is(before, "]", "operator") && !element_is(before, ")", "operator");
}

Mixed parse_inline_if(const TokenList& m) {
  TokenList parts[3];
  int part = 0;
  for (const Mixed& e : m) {
    if (part == 0 && element_is(e, "?", "operator")) {
      part = 1;
    } else if (part == 1 && element_is(e, "::", "operator")) {
      part = 2;
    } else if (part == 2 && element_is(e, "::", "operator")) {
      syntax_error_at("invalid operator :: ", e);
    } else {
      parts[part].push_back(e);
    }
  }
  // Each part is a whole expression of its own; a missing part (no `::`)
  // stays an empty expression.
  Mixed node = make_node(kind::kInlineIf);
  const char* keys[3] = {"condition", "value_if_true", "value_if_false"};
  for (int k = 0; k < 3; ++k) {
    if (parts[k].empty()) {
      Mixed expr = make_node(kind::kExpr);
      expr.set(key::kBody, Mixed());
      node.set(keys[k], std::move(expr));
      continue;
    }
    Mixed part = dispatch(parts[k], false);
    stamp_position(part, parts[k]);
    node.set(keys[k], std::move(part));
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
