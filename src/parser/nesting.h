// Bounds on nesting while parsing. Brackets and indented blocks are parsed by
// recursion, and the tree the parser builds is walked by recursion later, so
// input nested past these bounds is refused with a syntax error rather than
// allowed to exhaust the native stack.
#pragma once

#include <cstddef>
#include <string>

#include "value/mixed.h"

namespace qv {

// Recursion levels of the parser (bracket groups and blocks together).
constexpr int kMaxParseNesting = 2500;
// Array levels of one expression tree built by operator grouping.
constexpr size_t kMaxTreeDepth = 10000;

// Counts one level of parser recursion for as long as it lives; the level
// past kMaxParseNesting raises a SyntaxErrorException with the message, at
// the element given (or without a position when it is null).
class NestingGuard {
 public:
  NestingGuard(const char* message, const Mixed* at);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

// The number of array levels in a value (a token is 1), counting no further
// than cap + 1. Iterative, so it is safe on any depth.
size_t tree_depth(const Mixed& value, size_t cap);

}  // namespace qv
