// Calls: function calls, method calls and the keyword new.
#pragma once

#include <optional>
#include <vector>

#include "parser/token_list.h"
#include "value/mixed.h"

namespace qv {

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
