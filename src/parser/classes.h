// Class definitions: the header and the definition with its members.
// Each statement parser gets the block's lines and the index of its header
// line, and leaves the index on the last line of its construct.
#pragma once

#include "parser/lines.h"
#include "value/mixed.h"

namespace qv {

// A class header's result: {"class", "extends"} marked true, or false.
Mixed parse_class_header(const TokenList& tokens);
Mixed parse_class_definition(const Mixed& header, const LineRange& lines, size_t& i);

}  // namespace qv
