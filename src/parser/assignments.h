// Assignments: a statement or expression with a top-level assignment colon.
#pragma once

#include "parser/token_list.h"
#include "value/mixed.h"

namespace qv {

// A statement or expression with a top-level assignment colon.
Mixed process_assignment(const TokenList& list);
Mixed parse_assignment_target(const TokenList& target);

}  // namespace qv
