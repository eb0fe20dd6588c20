// Calls written without parentheses: `@echo "a", $b` (the comma-separated
// pieces around the function token are its arguments), method calls
// `$obj >> @show 1, 2`, the object of a method call written as an expression,
// and the keyword `new` as a synonym of `@new`.
#include "parser/calls.h"

#include <algorithm>

#include "parser/expressions.h"
#include "parser/parser.h"
#include "value/language.h"
#include "value/node_names.h"

namespace qv {

std::vector<size_t> function_positions(const TokenList& m) {
  std::vector<size_t> out;
  for (size_t i = 0; i < m.size(); ++i)
    if (kind_is(m[i], "function")) out.push_back(i);
  return out;
}

Mixed call_arguments(const TokenList& before, const TokenList& after) {
  std::vector<TokenList> pieces =
      split_at_positions(before, top_level_positions(before, ",", "operator"));
  for (TokenList& piece : split_at_positions(after, top_level_positions(after, ",", "operator")))
    pieces.push_back(std::move(piece));
  Mixed args;
  for (TokenList& piece : pieces) {
    if (!piece.empty() && kind_is(piece.front(), "spaces")) piece.erase(piece.begin());
    if (!piece.empty() && kind_is(piece.back(), "spaces")) piece.pop_back();
    if (!piece.empty()) args.push(parse_expression(piece));
  }
  return args;
}

std::optional<Mixed> parse_function_call(const TokenList& m) {
  std::vector<size_t> at = function_positions(m);
  if (at.size() != 1) return std::nullopt;
  size_t v = at.front();
  // A function token after ">>" names a method, not a call.
  if (previous_token(m, v).node_name() == ">>") return std::nullopt;
  Mixed node = make_node(kind::kFunctionCall);
  node.set(key::kName, Mixed(m[v].node_name()));
  node.set(key::kArgs, call_arguments(slice(m, 0, v), slice(m, v + 1, m.size())));
  return node;
}

std::vector<size_t> member_operator_positions(const TokenList& m) {
  std::vector<size_t> out;
  for (size_t p = 0; p < m.size(); ++p) {
    if (!element_is(m[p], ">>", "operator")) continue;
    Mixed before = previous_token(m, p);
    if ((kind_is(before, "var") || kind_is(before, "expr")) && kind_is(next_token(m, p), "function"))
      out.push_back(p);
  }
  return out;
}

std::optional<Mixed> parse_method_call(const TokenList& m) {
  std::vector<size_t> at = member_operator_positions(m);
  if (at.size() != 1) return std::nullopt;
  size_t u = at.front();
  Mixed node = make_node(kind::kMethodCall);
  node.set(key::kName, Mixed(m[u + 1].node_name()));
  const Mixed& object = m[u - 1];
  node.set(key::kObject, kind_is(object, "expr") ? to_complex_value(object) : object);
  node.set(key::kArgs, call_arguments(slice(m, 0, u - 1), slice(m, u + 2, m.size())));
  return node;
}

namespace {
// One index step of a complex value. A token stays a token (its text and
// kind, without a position); a computed index (a node) is kept as it is, so
// that it is evaluated when the element is reached.
Mixed index_entry(const Mixed& index) {
  if (!is_token_value(index)) return index;
  return make_token(index.get(key::kName).to_string(), index.get(key::kType).to_string());
}
}  // namespace

Mixed to_complex_value(const Mixed& node) {
  std::vector<Mixed> steps;  // outermost first
  Mixed cur = node;
  while (cur.has(key::kBody)) {
    Mixed body = cur.get(key::kBody);
    if (body.get("1").node_name() == ">>") {
      steps.push_back(make_token(body.get("2").node_name(), "string"));
      steps.push_back(make_token("properties", "string"));
    } else {
      steps.push_back(index_entry(body.get("2")));
    }
    cur = body.get("0");
  }
  Mixed indexes;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) indexes.push(*it);
  Mixed out;
  out.set(key::kName, Mixed(cur.node_name()));
  out.set(key::kType, Mixed(kind::kComplexValue));
  out.set(key::kIndexes, std::move(indexes));
  return out;
}

std::optional<Mixed> parse_new_keyword(const TokenList& m) {
  std::string word = translate_word("new");
  auto is_new = [&](const Mixed& e) { return element_is(e, word, "keyword"); };
  if (std::none_of(m.begin(), m.end(), is_new)) return std::nullopt;
  TokenList replaced = m;
  for (Mixed& e : replaced)
    if (is_new(e)) e = make_token("@new", "function");
  std::optional<Mixed> call = parse_function_call(replaced);
  if (!call) syntax_error("new but no/multi class");
  // The class must be the first argument, written as a lone class token.
  auto is_class = [](const Mixed& arg) {
    const Mixed* body = arg.find(key::kBody);
    return body && body->size() == 1 && kind_is(body->first_entry()->value, "class");
  };
  const Mixed& args = call->get(key::kArgs);
  size_t classes = 0;
  for (const Entry& e : args.items())
    if (is_class(e.value)) ++classes;
  const Mixed* first = args.find("0");
  if (classes != 1 || !first || !is_class(*first)) syntax_error("new but no/multi class");
  return call;
}

}  // namespace qv
