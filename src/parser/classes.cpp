// Class definitions: a header `^Name << ^Parent:` over a body of property
// lines (with optional default values), methods and borrow lines.
#include "parser/classes.h"

#include <optional>

#include "parser/expressions.h"
#include "parser/functions.h"
#include "parser/lines.h"
#include "parser/parser.h"
#include "value/node_names.h"

namespace qv {

namespace {

// A list alternating a token of the kind and a ",": the tokens of the kind,
// or nothing when the list is empty or does not alternate. A trailing ","
// is allowed.
std::optional<TokenList> name_list(const TokenList& list, std::string_view kind) {
  if (list.empty()) return std::nullopt;
  TokenList names;
  for (size_t p = 0; p < list.size(); ++p) {
    if (p % 2 == 0) {
      if (!kind_is(list[p], kind)) return std::nullopt;
      names.push_back(list[p]);
    } else if (!element_is(list[p], ",", "operator")) {
      return std::nullopt;
    }
  }
  return names;
}

// The leading modifier words of a line; ["public"] when there are none.
Mixed leading_modifiers(const TokenList& line, size_t& count) {
  Mixed words;
  count = 0;
  while (count < line.size() && kind_is(line[count], "modifier"))
    words.push(Mixed(line[count++].node_name()));
  if (count == 0) words.push(Mixed("public"));
  return words;
}

// A property line: `[modifiers] $a, $b` or, with default values,
// `[modifiers] $a, $b: 1, 2`. Nothing when the line is not one. The default
// value is stored under "value" of its property record.
std::optional<std::vector<Mixed>> parse_properties(const TokenList& line) {
  TokenList tokens = drop_spaces(line);
  size_t skip = 0;
  Mixed modifiers = leading_modifiers(tokens, skip);
  TokenList rest = slice(tokens, skip, tokens.size());
  std::vector<size_t> colons;
  for (size_t p = 0; p < rest.size(); ++p)
    if (element_is(rest[p], ":", "assignment")) colons.push_back(p);
  if (colons.size() > 1) return std::nullopt;
  TokenList declared = colons.empty() ? rest : slice(rest, 0, colons.front());
  std::optional<TokenList> names = name_list(declared, "var");
  if (!names) return std::nullopt;
  std::vector<TokenList> values;
  if (!colons.empty()) {
    TokenList after = slice(rest, colons.front() + 1, rest.size());
    values = split_at_positions(after, top_level_positions(after, ",", "operator"));
    if (values.size() != names->size()) return std::nullopt;
    for (const TokenList& v : values)
      if (v.empty()) return std::nullopt;
  }
  std::vector<Mixed> records;
  for (size_t k = 0; k < names->size(); ++k) {
    Mixed record = make_node(kind::kProperty);
    record.set(key::kName, Mixed((*names)[k].node_name()));
    record.set(key::kModifiers, modifiers);
    if (!values.empty()) record.set(key::kValue, parse_expression(values[k]));
    records.push_back(std::move(record));
  }
  return records;
}

// A method header: `[modifiers] @name params:`; the header result of a
// function with the modifier words under "2", or false.
Mixed parse_method_header(const TokenList& line) {
  size_t skip = 0;
  Mixed modifiers = leading_modifiers(line, skip);
  if (skip == line.size()) syntax_error_at("non-function in method", first_element(line));
  Mixed header = parse_function_header(slice(line, skip, line.size()));
  if (!header.truth()) return header;
  header.set("2", std::move(modifiers));
  return header;
}

// `borrow @m1, @m2 from ^Class`: one entry per method, or nothing when the
// line is not a borrow line.
std::optional<std::vector<Mixed>> parse_borrow(const TokenList& line) {
  size_t n = line.size();
  if (n < 3 || !element_is(line[0], "borrow", "keyword") || !kind_is(line[n - 1], "class") ||
      !element_is(line[n - 2], "from", "keyword"))
    return std::nullopt;
  TokenList between = slice(line, 1, n - 2);
  std::vector<size_t> commas = top_level_positions(between, ",", "operator");
  std::vector<TokenList> pieces = split_at_positions(between, commas);
  std::vector<Mixed> entries;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const TokenList& piece = pieces[k];
    if (piece.size() > 1) syntax_error_at("Invalid single method string", piece.front());
    if (piece.empty()) {
      // Nothing between two separators: point at what follows the gap.
      size_t gap = k == 0 ? 0 : commas[k - 1] + 1;
      syntax_error_at("Invalid borrow type", gap < between.size() ? between[gap] : line[n - 2]);
    }
    const Mixed& method = piece.front();
    if (!kind_is(method, "function")) syntax_error_at("Invalid borrow type", method);
    Mixed entry;
    entry.set(key::kName, Mixed(method.node_name()));
    entry.set(key::kOrigin, Mixed(line[n - 1].node_name()));
    stamp_from(entry, method);
    entries.push_back(std::move(entry));
  }
  return entries;
}

Mixed parse_class_body(const LineRange& lines) {
  Mixed properties;
  Mixed methods;
  Mixed borrows;
  for (size_t d = lines.begin; d < lines.end; ++d) {
    const TokenList& line = lines[d].tokens;
    TokenList g = drop_blank_tokens(line);
    if (auto records = parse_properties(line)) {
      for (Mixed& r : *records) {
        std::string name = r.get(key::kName).to_string();
        properties.set(name, std::move(r));
      }
    } else if (Mixed header = parse_method_header(g); header.truth()) {
      Mixed method = parse_function_definition(header, lines, d);
      method.set(key::kType, Mixed(kind::kMethod));
      method.set(key::kModifiers, header.get("2"));
      stamp_from(method, g.front());
      std::string name = method.get(key::kName).to_string();
      methods.set(name, std::move(method));
    } else if (auto entries = parse_borrow(g)) {
      for (Mixed& e : *entries) borrows.push(std::move(e));
    } else {
      syntax_error_at("wrong class internal", first_element(g.empty() ? line : g));
    }
  }
  Mixed body;
  body.set(key::kProperties, std::move(properties));
  body.set(key::kMethods, std::move(methods));
  body.set(key::kBorrows, std::move(borrows));
  body.set(key::kLine, Mixed(0));
  body.set(key::kColumn, Mixed(0));
  return body;
}

}  // namespace

Mixed parse_class_header(const TokenList& tokens) {
  size_t n = tokens.size();
  if (n < 2 || !kind_is(tokens[0], "class") || !element_is(tokens[n - 1], ":", "assignment"))
    return Mixed(false);
  Mixed extends;
  if (n == 3) return Mixed(false);
  if (n > 3) {
    if (!element_is(tokens[1], "<<", "operator")) return Mixed(false);
    std::optional<TokenList> parents = name_list(slice(tokens, 2, n - 1), "class");
    if (!parents) return Mixed(false);
    for (const Mixed& p : *parents) extends.push(Mixed(p.node_name()));
  }
  Mixed header;
  header.set(key::kClass, Mixed(tokens[0].node_name()));
  header.set(key::kExtends, std::move(extends));
  header.set_truth(true);
  return header;
}

Mixed parse_class_definition(const Mixed& header, const LineRange& lines, size_t& i) {
  LineRange block = collect_block(lines, i);
  i += block.count();
  Mixed node = parse_class_body(block);
  node.set(key::kType, Mixed(kind::kClassDef));
  node.set(key::kName, header.get(key::kClass));
  node.set(key::kExtends, header.get(key::kExtends));
  return node;
}

}  // namespace qv
