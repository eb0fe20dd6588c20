// Placeholder until the parser lands.
#include "parser/parser.h"

namespace qv {

Mixed parse_script(const TokenLines&) {
  Mixed block;
  block.set("type", Mixed("block"));
  block.set("body", Mixed());
  return block;
}

}  // namespace qv
