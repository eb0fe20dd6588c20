// Placeholder until the tokenizer lands.
#include "front/tokenizer.h"

namespace qv {

TokenLines tokenize(const std::string&) { return {}; }
void build_operator_tables() {}

}  // namespace qv
