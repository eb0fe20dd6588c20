// Token records: what the tokenizer produces and the parser consumes.
// They live beside the value model because values can be built from them
// (a token in tree form) and exception objects carry their positions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv {

// One token: its processed text, its kind ("var", "string", "operator", ...)
// and the 1-based line and code-point column of its first character. Two
// tokens match when text and kind are equal; the position takes no part.
struct Token {
  std::string token;
  std::string type;
  int32_t line = 0;
  int32_t column = 0;

  bool matches(const Token& o) const { return token == o.token && type == o.type; }
};

// One logical line: tokens in source order (indexes 0..n-1 without gaps) and
// the line's indentation level.
struct TokenLine {
  std::vector<Token> tokens;
  int32_t level = 0;
};

// The tokenizer's result: logical line index -> line. Only lines with tokens
// are present, so the indexes may have gaps.
using TokenLines = std::map<int32_t, TokenLine>;

}  // namespace qv
