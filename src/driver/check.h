// `qvlang --check FILE...`: checks scripts without running them and writes
// what it finds to standard error in the form compilers use, which editors
// and CI read: `FILE:LINE:COLUMN: error|warning: message`, then the source
// line, a caret under the place and a one-line hint.
#pragma once

#include <string>
#include <vector>

namespace qv {

// Checks every file (reading the files they include by a literal path to
// learn their definitions); 1 when anything was reported, else 0.
int run_check(const std::vector<std::string>& paths);

}  // namespace qv
