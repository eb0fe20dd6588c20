// Reading a text file the way scripts, language files and file builtins read
// one: the whole file at once, a CR LF pair read as one LF.
#pragma once

#include <string>

namespace qv {

// The whole file as text, CR LF read as LF. Throws std::runtime_error when the
// path does not exist; an existing path that cannot be read gives "".
std::string read_source_file(const std::string& path);
// Script text as a text-mode read gives it: a CR LF pair reads as one LF.
std::string text_mode(const std::string& raw);

}  // namespace qv
