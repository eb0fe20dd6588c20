// Exception statements: try with its catch and finally sections, and the
// block-wide defcat construct with its handler clauses and deffin part.
#include "parser/exceptions.h"

#include <set>
#include <string>

#include "parser/lines.h"
#include "parser/parser.h"
#include "value/language.h"
#include "value/node_names.h"

namespace qv {

namespace {

// A section header's tokens: the line without whitespace tokens.
TokenList header_tokens(const ParsedLine& line) {
  TokenList out;
  for (const Mixed& t : line.tokens)
    if (!kind_is(t, "spaces") && !kind_is(t, "")) out.push_back(t);
  return out;
}

// ("catch", class text, variable text), or an empty array when the line is
// not a catch line.
Mixed parse_catch_header(const TokenList& t) {
  if (t.empty() || !element_is(t[0], translate_word("catch"), "keyword")) return Mixed();
  std::string exception_class = "^Exception";
  std::string variable = "$_e";
  if (t.size() == 2 && kind_is(t[1], "class")) {
    exception_class = t[1].node_name();
  } else if (t.size() == 3 && kind_is(t[1], "class") && kind_is(t[2], "var")) {
    exception_class = t[1].node_name();
    variable = t[2].node_name();
  } else if (t.size() != 1) {
    syntax_error_at("invalid catch", t[0]);
  }
  return Mixed::from_strings({"catch", exception_class, variable});
}

bool is_finally_line(const TokenList& t) {
  if (t.empty() || !element_is(t[0], translate_word("finally"), "keyword")) return false;
  if (t.size() != 1) syntax_error_at("invalid finally", t[0]);
  return true;
}

struct Section {
  enum Kind { kTry, kCatch, kFinally } kind;
  Mixed header;  // the catch triple
  LineRange lines;
};

}  // namespace

Mixed parse_try(const LineRange& lines, size_t& i) {
  const int32_t level = lines[i].level;
  const Mixed try_token = drop_blank_tokens(lines[i].tokens).front();
  std::vector<Section> sections{{Section::kTry, Mixed(), collect_block(lines, i)}};
  // Sections follow one another at the try line's level, each taking the
  // deeper lines below its header.
  size_t last = sections.back().lines.end - 1;
  for (size_t j = sections.back().lines.end; lines.has(j) && lines[j].level == level;) {
    TokenList t = header_tokens(lines[j]);
    Mixed triple = parse_catch_header(t);
    Section::Kind kind;
    if (!triple.is_empty_array()) kind = Section::kCatch;
    else if (is_finally_line(t)) kind = Section::kFinally;
    else break;
    sections.push_back(Section{kind, std::move(triple), collect_block(lines, j)});
    last = sections.back().lines.end - 1;
    j = sections.back().lines.end;
  }
  i = last;

  Mixed node = make_node(kind::kTry);
  node.set(key::kBody, parse_block(sections.front().lines));
  Mixed clauses;
  Mixed finally_block;
  bool has_finally = false;
  for (size_t s = 1; s < sections.size(); ++s) {
    const Section& section = sections[s];
    if (section.kind == Section::kCatch) {
      Mixed clause;
      clause.set(key::kExceptionClass, section.header.get("1"));
      clause.set(key::kCatchVar, section.header.get("2"));
      clause.set(key::kBody, parse_block(section.lines));
      clauses.push(std::move(clause));
    } else {
      if (has_finally) syntax_error_at("multiple finally blocks", try_token);
      finally_block = parse_block(section.lines);
      has_finally = true;
    }
  }
  if (clauses.size() == 0) syntax_error_at("try but no catch", lines[i].tokens.back());
  node.set(key::kCatch, std::move(clauses));
  node.set(key::kFinally, std::move(finally_block));
  return node;
}

Mixed parse_defcat(const LineRange& lines, size_t& i) {
  const int32_t level = lines[i].level;
  LineRange handlers = collect_block(lines, i);
  if (handlers.count() == 0) return Mixed(false);
  // deffin sections at the defcat's level; their deeper lines form the deffin
  // part, in order.
  std::vector<LineRange> deffin;
  size_t j = handlers.end;
  while (lines.has(j) && lines[j].level == level && lines[j].tokens.front().node_name() == "deffin") {
    deffin.push_back(collect_block(lines, j));
    j = deffin.back().end;
  }
  i = j - 1;

  // Clauses: a line one level below the defcat names a class; the deeper
  // lines below it are its body. Deeper lines before the first such header
  // form a clause of their own without a class.
  struct Clause {
    std::string exception_class;
    LineRange body;
  };
  std::vector<Clause> clauses;
  std::set<std::string> seen;
  size_t k = handlers.begin;
  if (lines[k].level > level + 1) {
    size_t end = k;
    while (end < handlers.end && lines[end].level > level + 1) end = lines.set->block_end(end);
    if (end > handlers.end) end = handlers.end;
    clauses.push_back(Clause{"", LineRange{lines.set, k, end}});
    k = end;
  }
  while (k < handlers.end) {
    TokenList t = header_tokens(lines[k]);
    if (t.size() != 1 || !kind_is(t[0], "class"))
      syntax_error_at("Invalid defcat exception class", first_element(t));
    std::string name = t[0].node_name();
    if (!seen.insert(name).second) syntax_error_at("This class has already been catched", t[0]);
    LineRange body = collect_block(lines, k);
    if (body.count() > 0) clauses.push_back(Clause{name, body});
    k = body.end;
  }

  Mixed body;
  for (const Clause& c : clauses) {
    Mixed clause;
    clause.set(key::kExceptionClass, Mixed(c.exception_class));
    clause.set(key::kCatchVar, Mixed("$_e"));
    clause.set(key::kBody, parse_block(c.body));
    body.push(std::move(clause));
  }
  Mixed record = make_node(kind::kDefcat);
  record.set(key::kBody, std::move(body));
  if (deffin.size() <= 1) {
    record.set(key::kDeffin, parse_block(deffin.empty() ? LineRange{lines.set, 0, 0} : deffin.front()));
  } else {
    // Several deffin sections: their lines make one block.
    std::vector<ParsedLine> joined;
    for (const LineRange& r : deffin)
      for (size_t x = r.begin; x < r.end; ++x) joined.push_back(lines[x]);
    LineSet set(std::move(joined));
    record.set(key::kDeffin, parse_block(LineRange{&set, 0, set.size()}));
  }
  return record;
}

}  // namespace qv
