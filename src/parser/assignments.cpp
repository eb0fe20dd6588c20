// Assignments: `$a: 1`, indexed and property targets (`$m[1][]: x`,
// `$o >> $size: 3`) and chained assignments (`$a: $b: 0`).
#include "parser/assignments.h"

#include "parser/expressions.h"
#include "parser/parser.h"
#include "value/node_names.h"

namespace qv {

Mixed process_assignment(const TokenList& input) {
  TokenList list = drop_spaces(input);
  std::vector<size_t> colons = top_level_positions(list, ":", "assignment");
  if (colons.empty())
    syntax_error_at("process_assignment(): Invalid assignment: no colon", first_element(list));
  if (colons.size() == 1) {
    size_t n = colons.front();
    Mixed node = make_node(kind::kAssignment);
    node.set(key::kLeft, parse_assignment_target(slice(list, 0, n)));
    Mixed value = parse_expression(slice(list, n + 1, list.size()));
    node.set(key::kRight, value);
    node.set(key::kReturn, std::move(value));
    return node;
  }
  // Several targets: one assignment per target, each with its own parse of
  // the value, run in source order.
  std::vector<TokenList> pieces = split_at_positions(list, colons);
  const TokenList& value = pieces.back();
  Mixed body;
  for (size_t t = 0; t + 1 < pieces.size(); ++t) {
    TokenList single = pieces[t];
    single.push_back(make_token(":", "assignment"));
    single.insert(single.end(), value.begin(), value.end());
    body.push(process_assignment(single));
  }
  Mixed node = make_node(kind::kInlineBlock);
  node.set(key::kBody, std::move(body));
  return node;
}

Mixed parse_assignment_target(const TokenList& target) {
  if (target.size() < 2) return first_element(target);
  TokenList a = fold_brackets(target, false);
  const Mixed& base = first_element(a);
  // A global's element is named through the global ($$t[k]: v).
  if (!kind_is(base, "var") && !kind_is(base, "var_global"))
    syntax_error_at("Cannot get element of a non var.", base);
  for (size_t p = 1; p < a.size(); ++p) {
    if (p % 2 == 1) {
      if (!element_is(a[p], "[]", "operator") && !element_is(a[p], ">>", "operator"))
        syntax_error_at("Invalid array substitution operator.", a[p]);
    } else if (!is_operand(a[p])) {
      syntax_error_at("Invalid array substitution index.", a[p]);
    }
  }
  Mixed indexes;
  bool property = false;
  for (size_t p = 1; p < a.size(); ++p) {
    const Mixed& e = a[p];
    if (p % 2 == 1) {
      if (element_is(e, ">>", "operator")) {
        property = true;
        continue;
      }
      // A final "[]" appends: the placeholder "null" keeps its position.
      if (p == a.size() - 1 && a.size() % 2 == 0)
        indexes.push(make_token("null", "null", e.get(key::kLine).to_int(), e.get(key::kColumn).to_int()));
      property = false;
    } else if (property) {
      // Properties are named like variables: the name's text is the key.
      indexes.push(make_token("properties", "string"));
      Mixed name = e;
      name.erase(key::kType);
      name.set(key::kType, Mixed(kind::kString));
      indexes.push(std::move(name));
    } else {
      indexes.push(e);
    }
  }
  Mixed node;
  node.set(key::kName, Mixed(base.node_name()));
  node.set(key::kType, Mixed(kind::kComplexValue));
  node.set(key::kIndexes, std::move(indexes));
  return node;
}

}  // namespace qv
