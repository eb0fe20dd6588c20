// Helpers for the parser tests: parse real script text, print trees in a
// compact bracket form, and catch parse errors with their positions.
//
// Tree form: a token prints as its text (strings in double quotes); an "expr"
// node as its body in parentheses, "(1 + 2)"; any other node as
// "(type key=value ...)" without its position keys; a list as "[a b]". Keys
// of plain records print as key=value.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/tokenizer.h"
#include "parser/parser.h"
#include "value/exceptions.h"
#include "value/mixed.h"

namespace qv::test {

inline bool is_position_key(const std::string& k) { return k == "token" || k == "l" || k == "c"; }

inline bool is_list(const Mixed& v) {
  size_t n = 0;
  for (const Entry& e : v.items())
    if (e.key != std::to_string(n++)) return false;
  return true;
}

inline std::string show(const Mixed& v) {
  if (!v.is_array()) return v.is_string() ? std::string(v.stored_text()) : v.to_string();
  const Mixed::const_iterator first = v.first_entry();
  if (first && first->key == "name" && v.find("type") && v.find("token")) {
    std::string text = v.get("name").to_string();
    return v.get("type").to_string() == "string" ? "\"" + text + "\"" : text;
  }
  std::string out;
  auto list = [&](const Mixed& items) {
    std::string s;
    for (const Entry& e : items.items()) s += (s.empty() ? "" : " ") + show(e.value);
    return s;
  };
  const Mixed* type = v.find("type");
  if (type && type->to_string() == "expr" && v.find("body")) return "(" + list(v.get("body")) + ")";
  if (type) {
    out = "(" + type->to_string();
    for (const Entry& e : v.items())
      if (e.key != "type" && !is_position_key(e.key)) out += " " + e.key + "=" + show(e.value);
    return out + ")";
  }
  if (is_list(v)) return "[" + list(v) + "]";
  for (const Entry& e : v.items())
    if (!is_position_key(e.key)) out += (out.empty() ? "" : " ") + e.key + "=" + show(e.value);
  return "{" + out + "}";
}

// The root block of a script text (a final line feed is added, as the driver
// does).
inline Mixed parse_text(const std::string& source) { return parse_script(tokenize(source + "\n")); }

// The node of the script's only statement.
inline Mixed statement(const std::string& source) {
  Mixed root = parse_text(source);
  const Mixed& body = root.get("body");
  EXPECT_EQ(body.size(), 1u) << source;
  return body.get("0");
}

// The node of one expression, given as the text of a statement.
inline std::string tree(const std::string& source) { return show(statement(source)); }

// The keys of a node, in order, each followed by a space.
inline std::string keys_of(const Mixed& node) {
  std::string keys;
  for (const Entry& e : node.items()) keys += e.key + " ";
  return keys;
}

// The position text of a node: "token@line:column".
inline std::string stamp(const Mixed& node) {
  return node.get("token").to_string() + "@" + node.get("l").to_string() + ":" +
         node.get("c").to_string();
}

// "message | token@line:column" of the script exception raised while parsing
// the text, "internal: message" for an internal error, or "no error".
inline std::string parse_error(const std::string& source) {
  try {
    parse_text(source);
  } catch (const QuelvarException& e) {
    const Mixed& p = e.object().get("properties");
    EXPECT_EQ(e.object().get("class").to_string(), "^SyntaxErrorException");
    return p.get("$msg").to_string() + " | " + p.get("$token").to_string() + "@" +
           p.get("$line").to_string() + ":" + p.get("$column").to_string();
  } catch (const InternalException& e) {
    return "internal: " + e.message;
  }
  return "no error";
}

// Table rows: a source text and what is expected of it.
struct Row {
  const char* source;
  const char* expected;
};

// Each row's text parses to the expected tree: of its only statement, or of
// the whole root block when whole_script is set.
inline void expect_trees(const std::vector<Row>& rows, bool whole_script = false) {
  for (const Row& r : rows) {
    std::string got;
    try {
      got = whole_script ? show(parse_text(r.source)) : tree(r.source);
    } catch (...) {
      got = "error: " + parse_error(r.source);
    }
    EXPECT_EQ(got, r.expected) << r.source;
  }
}

// Each row's text fails to parse with the expected parse_error text.
inline void expect_errors(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(parse_error(r.source), r.expected) << r.source;
}

}  // namespace qv::test
