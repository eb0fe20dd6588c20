// Function definitions: a header `@name $a, $b: default:` (the last colon ends
// the header) over an indented body.
#include "parser/functions.h"

#include "parser/assignments.h"
#include "parser/expressions.h"
#include "parser/lines.h"
#include "parser/parser.h"
#include "value/node_names.h"

namespace qv {

Mixed parse_function_header(const TokenList& tokens) {
  if (tokens.empty() || !kind_is(tokens.front(), "function") ||
      !element_is(tokens.back(), ":", "assignment"))
    return Mixed(false);
  // Function tokens outside brackets; a default value may hold a call only
  // inside parentheses.
  size_t functions = 0;
  int parens = 0;
  int squares = 0;
  for (const Mixed& t : tokens) {
    switch (bracket_of(t)) {
      case Bracket::kOpenParen: ++parens; break;
      case Bracket::kOpenSquare: ++squares; break;
      case Bracket::kCloseParen: --parens; break;
      case Bracket::kCloseSquare: --squares; break;
      case Bracket::kNone:
        if (parens == 0 && squares == 0 && kind_is(t, "function")) ++functions;
    }
  }
  if (functions != 1) syntax_error_at("Invalid function token count.", tokens.front());
  // The function token is the first one, as tested above.
  TokenList rest = slice(tokens, 1, tokens.size() - 1);
  Mixed params;
  for (const TokenList& piece :
       split_at_positions(rest, top_level_positions(rest, ",", "operator"))) {
    if (piece.empty()) continue;
    params.push(piece.size() == 1 ? piece.front() : process_assignment(piece));
  }
  Mixed header;
  header.set(key::kName, Mixed(tokens.front().node_name()));
  header.set(key::kParams, std::move(params));
  header.set_truth(true);
  return header;
}

Mixed parse_function_definition(const Mixed& header, const LineRange& lines, size_t& i) {
  LineRange body = collect_block(lines, i);
  i += body.count();
  Mixed node = make_node(kind::kFuncDef);
  node.set(key::kName, header.get(key::kName));
  node.set(key::kParams, header.get(key::kParams));
  node.set(key::kBody, parse_block(body));
  return node;
}

}  // namespace qv
