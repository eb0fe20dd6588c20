// The builtins a run offers: every family's table, registered into the
// interpreter's registry once per process, and the smaller set of a sandboxed
// run.
#pragma once

namespace qv {

// Fills the registry once per process; later calls change nothing.
void register_builtins();
// Fills the registry (if not yet filled) and leaves out every builtin that
// reaches outside the process or waits: files, console input and shell,
// network and databases, script threads, include, use_language_file and
// sleep. Calls to those names then fail as calls to unknown functions.
void sandbox_builtins();

}  // namespace qv
