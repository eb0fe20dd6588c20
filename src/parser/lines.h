// Logical lines as the statement parsers see them: prepared token lists with
// their indentation levels, and ranges of them that make up one block.
//
// A script's lines are prepared once and kept in one LineSet; every body
// handed down the recursion is a contiguous range of that set. The set knows
// for each line where the lines indented below it end, so taking a body is
// O(1) instead of a walk over the body at every level of nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "parser/token_list.h"
#include "value/token.h"

namespace qv {

struct ParsedLine {
  TokenList tokens;  // after prepare_line, as token values
  int32_t level = 0;
};

class LineSet {
 public:
  explicit LineSet(std::vector<ParsedLine> lines);
  size_t size() const { return lines_.size(); }
  const ParsedLine& operator[](size_t i) const { return lines_[i]; }
  // The first line after h whose level is h's level or less (or size()).
  size_t block_end(size_t h) const { return block_end_[h]; }

 private:
  std::vector<ParsedLine> lines_;
  std::vector<size_t> block_end_;
};

// Lines [begin, end) of a set: the lines of one block.
struct LineRange {
  const LineSet* set;
  size_t begin;
  size_t end;

  const ParsedLine& operator[](size_t i) const { return (*set)[i]; }
  size_t count() const { return end - begin; }
  bool has(size_t i) const { return i >= begin && i < end; }
};

// Trims whitespace tokens off both ends of a line and, except on `for` and
// `foreach` lines, turns whitespace between two plain values (variables,
// numbers, strings) into a concatenation with that whitespace text.
TokenLine prepare_line(const TokenLine& line);

// The lines indented below line h (every following line deeper than h, up to
// the first one that is not), within the range.
LineRange collect_block(const LineRange& lines, size_t h);

// The tokens whose text is neither empty nor made only of spaces and tabs.
TokenList drop_blank_tokens(const TokenList& tokens);
// Whether the first token is the keyword `word` (as translated by the
// language file).
bool is_keyword_line(const TokenList& tokens, std::string_view word);

}  // namespace qv
