// Reading a builtin's arguments by position.
#include "value/builtin_fn.h"

namespace qv {

std::string_view arg_key(int i, std::string& spare) {
  // Builtins read their first few arguments on every call: their keys are
  // spelled here once rather than formatted each time.
  static constexpr std::string_view kSmall[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  if (i >= 0 && i < 10) return kSmall[i];
  spare = std::to_string(i);
  return spare;
}

const Mixed& arg(const Mixed& args, int i) {
  static const Mixed empty;
  std::string spare;
  const Mixed* m = args.find(arg_key(i, spare));
  return m ? *m : empty;
}

}  // namespace qv
