// Token-list helpers shared by the parser files: matching, cutting, bracket
// groups, neighbours and position stamps.
#include "parser/token_list.h"

#include "value/exceptions.h"

namespace qv {

Mixed make_token(std::string text, std::string kind, int32_t line, int32_t column) {
  return from_token(Token{std::move(text), std::move(kind), line, column});
}

bool element_is(const Mixed& e, std::string_view text, std::string_view kind) {
  if (!e.is_array()) return false;
  const Mixed* a = e.find("0");
  const Mixed* b = nullptr;
  if (a) {
    b = e.find("1");
  } else {
    a = e.find("name");
    if (!a) return false;
    b = e.find("type");
  }
  return b && a->text_equals(text) && b->text_equals(kind);
}

bool kind_is(const Mixed& e, std::string_view kind) {
  const Mixed* t = e.find("type");
  if (!t) t = e.find("1");
  if (!t) return kind.empty();
  return t->is_string() ? t->stored_text() == kind : t->to_string() == kind;
}

bool is_operand(const Mixed& e) {
  static constexpr std::string_view kinds[] = {
      "string", "var", "var_global", "number", "bool",
      "array",  "object", "expr", "function_call", "method_call"};
  const Mixed* t = e.find("type");
  if (!t) t = e.find("1");
  if (!t) return false;
  std::string kind = t->to_string();
  for (std::string_view k : kinds)
    if (kind == k) return true;
  return false;
}

std::vector<size_t> top_level_positions(const TokenList& list, std::string_view text,
                                        std::string_view kind) {
  std::vector<size_t> out;
  int parens = 0;
  int squares = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const Mixed& e = list[i];
    if (element_is(e, "(", "operator")) {
      ++parens;
    } else if (element_is(e, "[", "operator")) {
      ++squares;
    } else if (element_is(e, ")", "operator")) {
      --parens;
    } else if (element_is(e, "]", "operator")) {
      --squares;
    } else if (parens == 0 && squares == 0 && element_is(e, text, kind)) {
      out.push_back(i);
    }
  }
  return out;
}

std::vector<TokenList> split_at_positions(const TokenList& list,
                                          const std::vector<size_t>& positions) {
  std::vector<TokenList> pieces;
  pieces.reserve(positions.size() + 1);
  size_t start = 0;
  for (size_t p : positions) {
    pieces.push_back(slice(list, start, p));
    start = p + 1;
  }
  pieces.push_back(slice(list, start, list.size()));
  return pieces;
}

TokenList bracket_group(std::string_view open, const TokenList& list, size_t p) {
  std::string_view close = open == "[" ? "]" : ")";
  int depth = 1;
  for (size_t i = p + 1; i < list.size(); ++i) {
    if (element_is(list[i], open, "operator")) {
      ++depth;
    } else if (element_is(list[i], close, "operator")) {
      if (depth == 1) return slice(list, p + 1, i);
      --depth;
    }
  }
  return slice(list, p + 1, list.size());
}

namespace {
// The element at i when it exists and is not whitespace.
const Mixed* usable_at(const TokenList& list, long long i) {
  if (i < 0 || i >= static_cast<long long>(list.size())) return nullptr;
  if (kind_is(list[i], "spaces")) return nullptr;
  return &list[i];
}

Mixed neighbour(const TokenList& list, size_t p, int step) {
  long long at = static_cast<long long>(p);
  if (const Mixed* e = usable_at(list, at + step)) return *e;
  if (const Mixed* e = usable_at(list, at + 2 * step)) return *e;
  return make_token("", "");
}
}  // namespace

Mixed previous_token(const TokenList& list, size_t p) { return neighbour(list, p, -1); }
Mixed next_token(const TokenList& list, size_t p) { return neighbour(list, p, 1); }

TokenList slice(const TokenList& list, size_t from, size_t to) {
  if (to > list.size()) to = list.size();
  if (from >= to) return {};
  return TokenList(list.begin() + static_cast<std::ptrdiff_t>(from),
                   list.begin() + static_cast<std::ptrdiff_t>(to));
}

TokenList drop_spaces(const TokenList& list) {
  TokenList out;
  out.reserve(list.size());
  for (const Mixed& e : list)
    if (!kind_is(e, "spaces")) out.push_back(e);
  return out;
}

const Mixed& first_element(const TokenList& list) {
  if (list.empty()) throw InternalException{"Element not exist s: 0"};
  return list.front();
}

void stamp_from(Mixed& node, const Mixed& element) {
  // Read before writing: the element may be the node itself.
  Mixed token = element.get("token");
  Mixed line = element.get("l");
  Mixed column = element.get("c");
  node.set_keyed("token", std::move(token));
  node.set_keyed("l", std::move(line));
  node.set_keyed("c", std::move(column));
}

void stamp_position(Mixed& node, const TokenList& list) { stamp_from(node, first_element(list)); }

void syntax_error(const std::string& message) {
  throw_script_error("SyntaxErrorException", message);
}

void syntax_error_at(const std::string& message, const Mixed& element) {
  throw_script_error_at("SyntaxErrorException", message, element);
}

}  // namespace qv
