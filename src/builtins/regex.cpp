// Placeholder until this builtin family lands.
#include "builtins/builtins.h"

namespace qv {

const BuiltinTable& regex_builtins() {
  static const BuiltinTable table;
  return table;
}

}  // namespace qv
