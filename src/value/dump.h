// Text dumps of values (what the print builtin shows) and of token streams.
#pragma once

#include <string>

#include "value/mixed.h"
#include "value/token.h"

namespace qv {

std::string dump_value(const Mixed& v, int depth = 0);
void print_value(const Mixed& v);
void dump_tokens(const TokenLines& lines);
void dump_tokens_if_enabled(const TokenLines& lines, int level);

}  // namespace qv
