// The tokenizer: script text -> logical lines of classified tokens with their
// indentation levels; plus the code-point helpers shared with the builtins.
#pragma once

#include <string>

#include "value/token.h"

namespace qv {

// Throws QuelvarException (SyntaxErrorException) on malformed input.
TokenLines tokenize(const std::string& source);
// Derives the operator first-character and by-length tables (start-up).
void build_operator_tables();

}  // namespace qv
