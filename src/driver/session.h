// The interactive session (`qvlang -i`): statements typed or piped in one at
// a time, run at the top level of one runtime state.
#pragma once

namespace qv {

// Reads and runs entries until the end of standard input or @exit. Returns
// the status of the run: 0, or the status @exit gave. Errors inside an entry
// are reported and the session goes on.
int run_session();

}  // namespace qv
