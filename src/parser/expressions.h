// Expressions: parse_expression and the forms below it that live beside it
// (bracket folding, inline conditions, the single-operator check). Every
// function works on a list numbered from 0.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "parser/token_list.h"
#include "value/mixed.h"

namespace qv {

// One expression node from a list of token values (whitespace tokens are
// skipped). Never returns "nothing": an empty list raises the value model's
// internal error for the missing element "0".
Mixed parse_expression(TokenSpan input);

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
}  // namespace qv
