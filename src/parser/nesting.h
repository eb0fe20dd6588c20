// Bounds on nesting while parsing. Brackets and indented blocks are parsed by
// recursion, and the tree the parser builds is walked by recursion later, so
// input nested past these bounds is refused with a syntax error rather than
// allowed to exhaust the native stack.
#pragma once

#include <cstddef>
#include <string>

#include "value/mixed.h"

namespace qv {

// Recursion levels of the parser, bracket groups and blocks together; at the
// bound the recursion uses about 4 MB of stack, half the main thread's.
constexpr int kMaxParseNesting = 2500;
// Blocks may take only part of it, so that the expressions of the deepest
// block still have room and deep indentation is reported as such.
constexpr int kMaxBlockNesting = 2000;
// Array levels of one expression tree built by operator grouping.
constexpr size_t kMaxTreeDepth = 10000;

// Counts one level of parser recursion for as long as it lives; the level
// past the limit raises a SyntaxErrorException with the message, at the
// element given (or without a position when it is null).
class NestingGuard {
 public:
  NestingGuard(const char* message, const Mixed* at, int limit = kMaxParseNesting);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// The parser recursion levels in use on this thread.
int parse_nesting_depth();

// The number of array levels in a value (a token is 1), counting no further
// than cap + 1. Iterative, so it is safe on any depth.
size_t tree_depth(const Mixed& value, size_t cap);

}  // namespace qv
