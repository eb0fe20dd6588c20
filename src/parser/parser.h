// The parser: logical token lines -> the structure tree of Mixed nodes.
//
// Blocks are marked by indentation alone: a block is parsed line by line, a
// compound statement takes the more deeply indented lines below its header as
// its body, and bodies are parsed again as blocks. Every node is a Mixed
// array with a "type" and, where a source position is known, the "token",
// "l" and "c" of the token it was built from. Parse errors are script
// exceptions of class SyntaxErrorException carrying that position.
#pragma once

#include "parser/token_list.h"
#include "value/mixed.h"
#include "value/token.h"

namespace qv {

// The root "block" node of a whole script.
Mixed parse_script(const TokenLines& lines);
// The "block" node of a map of logical lines (each is prepared first).
Mixed parse_block(const TokenLines& lines);

// Whether a line is the header of a compound statement (if, for, foreach,
// while, try, defcat, a function or class definition), whose body is the
// lines indented below it. May raise what parsing the header raises.
bool opens_block(const TokenLine& line);

// The "block" node of a range of prepared lines (parser/lines.h).
struct LineRange;
Mixed parse_block(const LineRange& lines);
// A block without lines: token "", line and column 0.
Mixed empty_block();

}  // namespace qv
