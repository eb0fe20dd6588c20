// The string and array builtins: splitting and joining, merging and
// renumbering arrays, counting, searching arrays for values and strings for
// pieces, cutting substrings and changing letter case.
//
// Texts are UTF-8 byte strings. Lengths, containment and splitting work on
// bytes; substrings and the positions the str_*pos builtins report count code
// points, so a position found by str_pos can be handed to sub_str.
#include "builtins/strings_arrays.h"

#include <string>
#include <string_view>
#include <vector>

#include "builtins/builtin_support.h"
#include "value/codepoint.h"
#include "value/operators.h"

namespace qv {

namespace {

// Classic-locale case mapping: only the ASCII letters change, every other
// byte (the bytes of characters outside ASCII included) stays as it is.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Walks a text's code points forward only, telling which byte offsets start
// a code point and at which code-point index. Every offset asked for is at
// or after the previous one, so a whole search decodes the text once.
class CodePointCursor {
 public:
  explicit CodePointCursor(std::string_view text) : text_(text) {}
  // True when byte offset b starts a code point (or is the end of the text).
  bool at_boundary(size_t b) {
    while (byte_ < b) {
      next_code_point(text_, byte_);
      ++index_;
    }
    return byte_ == b;
  }
  long long index() const { return index_; }

 private:
  std::string_view text_;
  size_t byte_ = 0;
  long long index_ = 0;
};

// The code-point positions i at which the code points of h starting at i
// are byte for byte the needle n: the first only, or all of them with
// overlaps. A byte hit counts when it starts and ends on code-point
// boundaries of h; then the decoding of those bytes in h is the decoding of
// n, so they are exactly as many code points as n holds.
std::vector<long long> code_point_hits(std::string_view h, std::string_view n, bool first_only) {
  std::vector<long long> hits;
  if (n.empty()) {
    long long count = cp_count(h);
    for (long long i = 0; i <= count && !(first_only && i > 0); ++i) hits.push_back(i);
    return hits;
  }
  CodePointCursor start(h), end(h);
  for (size_t b = h.find(n); b != std::string_view::npos; b = h.find(n, b + 1)) {
    if (!start.at_boundary(b) || !end.at_boundary(b + n.size())) continue;
    hits.push_back(start.index());
    if (first_only) break;
  }
  return hits;
}

Mixed first_position(const std::string& h, const std::string& n) {
  std::vector<long long> hits = code_point_hits(h, n, true);
  return Mixed(static_cast<double>(hits.empty() ? -1 : hits.front()));
}

Mixed all_positions(const std::string& h, const std::string& n) {
  Mixed out;
  for (long long i : code_point_hits(h, n, false)) out.push(Mixed(static_cast<double>(i)));
  return out;
}

}  // namespace

// Pieces between the separators, byte-wise: a leading separator gives a
// leading "", a trailing one no trailing "", an empty text one "".
Mixed qv_explode(const Mixed& args) {
  require_args(args, 2);
  ArgText sep_arg(args, 0), text_arg(args, 1);
  std::string_view sep = sep_arg.view(), text = text_arg.view();
  if (sep.empty())
    throw QvlangInnerFunctionException("RuntimeErrorException", "explode requires a non-empty separator");
  Mixed out;
  size_t p = 0;
  while (true) {
    size_t c = text.find(sep, p);
    if (c == std::string_view::npos) c = text.size();
    out.push(Mixed(text.substr(p, c - p)));
    if (c == text.size()) break;
    p = c + sep.size();
    if (p >= text.size()) break;
  }
  return out;
}

// The texts of the elements with the separator between consecutive ones.
Mixed qv_implode(const Mixed& args) {
  if (arg_count(args) < 2)
    throw QvlangInnerFunctionException("FunctionParamsCountException", "implode requires 2 strings");
  std::string sep = arg_text(args, 0);
  std::string out;
  bool first = true;
  for (const Entry& e : arg(args, 1).items()) {
    if (!first) out += sep;
    first = false;
    out += e.value.to_string();
  }
  return Mixed(std::move(out));
}

// The values of every array argument in order, keyed "0", "1", ...
Mixed qv_merge(const Mixed& args) {
  Mixed out;
  for (const Entry& e : args.items()) out = merge(out, e.value);
  return out;
}

Mixed qv_reset_keys(const Mixed& args) {
  require_args(args, 1);
  Mixed out = arg(args, 0);
  out.reset_keys();
  return out;
}

Mixed qv_size_of(const Mixed& args) {
  require_args(args, 1);
  const Mixed& v = arg(args, 0);
  return Mixed(static_cast<double>(v.is_array() ? v.size() : 0));
}

// The keys of the elements equal to the value, the element being the left
// operand of the comparison.
Mixed qv_find(const Mixed& args) {
  require_args(args, 2);
  const Mixed& wanted = arg(args, 1);
  Mixed out;
  for (const Entry& e : arg(args, 0).items())
    if (equals(e.value, wanted)) out.push(Mixed(e.key));
  return out;
}

Mixed qv_str_len(const Mixed& args) {
  require_args(args, 1);
  return Mixed(static_cast<double>(arg_text(args, 0).view().size()));
}

Mixed qv_sub_str(const Mixed& args) {
  require_args(args, 3);
  return Mixed(cp_substr(arg_text(args, 0).view(), arg(args, 1).to_int(), arg(args, 2).to_int()));
}

Mixed qv_contains(const Mixed& args) {
  require_args(args, 2);
  return Mixed(arg_text(args, 0).view().find(arg_text(args, 1).view()) != std::string_view::npos);
}

Mixed qv_str_pos(const Mixed& args) {
  require_args(args, 2);
  return first_position(arg_text(args, 0), arg_text(args, 1));
}

Mixed qv_str_i_pos(const Mixed& args) {
  require_args(args, 2);
  return first_position(ascii_lower(arg_text(args, 0)), ascii_lower(arg_text(args, 1)));
}

Mixed qv_str_m_pos(const Mixed& args) {
  require_args(args, 2);
  return all_positions(arg_text(args, 0), arg_text(args, 1));
}

Mixed qv_str_m_i_pos(const Mixed& args) {
  require_args(args, 2);
  return all_positions(ascii_lower(arg_text(args, 0)), ascii_lower(arg_text(args, 1)));
}

Mixed qv_str_to_upper(const Mixed& args) {
  require_args(args, 1);
  return Mixed(ascii_upper(arg_text(args, 0)));
}

Mixed qv_str_to_lower(const Mixed& args) {
  require_args(args, 1);
  return Mixed(ascii_lower(arg_text(args, 0)));
}

const BuiltinTable& string_builtins() {
  static const BuiltinTable table = {
      {"merge", qv_merge},
      {"explode", qv_explode},
      {"split", qv_explode},
      {"implode", qv_implode},
      {"join", qv_implode},
      {"reset_keys", qv_reset_keys},
      {"size_of", qv_size_of},
      {"find", qv_find},
      {"str_len", qv_str_len},
      {"sub_str", qv_sub_str},
      {"contains", qv_contains},
      {"str_m_pos", qv_str_m_pos},
      {"str_pos", qv_str_pos},
      {"str_m_i_pos", qv_str_m_i_pos},
      {"str_i_pos", qv_str_i_pos},
      {"str_to_upper", qv_str_to_upper},
      {"str_to_lower", qv_str_to_lower},
  };
  return table;
}

}  // namespace qv
