// The conditional and the loops: if/elif/else, while, for and foreach.
// Each statement parser gets the block's lines and the index of its header
// line, and leaves the index on the last line of its construct.
#pragma once

#include "parser/lines.h"
#include "value/mixed.h"

namespace qv {

Mixed parse_if(const LineRange& lines, size_t& i);
Mixed parse_while(const LineRange& lines, size_t& i);
Mixed parse_for(const LineRange& lines, size_t& i);
Mixed parse_foreach(const LineRange& lines, size_t& i);

}  // namespace qv
