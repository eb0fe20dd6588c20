// Function definitions: the header and the definition with its body.
// Each statement parser gets the block's lines and the index of its header
// line, and leaves the index on the last line of its construct.
#pragma once

#include "parser/lines.h"
#include "value/mixed.h"

namespace qv {

// A function header's result: {"name", "params"} marked true, or false.
Mixed parse_function_header(const TokenList& tokens);
Mixed parse_function_definition(const Mixed& header, const LineRange& lines, size_t& i);

}  // namespace qv
