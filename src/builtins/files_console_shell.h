// The file, console and shell builtins, and the console input they share
// with the interactive session.
#pragma once

#include <string>

#include "value/builtin_fn.h"

namespace qv {

const BuiltinTable& file_builtins();

// One line of standard input without its line end, as @input reads it;
// false (and "") at the end of the input. The interactive session reads its
// lines here too when no line editor is used, so that it and @input share
// one buffer.
bool read_console_line(std::string& line);
// Whether standard input is at its end (waits for input when none is there).
bool console_input_ended();

}  // namespace qv
