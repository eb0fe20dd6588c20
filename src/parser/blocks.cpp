// The block parser: reads a block line by line, lets the statement that starts
// on each line take its header and body, and collects the statement nodes.
// A defcat construct anywhere in a block wraps the whole block in a try node.
#include "parser/classes.h"
#include "parser/control_flow.h"
#include "parser/exceptions.h"
#include "parser/expressions.h"
#include "parser/functions.h"
#include "parser/lines.h"
#include "parser/nesting.h"
#include "parser/parser.h"
#include "value/error_trail.h"
#include "value/exceptions.h"
#include "value/node_names.h"

namespace qv {

Mixed empty_block() {
  Mixed block = make_node(kind::kBlock);
  block.set(key::kBody, Mixed());
  block.set(key::kToken, Mixed(""));
  block.set(key::kLine, Mixed(0));
  block.set(key::kColumn, Mixed(0));
  return block;
}

namespace {
// The body of a block with defcat handlers: one try node around all of its
// statements, catching with the handlers and finishing with the deffin part.
Mixed guard_with_handlers(Mixed statements, const Mixed& handler, const Mixed& defcat_token) {
  const Mixed::const_iterator last = statements.last_entry();
  if (!last) syntax_error_at("defcat without statements to guard", defcat_token);
  Mixed inner = make_node(kind::kBlock);
  Mixed last_node = last->value;
  inner.set(key::kBody, std::move(statements));
  stamp_from(inner, last_node);
  Mixed guard = make_node(kind::kTry);
  guard.set(key::kBody, std::move(inner));
  guard.set(key::kCatch, handler.get(key::kBody));
  guard.set(key::kFinally, handler.get(key::kDeffin));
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

namespace {
// What the first line of a statement starts. Everything but kPlain is the
// header of a compound statement, whose body is the lines indented below it.
enum class LineKind { kIf, kFor, kForeach, kWhile, kFunction, kClass, kTry, kDefcat, kPlain };

// The kind of a line (its blank tokens dropped); a function or class header
// leaves its parsed form in `header`. The order of the tests matters: a
// function header is recognised before the try keyword, as ever.
LineKind line_kind(const TokenList& g, Mixed& header) {
  if (is_keyword_line(g, "if")) return LineKind::kIf;
  if (is_keyword_line(g, "for")) return LineKind::kFor;
  if (is_keyword_line(g, "foreach")) return LineKind::kForeach;
  if (is_keyword_line(g, "while")) return LineKind::kWhile;
  if (header = parse_function_header(g); header.truth()) return LineKind::kFunction;
  if (header = parse_class_header(g); header.truth()) return LineKind::kClass;
  if (is_keyword_line(g, "try")) return LineKind::kTry;
  if (is_keyword_line(g, "defcat")) return LineKind::kDefcat;
  return LineKind::kPlain;
}

// A tokenizer line as the block parser sees it: prepared, as token values.
ParsedLine parsed_line(const TokenLine& line) {
  TokenLine prepared = prepare_line(line);
  ParsedLine parsed;
  parsed.level = prepared.level;
  parsed.tokens.reserve(prepared.tokens.size());
  for (const Token& t : prepared.tokens) parsed.tokens.push_back(from_token(t));
  return parsed;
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
    Mixed header;
    // An error without a position of its own happened on this line.
    try {
      switch (line_kind(g, header)) {
        case LineKind::kIf: node = parse_if(lines, r); break;
        case LineKind::kFor: node = parse_for(lines, r); break;
        case LineKind::kForeach: node = parse_foreach(lines, r); break;
        case LineKind::kWhile: node = parse_while(lines, r); break;
        case LineKind::kFunction: node = parse_function_definition(header, lines, r); break;
        case LineKind::kClass: node = parse_class_definition(header, lines, r); break;
        case LineKind::kTry: node = parse_try(lines, r); break;
        case LineKind::kDefcat:
          handler = parse_defcat(lines, r);
          defcat_token = g.front();
          if (!handler.is_array()) syntax_error_at("defcat without exception handlers", defcat_token);
          continue;
        case LineKind::kPlain:
          // The undropped tokens, so that an empty string literal stays part
          // of the statement.
          node = parse_expression(raw);
          break;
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
  Mixed block = make_node(kind::kBlock);
  block.set(key::kBody, std::move(body));
  stamp_from(block, first_token);
  return block;
}

Mixed parse_block(const TokenLines& token_lines) {
  std::vector<ParsedLine> lines;
  lines.reserve(token_lines.size());
  for (const auto& [index, line] : token_lines) {
    ParsedLine parsed = parsed_line(line);
    if (parsed.tokens.empty()) continue;  // nothing but whitespace
    lines.push_back(std::move(parsed));
  }
  LineSet set(std::move(lines));
  return parse_block(LineRange{&set, 0, set.size()});
}

Mixed parse_script(const TokenLines& lines) { return parse_block(lines); }

bool opens_block(const TokenLine& line) {
  Mixed header;
  return line_kind(drop_blank_tokens(parsed_line(line).tokens), header) != LineKind::kPlain;
}

}  // namespace qv
