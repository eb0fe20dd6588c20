// The conditional and the loops: if/elif/else, while, for (counter, times and
// general forms) and foreach. break, continue and return are plain statements
// and need no parser of their own.
#include "parser/control_flow.h"

#include <array>
#include <string>

#include "front/tokenizer.h"
#include "parser/expressions.h"
#include "parser/lines.h"
#include "parser/parser.h"
#include "value/language.h"
#include "value/node_names.h"

namespace qv {

namespace {
// The expression after a statement's keyword.
Mixed header_expression(const ParsedLine& line) {
  return parse_expression(slice(line.tokens, 1, line.tokens.size()));
}

// The tokens of the first logical line of a generated text.
TokenList generated_tokens(const std::string& text) {
  TokenLines lines = tokenize(text);
  TokenList out;
  if (lines.empty()) return out;
  for (const Token& t : lines.begin()->second.tokens) out.push_back(from_token(t));
  return out;
}

const Mixed* at(const TokenList& list, size_t p) { return p < list.size() ? &list[p] : nullptr; }
}  // namespace

Mixed parse_if(const LineRange& lines, size_t& i) {
  Mixed branches;
  std::vector<LineRange> bodies;
  auto take_branch = [&] {
    Mixed branch;
    branch.set(key::kCondition, header_expression(lines[i]));
    branches.push(std::move(branch));
    bodies.push_back(collect_block(lines, i));
    i += bodies.back().count();
  };
  take_branch();
  while (lines.has(i + 1) && is_keyword_line(lines[i + 1].tokens, "elif")) {
    ++i;
    take_branch();
  }
  LineRange else_lines{lines.set, 0, 0};
  if (lines.has(i + 1) && is_keyword_line(lines[i + 1].tokens, "else") &&
      lines[i + 1].tokens.size() == 1) {
    ++i;
    else_lines = collect_block(lines, i);
    i += else_lines.count();
  }
  // Conditions first, in source order, then the bodies.
  size_t b = 0;
  for (MutEntry& e : branches.items_mut()) e.value.set(key::kBody, parse_block(bodies[b++]));
  Mixed node = make_node(kind::kIfs);
  node.set(key::kIfs, std::move(branches));
  node.set(key::kElse, parse_block(else_lines));
  return node;
}

Mixed parse_while(const LineRange& lines, size_t& i) {
  Mixed node = make_node(kind::kWhile);
  node.set(key::kCondition, header_expression(lines[i]));
  LineRange body = collect_block(lines, i);
  i += body.count();
  node.set(key::kBody, parse_block(body));
  return node;
}

namespace {
// The init, terminate and increment token lists of a for header (which keeps
// its whitespace tokens, so the positions below count them).
std::array<TokenList, 3> split_for_header(const TokenList& header) {
  bool has_comma = false;
  for (const Mixed& e : header)
    if (element_is(e, ",", "operator")) has_comma = true;
  const Mixed* count = at(header, 2);
  const Mixed* fourth = at(header, 4);
  if (count && fourth && kind_is(*count, "number")) {
    std::string n = count->node_name();
    // for 10 $i: $i counts from 0 while below 10.
    if (kind_is(*fourth, "var") && !has_comma) {
      std::string v = fourth->node_name();
      return {generated_tokens(v + ":0"), generated_tokens(v + "<" + n),
              generated_tokens(v + "++")};
    }
    // for 10 times: the body runs 10 times, counted by $_time.
    if (element_is(*fourth, translate_word("times"), "keyword"))
      return {generated_tokens("$_time:0"), generated_tokens("$_time<" + n),
              generated_tokens("$_time++")};
  }
  // for init, condition, step: split at every comma, even inside brackets.
  std::vector<TokenList> pieces;
  pieces.emplace_back();
  for (size_t p = 1; p < header.size(); ++p) {
    if (element_is(header[p], ",", "operator"))
      pieces.emplace_back();
    else
      pieces.back().push_back(header[p]);
  }
  if (pieces.back().empty()) pieces.pop_back();
  if (pieces.size() != 3) syntax_error_at("invalid for line", header.size() > 1 ? header[1] : header[0]);
  return {pieces[0], pieces[1], pieces[2]};
}
}  // namespace

Mixed parse_for(const LineRange& lines, size_t& i) {
  std::array<TokenList, 3> parts = split_for_header(lines[i].tokens);
  Mixed node = make_node(kind::kFor);
  node.set(key::kInit, parse_expression(parts[0]));
  node.set(key::kIncrement, parse_expression(parts[2]));
  node.set(key::kTerminate, parse_expression(parts[1]));
  LineRange body = collect_block(lines, i);
  i += body.count();
  node.set(key::kBody, parse_block(body));
  return node;
}

Mixed parse_foreach(const LineRange& lines, size_t& i) {
  TokenList tokens = lines[i].tokens;
  if (!tokens.empty() && kind_is(tokens.front(), "spaces")) tokens.erase(tokens.begin());
  if (!tokens.empty() && kind_is(tokens.back(), "spaces")) tokens.pop_back();
  TokenList h = slice(tokens, 1, tokens.size());
  std::vector<size_t> as = top_level_positions(h, "as", "keyword");
  if (as.size() > 1) syntax_error("Invalid foreach 1st line");
  Mixed key = make_token("$_key", "var");
  Mixed value = make_token("$_value", "var");
  Mixed arr;
  if (as.empty()) {
    arr = parse_expression(h);
  } else {
    arr = parse_expression(slice(h, 0, as.front()));
    // After "as": one variable (the value) or two (key, value), each after
    // whitespace.
    TokenList vars = slice(h, as.front() + 1, h.size());
    for (size_t p = 0; p < vars.size(); p += 2)
      if (!kind_is(vars[p], "spaces")) syntax_error_at("Invalid foreach 1st line", vars[p]);
    if (vars.size() == 2) {
      value = vars[1];
    } else if (vars.size() == 4) {
      key = vars[1];
      value = vars[3];
    } else {
      syntax_error_at("Invalid foreach 1st line", first_element(h));
    }
    for (const Mixed* v : {&key, &value})
      if (!kind_is(*v, "var") && !kind_is(*v, "var_global")) syntax_error_at("Not a var", *v);
  }
  LineRange body = collect_block(lines, i);
  i += body.count();
  Mixed node = make_node(kind::kForeach);
  node.set(key::kArr, std::move(arr));
  node.set(key::kKeyVar, std::move(key));
  node.set(key::kValueVar, std::move(value));
  node.set(key::kBody, parse_block(body));
  return node;
}

}  // namespace qv
