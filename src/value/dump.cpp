// dump_value: strings as they are, numbers formatted, booleans as TRUE or
// FALSE, arrays as an "arr:" header (a token's text, line and column) over one
// indented "key => value" line per element.
#include "value/dump.h"

#include "io/console.h"
#include "io/logger.h"

namespace qv {

namespace {
void dump_into(std::string& out, const Mixed& v, int depth) {
  switch (v.tag()) {
    case 's': out += v.stored_text(); return;
    case 'n': out += format_number(v.number()); return;
    case 'b': out += v.truth() ? "TRUE" : "FALSE"; return;
    default: break;
  }
  out += "arr: ";
  if (const Mixed* t = v.find("token")) out += t->to_string();
  out += ' ';
  if (const Mixed* l = v.find("l")) out += l->to_string();
  out += ' ';
  if (const Mixed* c = v.find("c")) out += c->to_string();
  out += '\n';
  out.append(depth, '\t');
  out += "[\n";
  for (const Entry& e : v.items()) {
    if (e.key == "l" || e.key == "token" || e.key == "c") continue;
    out.append(depth + 1, '\t');
    out += e.key;
    out += " => ";
    dump_into(out, e.value, depth + 1);
    out += '\n';
  }
  out.append(depth, '\t');
  out += ']';
}
}  // namespace

std::string dump_value(const Mixed& v, int depth) {
  std::string out;
  dump_into(out, v, depth);
  return out;
}

void print_value(const Mixed& v) { console_write(dump_value(v, 0)); }

void dump_tokens(const TokenLines& lines) {
  console_write("token:\n");
  for (const auto& [index, line] : lines) {
    console_write(std::to_string(index) + "(" + std::to_string(line.level) + "): ");
    for (const Token& t : line.tokens)
      console_write("[" + t.type + " " + std::to_string(t.line) + "|" + std::to_string(t.column) +
                    " " + t.token + "] ");
    console_write("\n");
  }
}

void dump_tokens_if_enabled(const TokenLines& lines, int level) {
  if (log_enabled(level)) dump_tokens(lines);
}

}  // namespace qv
