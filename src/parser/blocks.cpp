// The block parser: reads a block line by line, lets the statement that starts
// on each line take its header and body, and collects the statement nodes.
// A defcat construct anywhere in a block wraps the whole block in a try node.
#include "parser/lines.h"
#include "parser/nesting.h"
#include "parser/parser.h"
#include "value/error_trail.h"
#include "value/exceptions.h"

namespace qv {

Mixed empty_block() {
  Mixed block = make_node("block");
  block.set("body", Mixed());
  block.set("token", Mixed(""));
  block.set("l", Mixed(0));
  block.set("c", Mixed(0));
  return block;
}

namespace {
// The body of a block with defcat handlers: one try node around all of its
// statements, catching with the handlers and finishing with the deffin part.
Mixed guard_with_handlers(Mixed statements, const Mixed& handler, const Mixed& defcat_token) {
  const Entry* last = statements.last_entry();
  if (!last) syntax_error_at("defcat without statements to guard", defcat_token);
  Mixed inner = make_node("block");
  Mixed last_node = last->value;
  inner.set("body", std::move(statements));
  stamp_from(inner, last_node);
  Mixed guard = make_node("try");
  guard.set("body", std::move(inner));
  guard.set("catch", handler.get("body"));
  guard.set("finally", handler.get("deffin"));
  Mixed body;
  body.push(std::move(guard));
  return body;
}

// An error leaving the parse of a statement happened on its line; the
// parser's own fault for a missing operand means the statement is cut short.
void note_parse_failure(const Mixed& first_token) {
  trail_position(first_token);
  try {
    throw;
  } catch (const InternalException&) {
    trail_note(explain::incomplete_statement());
  } catch (...) {
  }
}
}  // namespace

Mixed parse_block(const LineRange& lines) {
  if (lines.count() == 0) return empty_block();
  const Mixed& first_token = lines[lines.begin].tokens.front();
  NestingGuard guard("Blocks nested too deeply", &first_token, kMaxBlockNesting);
  Mixed body;
  Mixed handler;        // the last defcat record of the block, if any
  Mixed defcat_token;   // where that defcat was written
  for (size_t r = lines.begin; r < lines.end; ++r) {
    const TokenList& raw = lines[r].tokens;
    TokenList g = drop_blank_tokens(raw);
    Mixed node;
    // An error without a position of its own happened on this line.
    try {
      if (is_keyword_line(g, "if")) {
        node = parse_if(lines, r);
      } else if (is_keyword_line(g, "for")) {
        node = parse_for(lines, r);
      } else if (is_keyword_line(g, "foreach")) {
        node = parse_foreach(lines, r);
      } else if (is_keyword_line(g, "while")) {
        node = parse_while(lines, r);
      } else if (Mixed header = parse_function_header(g); header.truth()) {
        node = parse_function_definition(header, lines, r);
      } else if (Mixed header = parse_class_header(g); header.truth()) {
        node = parse_class_definition(header, lines, r);
      } else if (is_keyword_line(g, "try")) {
        node = parse_try(lines, r);
      } else if (is_keyword_line(g, "defcat")) {
        handler = parse_defcat(lines, r);
        defcat_token = g.front();
        if (!handler.is_array()) syntax_error_at("defcat without exception handlers", defcat_token);
        continue;
      } else {
        // The undropped tokens, so that an empty string literal stays part of
        // the statement.
        node = parse_expression(raw);
      }
    } catch (...) {
      note_parse_failure(g.empty() ? raw.front() : g.front());
      throw;
    }
    // A statement always carries the position of its first non-blank token
    // (the first token at all on a line made only of blank strings).
    stamp_from(node, g.empty() ? raw.front() : g.front());
    body.push(std::move(node));
  }
  if (!handler.is_empty_array()) body = guard_with_handlers(std::move(body), handler, defcat_token);
  Mixed block = make_node("block");
  block.set("body", std::move(body));
  stamp_from(block, first_token);
  return block;
}

Mixed parse_block(const TokenLines& token_lines) {
  std::vector<ParsedLine> lines;
  lines.reserve(token_lines.size());
  for (const auto& [index, line] : token_lines) {
    TokenLine prepared = prepare_line(line);
    if (prepared.tokens.empty()) continue;  // nothing but whitespace
    ParsedLine parsed;
    parsed.level = prepared.level;
    parsed.tokens.reserve(prepared.tokens.size());
    for (const Token& t : prepared.tokens) parsed.tokens.push_back(from_token(t));
    lines.push_back(std::move(parsed));
  }
  LineSet set(std::move(lines));
  return parse_block(LineRange{&set, 0, set.size()});
}

Mixed parse_script(const TokenLines& lines) { return parse_block(lines); }

}  // namespace qv
