// Line preparation and the line helpers of the block parser: trimming and
// whitespace concatenation, blank-token dropping, keyword tests, and the
// line set with its precomputed block ends.
#include "parser/lines.h"

#include "parser/parser.h"
#include "value/language.h"

namespace qv {

namespace {
bool joins(const Token& t) { return t.type == "var" || t.type == "number" || t.type == "string"; }

bool is_blank_text(const std::string& text) {
  return text.find_first_not_of(" \t") == std::string::npos;
}
}  // namespace

TokenLine prepare_line(const TokenLine& line) {
  const std::vector<Token>& all = line.tokens;
  size_t from = 0;
  size_t to = all.size();
  while (from < to && all[from].type == "spaces") ++from;
  while (to > from && all[to - 1].type == "spaces") --to;
  TokenLine out;
  out.level = line.level;
  if (from == to) return out;
  const Token& first = all[from];
  if (first.type == "keyword" && (first.token == "for" || first.token == "foreach")) {
    // These statements read their own whitespace.
    out.tokens.assign(all.begin() + static_cast<std::ptrdiff_t>(from),
                      all.begin() + static_cast<std::ptrdiff_t>(to));
    return out;
  }
  out.tokens.reserve(to - from);
  for (size_t i = from; i < to; ++i) {
    const Token& t = all[i];
    if (t.type != "spaces") {
      out.tokens.push_back(t);
      continue;
    }
    // Juxtaposed values are concatenated with the whitespace between them:
    // `$first $last` reads as `$first . " " . $last`. The ends were trimmed,
    // so both neighbours exist.
    if (joins(all[i - 1]) && joins(all[i + 1])) {
      out.tokens.push_back(Token{".", "operator", 0, 0});
      out.tokens.push_back(Token{t.token, "string", 0, 0});
      out.tokens.push_back(Token{".", "operator", 0, 0});
    }
  }
  return out;
}

TokenList drop_blank_tokens(const TokenList& tokens) {
  TokenList out;
  out.reserve(tokens.size());
  for (const Mixed& t : tokens)
    if (!is_blank_text(t.node_name())) out.push_back(t);
  return out;
}

bool is_keyword_line(const TokenList& tokens, std::string_view word) {
  return !tokens.empty() &&
         element_is(tokens.front(), translate_word(std::string(word)), "keyword");
}

LineSet::LineSet(std::vector<ParsedLine> lines) : lines_(std::move(lines)) {
  // For each line, the first later line that is not deeper: a stack of lines
  // still waiting for theirs, in increasing level order.
  block_end_.assign(lines_.size(), lines_.size());
  std::vector<size_t> open;
  for (size_t j = 0; j < lines_.size(); ++j) {
    while (!open.empty() && lines_[open.back()].level >= lines_[j].level) {
      block_end_[open.back()] = j;
      open.pop_back();
    }
    open.push_back(j);
  }
}

LineRange collect_block(const LineRange& lines, size_t h) {
  size_t end = lines.set->block_end(h);
  if (end > lines.end) end = lines.end;
  return LineRange{lines.set, h + 1, end};
}

}  // namespace qv
