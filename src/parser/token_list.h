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
#include <string>
#include <string_view>
#include <vector>

#include "value/mixed.h"

namespace qv {

using TokenList = std::vector<Mixed>;

// A token made by the parser itself (line and column 0 unless given).
Mixed make_token(std::string text, std::string kind, int32_t line = 0, int32_t column = 0);

// Whether an element has this text and kind, as token_matches reads them
// (positional "0"/"1" first, else "name"/"type").
bool element_is(const Mixed& e, std::string_view text, std::string_view kind);
// Whether the element's kind (node_type) is this text.
bool kind_is(const Mixed& e, std::string_view kind);
// Whether an element may stand beside an operator: strings, variables,
// numbers, booleans, arrays, objects, expressions and calls.
bool is_operand(const Mixed& e);

// Positions of the elements matching text and kind outside all brackets
// (parentheses and square brackets counted separately), ascending.
std::vector<size_t> top_level_positions(const TokenList& list, std::string_view text,
                                        std::string_view kind);
// Cuts the list at the given ascending positions; the separators belong to no
// piece. With no positions: one piece holding the whole list.
std::vector<TokenList> split_at_positions(const TokenList& list,
                                          const std::vector<size_t>& positions);
// The elements between the bracket at p ("(" or "[") and its matching closing
// bracket; without one, every element after p. Only brackets of the group's
// own shape are counted.
TokenList bracket_group(std::string_view open, const TokenList& list, size_t p);
// The element just before / after p, skipping one whitespace token; a token
// with empty text and kind when there is none.
Mixed previous_token(const TokenList& list, size_t p);
Mixed next_token(const TokenList& list, size_t p);

// Elements [from, to) of a list (clamped to its size).
TokenList slice(const TokenList& list, size_t from, size_t to);
// The list without its elements of kind "spaces".
TokenList drop_spaces(const TokenList& list);

// The first element, read the checked way: an empty list raises the value
// model's internal error for the missing element "0".
const Mixed& first_element(const TokenList& list);

// Sets the node's "token", "l" and "c" from an element's own (a node's stamp
// or a token's position); keys present are replaced in place.
void stamp_from(Mixed& node, const Mixed& element);
// stamp_from the list's first element.
void stamp_position(Mixed& node, const TokenList& list);

// Parse errors: script exceptions of class SyntaxErrorException, positioned at
// an element (its "token", "l", "c") or without a position.
[[noreturn]] void syntax_error(const std::string& message);
[[noreturn]] void syntax_error_at(const std::string& message, const Mixed& element);

}  // namespace qv
