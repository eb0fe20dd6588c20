// Token-list helpers shared by the parser files: matching, cutting, bracket
// groups, neighbours and position stamps.
#include "parser/token_list.h"

#include "value/exception_classes.h"
#include "value/exceptions.h"
#include "value/node_names.h"

namespace qv {

Mixed make_token(std::string text, std::string kind, int32_t line, int32_t column) {
  return from_token(Token{std::move(text), std::move(kind), line, column});
}

namespace {
// Token values made by from_token start with "name" then "type"; reading the
// first two slots spares the key searches on the parser's hottest path.
bool token_fields(const Mixed& e, const Mixed*& name, const Mixed*& type) {
  Mixed::const_iterator at = e.first_entry();
  if (!at || at->key != "name") return false;
  name = &at->value;
  ++at;
  if (!at || at->key != "type") return false;
  type = &at->value;
  return true;
}

bool text_is(const Mixed& v, std::string_view text) {
  return v.is_string() ? v.stored_text() == text : v.text_equals(text);
}
}  // namespace

Mixed make_node(const char* type) {
  Mixed node;
  node.set(key::kType, Mixed(type));
  return node;
}

bool element_is(const Mixed& e, std::string_view text, std::string_view kind) {
  if (!e.is_array()) return false;
  const Mixed* a = nullptr;
  const Mixed* b = nullptr;
  // (The parser never builds an array with both "name" and "0".)
  if (token_fields(e, a, b)) return text_is(*b, kind) && text_is(*a, text);
  a = e.find("0");
  if (a) {
    b = e.find("1");
  } else {
    a = e.find(key::kName);
    if (!a) return false;
    b = e.find(key::kType);
  }
  return b && text_is(*a, text) && text_is(*b, kind);
}

namespace {
// The element's kind field, as node_type reads it ("type", else "1").
const Mixed* kind_field(const Mixed& e) {
  const Mixed* name = nullptr;
  const Mixed* type = nullptr;
  if (token_fields(e, name, type)) return type;
  type = e.find(key::kType);
  return type ? type : e.find("1");
}
}  // namespace

bool is_token_value(const Mixed& e) {
  const Mixed* name = nullptr;
  const Mixed* type = nullptr;
  return token_fields(e, name, type) && e.find(key::kToken);
}

Bracket bracket_of(const Mixed& e) {
  if (!kind_is(e, "operator")) return Bracket::kNone;
  std::string text = e.node_name();
  if (text == "(") return Bracket::kOpenParen;
  if (text == "[") return Bracket::kOpenSquare;
  if (text == ")") return Bracket::kCloseParen;
  if (text == "]") return Bracket::kCloseSquare;
  return Bracket::kNone;
}

bool kind_is(const Mixed& e, std::string_view kind) {
  const Mixed* t = kind_field(e);
  if (!t) return kind.empty();
  return t->is_string() ? t->stored_text() == kind : t->to_string() == kind;
}

bool is_operand(const Mixed& e) {
  static constexpr std::string_view kinds[] = {
      "string", "var", "var_global", "number", "bool",
      "array",  "object", "expr", "function_call", "method_call"};
  const Mixed* t = kind_field(e);
  if (!t) return false;
  std::string kind = t->to_string();
  for (std::string_view k : kinds)
    if (kind == k) return true;
  return false;
}

std::vector<size_t> top_level_positions(TokenSpan list, std::string_view text,
                                        std::string_view kind) {
  std::vector<size_t> out;
  int parens = 0;
  int squares = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    switch (bracket_of(list[i])) {
      case Bracket::kOpenParen: ++parens; break;
      case Bracket::kOpenSquare: ++squares; break;
      case Bracket::kCloseParen: --parens; break;
      case Bracket::kCloseSquare: --squares; break;
      case Bracket::kNone:
        if (parens == 0 && squares == 0 && element_is(list[i], text, kind)) out.push_back(i);
    }
  }
  return out;
}

std::vector<TokenList> split_at_positions(TokenSpan list,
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

BracketMap map_brackets(TokenSpan list) {
  BracketMap map;
  map.close.assign(list.size(), -1);
  map.parens.assign(list.size() + 1, 0);
  map.squares.assign(list.size() + 1, 0);
  std::vector<size_t> open_parens;
  std::vector<size_t> open_squares;
  auto close = [&](std::vector<size_t>& open, size_t i) {
    if (open.empty()) return;  // a stray closing bracket
    map.close[open.back()] = static_cast<int32_t>(i - open.back());
    open.pop_back();
  };
  int32_t parens = 0;
  int32_t squares = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    switch (bracket_of(list[i])) {
      case Bracket::kOpenParen: open_parens.push_back(i); ++parens; break;
      case Bracket::kOpenSquare: open_squares.push_back(i); ++squares; break;
      case Bracket::kCloseParen: close(open_parens, i); --parens; break;
      case Bracket::kCloseSquare: close(open_squares, i); --squares; break;
      case Bracket::kNone: break;
    }
    map.parens[i + 1] = parens;
    map.squares[i + 1] = squares;
  }
  return map;
}

std::vector<size_t> top_level_positions(TokenSpan list, std::string_view text,
                                        std::string_view kind, const BracketView& b) {
  std::vector<size_t> out;
  int32_t parens = 0;
  int32_t squares = 0;
  for (size_t i = 0; i < list.size();) {
    Bracket bracket = bracket_of(list[i]);
    if (bracket == Bracket::kOpenParen || bracket == Bracket::kOpenSquare) {
      // After a stray closing bracket a group may open back at depth 0 and
      // hold matches itself; that rare case takes the plain walk.
      if (parens < 0 || squares < 0) return top_level_positions(list, text, kind);
      int32_t d = b.close[i];
      // Unclosed within the list: everything after it is inside it.
      if (d <= 0 || i + d >= list.size()) return out;
      // Inside the group its own counter is above 0, so nothing there is at
      // top level; past it, only the other shape's count has changed.
      if (bracket == Bracket::kOpenParen) squares += b.squares[i + d + 1] - b.squares[i];
      else parens += b.parens[i + d + 1] - b.parens[i];
      i += d + 1;
      continue;
    }
    if (bracket == Bracket::kCloseParen) --parens;
    else if (bracket == Bracket::kCloseSquare) --squares;
    else if (parens == 0 && squares == 0 && element_is(list[i], text, kind)) out.push_back(i);
    ++i;
  }
  return out;
}

TokenSpan bracket_group(std::string_view open, TokenSpan list, size_t p,
                        std::span<const int32_t> close) {
  if (!close.empty()) {
    // A match beyond this list's end (the list is a group cut from a longer
    // one) means the bracket is not closed within the list.
    int32_t d = close[p];
    if (d > 0 && p + d < list.size()) return list.subspan(p + 1, d - 1);
    return list.subspan(p + 1);
  }
  Bracket opening = open == "[" ? Bracket::kOpenSquare : Bracket::kOpenParen;
  Bracket closing = open == "[" ? Bracket::kCloseSquare : Bracket::kCloseParen;
  int depth = 1;
  for (size_t i = p + 1; i < list.size(); ++i) {
    Bracket b = bracket_of(list[i]);
    if (b == opening) {
      ++depth;
    } else if (b == closing) {
      if (depth == 1) return list.subspan(p + 1, i - p - 1);
      --depth;
    }
  }
  return list.subspan(p + 1);
}

namespace {
// The element at i when it exists and is not whitespace.
const Mixed* usable_at(TokenSpan list, long long i) {
  if (i < 0 || i >= static_cast<long long>(list.size())) return nullptr;
  if (kind_is(list[i], "spaces")) return nullptr;
  return &list[i];
}

Mixed neighbour(TokenSpan list, size_t p, int step) {
  long long at = static_cast<long long>(p);
  if (const Mixed* e = usable_at(list, at + step)) return *e;
  if (const Mixed* e = usable_at(list, at + 2 * step)) return *e;
  return make_token("", "");
}
}  // namespace

Mixed previous_token(TokenSpan list, size_t p) { return neighbour(list, p, -1); }
Mixed next_token(TokenSpan list, size_t p) { return neighbour(list, p, 1); }

TokenList slice(TokenSpan list, size_t from, size_t to) {
  if (to > list.size()) to = list.size();
  if (from >= to) return {};
  return TokenList(list.begin() + static_cast<std::ptrdiff_t>(from),
                   list.begin() + static_cast<std::ptrdiff_t>(to));
}

bool has_spaces(TokenSpan list) {
  for (const Mixed& e : list)
    if (kind_is(e, "spaces")) return true;
  return false;
}

TokenList drop_spaces(TokenSpan list) {
  TokenList out;
  out.reserve(list.size());
  for (const Mixed& e : list)
    if (!kind_is(e, "spaces")) out.push_back(e);
  return out;
}

const Mixed& first_element(TokenSpan list) {
  if (list.empty()) throw InternalException{"Element not exist s: 0"};
  return list.front();
}

void stamp_from(Mixed& node, const Mixed& element) {
  // Read before writing: the element may be the node itself.
  Mixed token = element.get(key::kToken);
  Mixed line = element.get(key::kLine);
  Mixed column = element.get(key::kColumn);
  node.set_keyed(key::kToken, std::move(token));
  node.set_keyed(key::kLine, std::move(line));
  node.set_keyed(key::kColumn, std::move(column));
}

void stamp_position(Mixed& node, TokenSpan list) { stamp_from(node, first_element(list)); }

void syntax_error(const std::string& message) {
  throw_script_error(exception_class::kSyntaxError, message);
}

void syntax_error_at(const std::string& message, const Mixed& element) {
  throw_script_error_at(exception_class::kSyntaxError, message, element);
}

}  // namespace qv
