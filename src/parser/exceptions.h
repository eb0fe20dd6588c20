// try/catch/finally and the block's defcat/deffin handler.
// Each statement parser gets the block's lines and the index of its header
// line, and leaves the index on the last line of its construct.
#pragma once

#include "parser/lines.h"
#include "value/mixed.h"

namespace qv {

Mixed parse_try(const LineRange& lines, size_t& i);
// The defcat record {"type": "defcat", "body": clauses, "deffin": block}.
Mixed parse_defcat(const LineRange& lines, size_t& i);

}  // namespace qv
