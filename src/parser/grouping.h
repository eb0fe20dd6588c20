// Operator grouping: a list with two or more operators as nested "expr" nodes.
#pragma once

#include "parser/token_list.h"
#include "value/mixed.h"

namespace qv {

// Groups a list with two or more operators into nested "expr" nodes.
Mixed process_multiple_operators(const TokenList& m);

}  // namespace qv
