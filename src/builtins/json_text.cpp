// The JSON text of a value: request bodies built from script arrays.
#include "builtins/json_text.h"

#include <cmath>

namespace qv {

namespace {

// Quotes and escapes a text: the quote and the backslash, and every control
// character below U+0020 (JSON allows none of them raw inside a string).
void append_quoted(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void append_json(std::string& out, const Mixed& value) {
  switch (value.tag()) {
    case 's': append_quoted(out, value.stored_text()); break;
    case 'n':
      if (std::isfinite(value.number())) out += value.text();
      else out += "null";
      break;
    case 'b': out += value.truth() ? "true" : "false"; break;
    case 'a': {
      out += '{';
      bool first = true;
      for (const Entry& e : value.items()) {
        if (!first) out += ", ";
        first = false;
        append_quoted(out, e.key);
        out += ": ";
        append_json(out, e.value);
      }
      out += '}';
      break;
    }
    default: break;
  }
}

}  // namespace

std::string to_json_text(const Mixed& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace qv
