// The expression forms below parse_expression: bracket folding, inline
// conditions, the single-operator check, assignments, operator grouping and
// calls. Every function works on a list numbered from 0.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "parser/token_list.h"
#include "value/mixed.h"

namespace qv {

// Parenthesised groups become the node of their contents, array literals an
// "array" node, index brackets the operator "[]" followed by the index node.
// stamp_arrays: whether array-literal nodes get a position stamp (assignment
// targets fold without it).
TokenList fold_brackets(TokenSpan list, bool stamp_arrays = true);
// Whether the "[" at p opens an array literal rather than an index.
bool starts_array_literal(TokenSpan list, size_t p);
Mixed parse_inline_if(const TokenList& m);
// Checks a list holding exactly one operator; raises a syntax error when the
// operator has no rule or lacks its operands.
void check_single_operator(const TokenList& m);

// A statement or expression with a top-level assignment colon.
Mixed process_assignment(const TokenList& list);
Mixed parse_assignment_target(const TokenList& target);
// Groups a list with two or more operators into nested "expr" nodes.
Mixed process_multiple_operators(const TokenList& m);

// Positions of the function tokens / of the ">>" that form a method call.
std::vector<size_t> function_positions(const TokenList& m);
std::vector<size_t> member_operator_positions(const TokenList& m);
// The argument nodes of a call: the comma-separated pieces before the name
// followed by those after it.
Mixed call_arguments(const TokenList& before, const TokenList& after);
std::optional<Mixed> parse_function_call(const TokenList& m);
std::optional<Mixed> parse_method_call(const TokenList& m);
// The "complex_value" node that names the element an indexing or property
// expression reaches (the object of a method call written as an expression).
Mixed to_complex_value(const Mixed& node);
// The keyword `new` as a synonym of the builtin call `@new ^Class, args`.
std::optional<Mixed> parse_new_keyword(const TokenList& m);

}  // namespace qv
