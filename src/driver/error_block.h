// The context block of an uncaught error, written to standard error beside
// the one-line report on standard output: the file, line and column, the
// source line with a caret under the token, the exception class, a plain
// explanation where the report's own text is cryptic, the name probably
// meant when a name was not found, and the calls that led there.
//
// Everything in it comes from the error itself and from the trail it
// gathered on its way out (value/error_trail.h); nothing is computed while
// a script runs normally.
#pragma once

#include <string>

#include "value/error_trail.h"

namespace qv {

// The block for the error being handled (call it inside a catch handler).
// `script` is the text the run started from: an error whose trail names no
// file happened there (an interactive session passes what it was given).
std::string error_block(const SourceRef& script);

// Writes the block of the error being handled to standard error, after the
// one-line report `report` already written to standard output: when both
// go to a terminal and the report did not end its line, the line is ended
// first so that the two never share one.
void write_error_block(const std::string& report, const SourceRef& script);

}  // namespace qv
