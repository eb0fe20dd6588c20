// The parser: logical token lines -> the structure tree of Mixed nodes.
#pragma once

#include "value/mixed.h"
#include "value/token.h"

namespace qv {

// The root "block" node of a whole script.
Mixed parse_script(const TokenLines& lines);

}  // namespace qv
