// Placeholder until this builtin family lands.
#include "builtins/builtins.h"

namespace qv {

const BuiltinTable& network_builtins() {
  static const BuiltinTable table;
  return table;
}

void close_all_connections() {}
}  // namespace qv
