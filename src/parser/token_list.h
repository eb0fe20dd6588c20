// Token lists: the element lists the parser works on, and the helpers every
// parser file shares to read and cut them.
//
// An element is a token in tree form (an array "name", "type", "token", "l",
// "c", made by from_token) or a node already built. Lists are plain vectors:
// a position is an index, and a list handed to a helper is numbered from 0.
// Copying an element is O(1) (Mixed shares its storage), so cutting lists
// into pieces costs one reference per element.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "value/mixed.h"

namespace qv {

using TokenList = std::vector<Mixed>;
// A view of consecutive elements of a list (a piece or a bracket group) that
// is read without being copied.
using TokenSpan = std::span<const Mixed>;

// A token made by the parser itself (line and column 0 unless given).
Mixed make_token(std::string text, std::string kind, int32_t line = 0, int32_t column = 0);

// A node whose first key is "type".
Mixed make_node(const char* type);

// Whether an element has this text and kind, as token_matches reads them
// (positional "0"/"1" first, else "name"/"type").
bool element_is(const Mixed& e, std::string_view text, std::string_view kind);
// Whether an element is a token value (as from_token makes them) rather
// than a node.
bool is_token_value(const Mixed& e);

// Which bracket token an element is, if any.
enum class Bracket { kNone, kOpenParen, kOpenSquare, kCloseParen, kCloseSquare };
Bracket bracket_of(const Mixed& e);

// Whether the element's kind (node_type) is this text.
bool kind_is(const Mixed& e, std::string_view kind);
// Whether an element may stand beside an operator: strings, variables,
// numbers, booleans, arrays, objects, expressions and calls.
bool is_operand(const Mixed& e);

// Positions of the elements matching text and kind outside all brackets
// (parentheses and square brackets counted separately), ascending.
std::vector<size_t> top_level_positions(TokenSpan list, std::string_view text,
                                        std::string_view kind);
// Cuts the list at the given ascending positions; the separators belong to no
// piece. With no positions: one piece holding the whole list.
std::vector<TokenList> split_at_positions(TokenSpan list,
                                          const std::vector<size_t>& positions);
// Where the brackets of a list close and how deep each position stands,
// computed once per list. Groups cut out of the list read views of it, so
// nested groups are found, and scanned past, in O(1) per level.
struct BracketMap {
  // Per position: the distance from a "(" or "[" to its matching closing
  // bracket (counting only brackets of its own shape), -1 when it has none.
  std::vector<int32_t> close;
  // Per position k (and one past the end): the net count of "(" minus ")"
  // and of "[" minus "]" before k.
  std::vector<int32_t> parens;
  std::vector<int32_t> squares;
};
BracketMap map_brackets(TokenSpan list);

// A view of a BracketMap aligned with a list or with a piece of it.
struct BracketView {
  std::span<const int32_t> close;
  std::span<const int32_t> parens;
  std::span<const int32_t> squares;

  BracketView(const BracketMap& map) : close(map.close), parens(map.parens), squares(map.squares) {}
  BracketView(std::span<const int32_t> c, std::span<const int32_t> p, std::span<const int32_t> s)
      : close(c), parens(p), squares(s) {}
  BracketView sub(size_t from, size_t count) const {
    return {close.subspan(from, count), parens.subspan(from, count + 1),
            squares.subspan(from, count + 1)};
  }
};

// top_level_positions with the bracket view of the list: matched groups are
// skipped instead of walked, with the same result.
std::vector<size_t> top_level_positions(TokenSpan list, std::string_view text,
                                        std::string_view kind, const BracketView& brackets);

// The elements between the bracket at p ("(" or "[") and its matching closing
// bracket; without one, every element after p. Only brackets of the group's
// own shape are counted. `close` (a BracketMap's, aligned with the list)
// spares the scan.
TokenSpan bracket_group(std::string_view open, TokenSpan list, size_t p,
                        std::span<const int32_t> close = {});
// The element just before / after p, skipping one whitespace token; a token
// with empty text and kind when there is none.
Mixed previous_token(TokenSpan list, size_t p);
Mixed next_token(TokenSpan list, size_t p);

// Elements [from, to) of a list (clamped to its size).
TokenList slice(TokenSpan list, size_t from, size_t to);
// The list without its elements of kind "spaces".
TokenList drop_spaces(TokenSpan list);
bool has_spaces(TokenSpan list);

// The first element, read the checked way: an empty list raises the value
// model's internal error for the missing element "0".
const Mixed& first_element(TokenSpan list);

// Sets the node's "token", "l" and "c" from an element's own (a node's stamp
// or a token's position); keys present are replaced in place.
void stamp_from(Mixed& node, const Mixed& element);
// stamp_from the list's first element.
void stamp_position(Mixed& node, TokenSpan list);

// Parse errors: script exceptions of class SyntaxErrorException, positioned at
// an element (its "token", "l", "c") or without a position.
[[noreturn]] void syntax_error(const std::string& message);
[[noreturn]] void syntax_error_at(const std::string& message, const Mixed& element);

}  // namespace qv
