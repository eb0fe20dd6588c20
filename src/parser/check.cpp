// The static check: syntax errors, the shape of a script's lines and the
// statements and expressions of its tree that run silently wrong, and the
// names (functions, variables) that nothing defines. It tokenizes and parses
// with the interpreter's own tokenizer and parser and never runs anything.
#include "parser/check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>

#include "front/tokenizer.h"
#include "interp/builtin_registry.h"
#include "parser/classes.h"
#include "parser/functions.h"
#include "parser/lines.h"
#include "parser/parser.h"
#include "value/codepoint.h"
#include "value/exceptions.h"
#include "value/node_names.h"

namespace qv {

namespace {

// The texts of every finding, in the order of CheckKind.
constexpr CheckText kTexts[] = {
    {true, "{}", "the script stops here before its first statement runs"},
    {true, "cannot read this file", "check the path"},
    {false, "the included file {} cannot be read",
     "an include path is read from the working directory the script runs in"},
    {false, "indented by {} columns, not a multiple of four",
     "a level is four spaces or one tab; the columns beyond a multiple of four are ignored"},
    {false, "the indentation mixes tabs and spaces",
     "a tab counts as four spaces here but editors often show it wider: indent with one kind"},
    {false, "indented below a line that opens no block",
     "only a header (if, a loop, try, `@name ...:`, ...) takes indented lines; this one runs as "
     "the next statement"},
    {false, "indented {} levels below its header", "indent a body by one level (four spaces)"},
    {false, "`{}` has no body: no line below it is indented deeper",
     "indent the lines that belong to it by four more spaces"},
    {false, "`else if` is no else branch: it ends the if statement and runs as a statement of "
            "its own",
     "write `elif`"},
    {false, "`else` with more after it is no else branch: it runs as a statement of its own",
     "write `else` alone on its line, or `elif` with a condition"},
    {false, "`{}` does not continue any statement: nothing it belongs to stands just above it",
     "line it up with the statement it belongs to, right after that statement's body"},
    {false, "`{}` is never closed", "close it on the same line: a statement ends with its line"},
    {false, "`=` compares, and the result of this statement is thrown away",
     "assign with `:`, as in `$x: 5`"},
    {false, "the bare word `{}` is a string, and the statement does nothing",
     "a variable needs `$` and a call `@`; keywords are written in lower case"},
    {false, "the value of this statement is thrown away",
     "assign it (`$v: ...`), pass it to a call, or remove the line"},
    {false, "`!=` compares numbers, and the string \"{}\" is no number",
     "compare texts with `=`, as in `!($a = \"{}\")`"},
    {false, "`{}` compares numbers: a string that is not a number counts as 0",
     "`<`, `>`, `<=` and `>=` order numbers only; compare texts with `=`"},
    {false, "`=` groups with `+`, `-` and `.` from the left: this reads as `{}`",
     "put brackets around what `=` compares, as in `$x = ($y + 1)`"},
    {false, "this statement never runs: it follows `{}` in the same block",
     "remove it, or move it before the `{}`"},
    {false, "`{}` is defined nowhere: it is no builtin and no function of this file or of "
            "the files it includes",
     "check the spelling, or define it with a header line `{} ...:`"},
    {false, "`{}` is read but never assigned where it could come from",
     "assign it before it is read, or check the spelling"},
    {false, "`{}` is assigned only at the top level, which a function does not see",
     "a function reads a top-level variable as `${}`"},
};
static_assert(std::size(kTexts) == static_cast<size_t>(CheckKind::kTopLevelInFunction) + 1);

// Hints for the syntax errors whose own message says little about the fix.
struct SyntaxHint {
  std::string_view message_start;
  const char* hint;
};
constexpr SyntaxHint kSyntaxHints[] = {
    {"Unexpected EOF", "this string has no closing quote (a string may span lines)"},
    {"wrong number format", "a number has at most one point"},
    {"wrong var format", "a `$` must be followed by a name"},
    {"wrong function format", "a function name after `@` starts with a letter"},
    {"wrong class format", "a `^` must be followed by a class name"},
    {"Invalid ')'", "this `)` closes nothing opened before it on its line"},
    {"Invalid ']'", "this `]` closes nothing opened before it on its line"},
    {"Throw must be followed by value", "write what to throw, as in `throw @new ^Exception, \"text\"`"},
    {"invalid for line", "a `for` header is `for start, condition, step`, cut at every comma"},
    {"Invalid foreach 1st line", "write `foreach $list as $value` or `foreach $list as $key $value`"},
    {"try but no catch", "add a `catch` line at the level of its `try`"},
    {"wrong class internal",
     "a class body holds property lines, methods (`@name ...:`) and borrow lines"},
    {"Invalid operator", "this operator has no meaning here"},
    {"Invalid array substitution",
     "the left side of `:` is no variable or element (if, loops and try end without a colon)"},
    {"Insufficient arguments", "a value is missing beside this operator; a leading minus needs "
                               "brackets, as in `(-1) + 2`"},
    {"Incorrect arguments", "this cannot stand beside an operator; put calls in brackets, as in "
                            "`1 + (@f 2)`"},
    {"Element not exist s: 0",
     "something is empty: `()`, an empty array element, or a header ending in `:` (if, loops and "
     "try take none)"},
};

const char* syntax_hint(const std::string& message) {
  for (const SyntaxHint& h : kSyntaxHints)
    if (std::string_view(message).substr(0, h.message_start.size()) == h.message_start)
      return h.hint;
  return nullptr;
}

// Operators that store into the variable beside them.
bool is_assigning_operator(std::string_view op) {
  return op == "++" || op == "--" || op == "+:" || op == "-:" || op == "*:" || op == "/:" ||
         op == "%:" || op == ".:";
}

// A token in tree form (as opposed to a node built by the parser).
bool is_token(const Mixed& e) { return is_token_value(e) && !e.find(key::kIndexes); }

bool is_token_of(const Mixed& e, std::string_view kind) {
  return is_token(e) && e.node_type() == kind;
}

bool is_operator_token(const Mixed& e, std::string_view text) {
  return is_token_of(e, "operator") && e.node_name() == text;
}

int32_t number_at(const Mixed& e, std::string_view key) {
  const Mixed* v = e.find(key);
  return v ? static_cast<int32_t>(v->number()) : 0;
}

// The elements of a list node ("body", "args", ...) in order.
std::vector<const Mixed*> elements(const Mixed* list) {
  std::vector<const Mixed*> out;
  if (!list || !list->is_array()) return out;
  for (const Entry& entry : list->items()) out.push_back(&entry.value);
  return out;
}

// Whether a string literal's text reads as a whole number, so that comparing
// it as a number is what its writer meant.
bool is_numeric_text(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

// An expression as text, with brackets around every group, to show how the
// parser grouped it. Nodes other than operator groups are abbreviated.
std::string render(const Mixed& e);

std::string render_parts(const std::vector<const Mixed*>& parts) {
  std::string out;
  for (const Mixed* part : parts) out += (out.empty() ? "" : " ") + render(*part);
  return out;
}

std::string render(const Mixed& e) {
  if (is_token(e)) return is_token_of(e, "string") ? "\"" + e.node_name() + "\"" : e.node_name();
  std::string type = e.node_type();
  if (type == kind::kFunctionCall) return "(" + e.get(key::kName).to_string() + " ...)";
  if (type != kind::kExpr) return "(...)";
  return "(" + render_parts(elements(e.find(key::kBody))) + ")";
}

// The keyword a statement ends its block's flow with (return, break,
// continue, throw), or "".
std::string flow_ending(const Mixed& statement) {
  std::string type = statement.node_type();
  if (type == kind::kThrow) return "throw";
  if (type != kind::kExpr) return "";
  std::vector<const Mixed*> body = elements(statement.find(key::kBody));
  if (body.empty() || !is_token_of(*body[0], "keyword")) return "";
  std::string word = body[0]->node_name();
  return word == "return" || word == "break" || word == "continue" ? word : "";
}

// Whether evaluating a node may change anything: calls, assignments, object
// creation, throws and the assigning operators.
bool has_effect(const Mixed& e) {
  if (!e.is_array()) return false;
  if (is_token(e))
    return is_token_of(e, "operator") && is_assigning_operator(e.node_name());
  std::string type = e.node_type();
  if (type == kind::kFunctionCall || type == kind::kMethodCall || type == kind::kNew ||
      type == kind::kAssignment || type == kind::kInlineBlock || type == kind::kThrow)
    return true;
  for (const Entry& entry : e.items())
    if (entry.value.is_array() && has_effect(entry.value)) return true;
  return false;
}

// Whether a node reads the answer variable `$?` anywhere.
bool reads_answer(const Mixed& e) {
  if (!e.is_array()) return false;
  if (is_token(e)) return is_token_of(e, "var") && e.node_name() == "answer_var";
  for (const Entry& entry : e.items())
    if (reads_answer(entry.value)) return true;
  return false;
}

// The code point at a 1-based column of a text line ("" past its end).
std::string char_at_column(const std::string& line, int32_t column) {
  size_t i = 0;
  for (int32_t c = 1; i < line.size(); ++c) {
    size_t start = i;
    next_code_point(line, i);
    if (c == column) return line.substr(start, i - start);
  }
  return "";
}

// One logical line as the shape checks read it.
struct Line {
  TokenList tokens;  // prepared, blank tokens dropped
  int32_t level = 0;
  int32_t line = 0;
  int32_t column = 0;
  bool starts_physical_line = false;  // not the second statement after a ";"
  std::string indent;                 // the leading blanks of its physical line
};

// What a line is to the lines around it.
enum class Shape {
  kStatement,
  kIf, kElif, kElse, kElseWithMore, kLoop,
  kTry, kCatch, kFinally, kDefcat, kDefcatClause, kDeffin,
  kFunction, kClass,
};

bool is_header(Shape s) { return s != Shape::kStatement; }

// Statements that continue the one above them at the same level, and the
// shapes they may follow.
bool continues(Shape s, Shape before) {
  switch (s) {
    case Shape::kElif:
    case Shape::kElse:
      return before == Shape::kIf || before == Shape::kElif || before == Shape::kElseWithMore;
    case Shape::kCatch:
    case Shape::kFinally:
      return before == Shape::kTry || before == Shape::kCatch || before == Shape::kFinally;
    case Shape::kDeffin:
      return before == Shape::kDefcat || before == Shape::kDeffin;
    default:
      return true;
  }
}

class Checker {
 public:
  Checker(const std::string& source, CheckedScript& out)
      : source_(source), out_(out), physical_(source_lines(source)) {}

  void report(CheckKind kind, int32_t line, int32_t column, std::string subject = "",
              std::string hint = "") {
    out_.findings.push_back(Finding{kind, line, column, std::move(subject), std::move(hint)});
  }

  void report_at(CheckKind kind, const Mixed& token, std::string subject = "") {
    report(kind, number_at(token, "l"), number_at(token, "c"), std::move(subject));
  }

  // A syntax error raised by the tokenizer or the parser, placed where the
  // exception says or, when it has no position, where `locate` finds it.
  template <typename Locate>
  void report_syntax_error(const std::string& message, int32_t line, int32_t column,
                           Locate locate) {
    if (line < 1) std::tie(line, column) = locate();
    const char* hint = syntax_hint(message);
    report(CheckKind::kSyntaxError, line, column, message, hint ? hint : "");
  }

  // Where an unterminated string starts. The text before the line that
  // opens it tokenizes and the text up to any later line does not (a quote
  // missing early leaves every later line start inside some string): a
  // binary search over the lines finds that line. A string that spans lines
  // earlier on can stop the search at its own first line, so the lines just
  // after the one found must not tokenize either, or the search goes on from
  // there. On the line, the opening quote is the last one before which the
  // text still tokenizes.
  std::pair<int32_t, int32_t> locate_open_string() const {
    auto tokenizes = [](const std::string& text) {
      try {
        tokenize(text);
        return true;
      } catch (const QuelvarException&) {
        return false;
      }
    };
    std::vector<size_t> starts;  // byte offset of each physical line
    for (size_t i = 0, at = 0; i < physical_.size(); ++i) {
      starts.push_back(at);
      at += physical_[i].size() + 1;
    }
    auto before_line = [&](size_t row) { return tokenizes(source_.substr(0, starts[row])); };
    constexpr size_t kLinesConfirmed = 20;
    const size_t last = physical_.size() - 1;
    size_t lo = 0;  // the text before line lo tokenizes
    for (bool again = true; again;) {
      size_t hi = last;
      while (lo < hi) {
        size_t mid = lo + (hi - lo + 1) / 2;
        if (before_line(mid)) lo = mid;
        else hi = mid - 1;
      }
      again = false;
      for (size_t row = lo + 1; row <= last && row <= lo + kLinesConfirmed; ++row)
        if (before_line(row)) {
          lo = row;
          again = true;
          break;
        }
    }
    const std::string& text = physical_[lo];
    int32_t found = 1;
    int32_t column = 1;
    for (size_t i = 0; i < text.size(); ++column) {
      size_t at = i;
      next_code_point(text, i);
      if ((text[at] == '"' || text[at] == '\'') && tokenizes(source_.substr(0, starts[lo] + at)))
        found = column;
    }
    return {static_cast<int32_t>(lo + 1), found};
  }

  // Where a parse error without a position comes from: the logical line
  // whose addition to the lines before it makes the parse fail with the
  // same message, found by a binary search over the prefixes of the script.
  std::pair<int32_t, int32_t> locate_parse_error(const TokenLines& tokens,
                                                 const std::string& message) const {
    std::vector<TokenLines::const_iterator> lines;
    for (auto it = tokens.begin(); it != tokens.end(); ++it) lines.push_back(it);
    auto fails_with_message = [&](size_t count) {
      TokenLines prefix(tokens.begin(), count < lines.size() ? lines[count] : tokens.end());
      try {
        parse_script(prefix);
      } catch (const QuelvarException& e) {
        return exception_message(e.object()) == message;
      } catch (const InternalException& e) {
        return e.message == message;
      }
      return false;
    };
    size_t lo = 0, hi = lines.size();  // the whole script fails
    while (hi - lo > 1) {
      size_t mid = lo + (hi - lo) / 2;
      if (fails_with_message(mid)) hi = mid;
      else lo = mid;
    }
    return hi == 0 ? std::pair<int32_t, int32_t>{1, 1} : first_position(lines[hi - 1]->second);
  }

  static std::string exception_message(const Mixed& object) {
    const Mixed* props = object.find(key::kProperties);
    const Mixed* msg = props ? props->find("$msg") : nullptr;
    return msg ? msg->to_string() : object.to_string();
  }

  static std::pair<int32_t, int32_t> first_position(const TokenLine& line) {
    for (const Token& t : line.tokens)
      if (t.type != "spaces") return {t.line, t.column};
    return {line.tokens.empty() ? 1 : line.tokens.front().line, 1};
  }

  // --- the shape of the lines ------------------------------------------

  void check_lines(const TokenLines& tokens) {
    std::vector<Line> lines;
    for (const auto& [index, raw] : tokens) {
      TokenLine prepared = prepare_line(raw);
      if (prepared.tokens.empty()) continue;
      Line l;
      TokenList all;
      for (const Token& t : prepared.tokens) all.push_back(from_token(t));
      l.tokens = drop_blank_tokens(all);
      if (l.tokens.empty()) l.tokens = all;
      l.level = prepared.level;
      const Token& first = prepared.tokens.front();
      l.line = first.line;
      l.column = first.column;
      if (first.line >= 1 && static_cast<size_t>(first.line) <= physical_.size()) {
        const std::string& text = physical_[first.line - 1];
        l.indent = text.substr(0, text.find_first_not_of(" \t"));
        l.starts_physical_line = static_cast<size_t>(first.column) == l.indent.size() + 1;
      }
      check_brackets(raw);
      check_else(l.tokens);
      lines.push_back(std::move(l));
    }
    check_nesting(lines);
  }

  // An opening bracket left open at the end of its line: the parser closes
  // it there silently.
  void check_brackets(const TokenLine& line) {
    std::vector<const Token*> parens, squares;
    for (const Token& t : line.tokens) {
      if (t.type != "operator") continue;
      if (t.token == "(") parens.push_back(&t);
      else if (t.token == "[") squares.push_back(&t);
      else if (t.token == ")" && !parens.empty()) parens.pop_back();
      else if (t.token == "]" && !squares.empty()) squares.pop_back();
    }
    const Token* open = nullptr;
    for (const Token* t : {parens.empty() ? nullptr : parens.front(),
                           squares.empty() ? nullptr : squares.front()})
      if (t && (!open || t->line < open->line || (t->line == open->line && t->column < open->column)))
        open = t;
    if (open) report(CheckKind::kUnclosedBracket, open->line, open->column, open->token);
  }

  void check_else(const TokenList& g) {
    if (g.size() < 2 || !is_keyword_line(g, "else")) return;
    if (is_keyword_line(slice(g, 1, 2), "if"))
      report_at(CheckKind::kElseIf, g[0]);
    else
      report_at(CheckKind::kElseWithWords, g[1]);
  }

  static Shape shape_of(const Line& l, const Line* enclosing) {
    const TokenList& g = l.tokens;
    static const std::pair<const char*, Shape> keywords[] = {
        {"if", Shape::kIf},           {"elif", Shape::kElif},     {"for", Shape::kLoop},
        {"foreach", Shape::kLoop},    {"while", Shape::kLoop},    {"try", Shape::kTry},
        {"catch", Shape::kCatch},     {"finally", Shape::kFinally}, {"defcat", Shape::kDefcat},
        {"deffin", Shape::kDeffin},
    };
    if (is_keyword_line(g, "else")) return g.size() == 1 ? Shape::kElse : Shape::kElseWithMore;
    for (const auto& [word, shape] : keywords)
      if (is_keyword_line(g, word)) return shape;
    size_t skip = 0;
    while (skip < g.size() && kind_is(g[skip], "modifier")) ++skip;
    try {
      if (parse_function_header(slice(g, skip, g.size())).truth()) return Shape::kFunction;
      if (parse_class_header(g).truth()) return Shape::kClass;
    } catch (const QuelvarException&) {
      // A malformed header is a statement here; the parser reports it.
    } catch (const InternalException&) {
      // The same for one the parser's trial reading cannot even take apart.
    }
    if (g.size() == 1 && kind_is(g[0], "class") && enclosing &&
        enclosing->level == l.level - 1 && is_keyword_line(enclosing->tokens, "defcat"))
      return Shape::kDefcatClause;
    return Shape::kStatement;
  }

  // The word an empty-body report names: the keyword, the function's name
  // or the class of a handler clause.
  static std::string header_word(const Line& l) {
    size_t skip = 0;
    while (skip + 1 < l.tokens.size() && kind_is(l.tokens[skip], "modifier")) ++skip;
    return l.tokens[skip].node_name();
  }

  void check_indentation(const Line& l, bool& indent_reported) {
    if (!l.starts_physical_line || l.indent.empty()) return;
    bool tabs = l.indent.find('\t') != std::string::npos;
    bool spaces = l.indent.find(' ') != std::string::npos;
    if (tabs && spaces) {
      report(CheckKind::kMixedIndent, l.line, l.column);
    } else if (indent_char_ == 0) {
      indent_char_ = tabs ? '\t' : ' ';
    } else if (indent_char_ != (tabs ? '\t' : ' ') && !mixed_files_reported_) {
      // One kind on some lines, the other on others.
      mixed_files_reported_ = true;
      report(CheckKind::kMixedIndent, l.line, l.column);
    }
    size_t width = 0;
    for (char ch : l.indent) width += ch == '\t' ? 4 : 1;
    if (width % 4 != 0) {
      report(CheckKind::kIndentNotFour, l.line, l.column, std::to_string(width));
      indent_reported = true;
    }
  }

  void check_nesting(const std::vector<Line>& lines) {
    std::vector<Shape> shapes;
    std::map<int32_t, Shape> siblings;  // level -> shape of the last line there
    std::vector<size_t> open;           // lines whose block may still go on
    for (size_t j = 0; j < lines.size(); ++j) {
      const Line& l = lines[j];
      while (!open.empty() && lines[open.back()].level >= l.level) open.pop_back();
      Shape shape = shape_of(l, open.empty() ? nullptr : &lines[open.back()]);
      shapes.push_back(shape);
      bool indent_reported = false;
      check_indentation(l, indent_reported);
      if (j > 0) {
        const Line& p = lines[j - 1];
        Shape ps = shapes[j - 1];
        if (is_header(ps)) {
          // A defcat may hold class-less handler lines two levels down.
          int32_t allowed = ps == Shape::kDefcat ? 2 : 1;
          if (l.level <= p.level) {
            if (!indent_reported) report_empty_body(p, ps);
          } else if (l.level > p.level + allowed && !indent_reported) {
            report(CheckKind::kIndentTooDeep, l.line, l.column, std::to_string(l.level - p.level));
          }
        } else if (l.level > p.level && !indent_reported) {
          report(CheckKind::kIndentUnderStatement, l.line, l.column);
        }
      }
      // Branches continue the statement above them at their level.
      siblings.erase(siblings.upper_bound(l.level), siblings.end());
      auto before = siblings.find(l.level);
      if (!continues(shape, before == siblings.end() ? Shape::kStatement : before->second))
        report_stray(l, shape);
      siblings[l.level] = shape;
      open.push_back(j);
    }
    if (!lines.empty() && is_header(shapes.back())) report_empty_body(lines.back(), shapes.back());
  }

  void report_empty_body(const Line& header, Shape shape) {
    // An empty class is complete (an exception class often is one); a
    // malformed else is reported as such; an empty catch, finally or deffin
    // is how a script lets an exception pass; a while loop whose condition
    // does the work needs no body.
    if (shape == Shape::kClass || shape == Shape::kElseWithMore || shape == Shape::kCatch ||
        shape == Shape::kFinally || shape == Shape::kDeffin)
      return;
    if (is_keyword_line(header.tokens, "while"))
      for (const Mixed& t : header.tokens)
        if (has_effect(t) || kind_is(t, "function")) return;
    report(CheckKind::kEmptyBody, header.line, header.column, header_word(header));
  }

  void report_stray(const Line& l, Shape shape) {
    const char* opener = shape == Shape::kDeffin ? "defcat"
                         : (shape == Shape::kCatch || shape == Shape::kFinally) ? "try"
                                                                                  : "if";
    std::string hint = std::string("line it up with its `") + opener +
                       "`, right after the body of the `" + opener + "` statement";
    report(CheckKind::kStrayBranch, l.line, l.column, l.tokens[0].node_name(), hint);
  }

  // --- the tree ----------------------------------------------------------

  void index_function_tokens(const TokenLines& tokens) {
    for (const auto& [index, line] : tokens)
      for (const Token& t : line.tokens)
        if (t.type == "function") function_tokens_[t.line].push_back(t);
  }

  void block(const Mixed& node, bool in_fn) {
    std::vector<const Mixed*> body = elements(node.find(key::kBody));
    bool unreachable_reported = false;
    for (size_t i = 0; i < body.size(); ++i) {
      const Mixed& s = *body[i];
      if (i > 0 && !unreachable_reported) {
        std::string ending = flow_ending(*body[i - 1]);
        if (!ending.empty()) {
          report_at(CheckKind::kUnreachable, s, ending);
          unreachable_reported = true;
        }
      }
      check_discarded(s, i + 1 < body.size() ? body[i + 1] : nullptr);
      statement(s, in_fn);
    }
  }

  void check_discarded(const Mixed& s, const Mixed* next) {
    std::string type = s.node_type();
    if (try_depth_ > 0) return;
    if (type != kind::kExpr && type != kind::kArray && type != kind::kInlineIf && type != kind::kComplexValue)
      return;
    std::vector<const Mixed*> body = elements(s.find(key::kBody));
    if (type == kind::kExpr && (body.empty() || is_token_of(*body[0], "keyword"))) return;
    if (has_effect(s) || (next && reads_answer(*next))) return;
    if (type == kind::kExpr && body.size() == 3 && is_operator_token(*body[1], "=")) {
      report_at(CheckKind::kDiscardedComparison, *body[1]);
      return;
    }
    if (type == kind::kExpr && body.size() == 1 && is_token_of(*body[0], "string")) {
      int32_t line = number_at(*body[0], "l");
      int32_t column = number_at(*body[0], "c");
      std::string at = line >= 1 && static_cast<size_t>(line) <= physical_.size()
                           ? char_at_column(physical_[line - 1], column)
                           : "";
      if (at != "\"" && at != "'") {
        report(CheckKind::kBareWord, line, column, body[0]->node_name());
        return;
      }
    }
    report_at(CheckKind::kDiscardedValue, s);
  }

  void statement(const Mixed& node, bool in_fn) {
    std::string type = node.node_type();
    if (type == kind::kBlock) {
      block(node, in_fn);
    } else if (type == kind::kIfs) {
      for (const Mixed* branch : elements(node.find(key::kIfs))) {
        expr(branch->get(key::kCondition), in_fn);
        block(branch->get(key::kBody), in_fn);
      }
      block(node.get(key::kElse), in_fn);
    } else if (type == kind::kFor) {
      for (const char* key : {"init", "terminate", "increment"}) expr(node.get(key), in_fn);
      block(node.get(key::kBody), in_fn);
    } else if (type == kind::kForeach) {
      expr(node.get(key::kArr), in_fn);
      for (const char* key : {"k", "v"}) target(node.get(key), in_fn);
      block(node.get(key::kBody), in_fn);
    } else if (type == kind::kWhile) {
      expr(node.get(key::kCondition), in_fn);
      block(node.get(key::kBody), in_fn);
    } else if (type == kind::kTry) {
      // A statement in a try body may be there for the exception it raises.
      ++try_depth_;
      block(node.get(key::kBody), in_fn);
      --try_depth_;
      for (const Mixed* clause : elements(node.find(key::kCatch))) {
        assigned(clause->get(key::kCatchVar).to_string(), in_fn);
        block(clause->get(key::kBody), in_fn);
      }
      const Mixed* fin = node.find(key::kFinally);
      if (fin && fin->find(key::kBody)) block(*fin, in_fn);
    } else if (type == kind::kFuncDef) {
      out_.facts.functions.insert(node.get(key::kName).to_string());
      function_body(node);
    } else if (type == kind::kClassDef) {
      if (const Mixed* props = node.find(key::kProperties))
        for (const Entry& p : props->items()) out_.facts.function_assigned.insert(p.key);
      for (const Mixed* method : elements(node.find(key::kMethods))) function_body(*method);
    } else {
      expr(node, in_fn);
    }
  }

  void function_body(const Mixed& node) {
    for (const Mixed* param : elements(node.find(key::kParams))) {
      if (param->node_type() == kind::kAssignment) {
        target(param->get(key::kLeft), true);
        expr(param->get(key::kRight), true);
      } else {
        target(*param, true);
      }
    }
    block(node.get(key::kBody), true);
  }

  void assigned(const std::string& name, bool in_fn) {
    (in_fn ? out_.facts.function_assigned : out_.facts.top_assigned).insert(name);
  }

  void read(const Mixed& token, bool in_fn) {
    std::string name = token.node_name();
    if (name == "answer_var" || name == "_list_params") return;
    // A node the parser made without a position cannot be shown; a later
    // read of the same name will be.
    if (number_at(token, "l") < 1) return;
    if (!seen_reads_.insert({name, in_fn}).second) return;
    out_.facts.reads.push_back(
        NameUse{name, number_at(token, "l"), number_at(token, "c"), in_fn});
  }

  void global_read(const Mixed& token, bool in_fn) {
    std::string name = "$" + token.node_name().substr(2);
    if (!seen_globals_.insert(name).second) return;
    out_.facts.global_reads.push_back(
        NameUse{name, number_at(token, "l"), number_at(token, "c"), in_fn});
  }

  // The left side of an assignment, a loop variable or a parameter.
  void target(const Mixed& e, bool in_fn) {
    if (is_token_of(e, "var")) {
      if (e.node_name() != "answer_var") assigned(e.node_name(), in_fn);
    } else if (is_token_of(e, "var_global")) {
      global_read(e, in_fn);  // the global must exist already
    } else if (e.node_type() == kind::kComplexValue) {
      assigned(e.get(key::kName).to_string(), in_fn);
      indexes(e, in_fn);
    } else {
      expr(e, in_fn);
    }
  }

  // The indexes of a complex value; a property step is a "properties" token
  // followed by the property's name, which is no variable.
  void indexes(const Mixed& e, bool in_fn) {
    std::vector<const Mixed*> list = elements(e.find(key::kIndexes));
    for (size_t k = 0; k < list.size(); ++k) {
      if (is_token_of(*list[k], "string") && list[k]->node_name() == "properties") {
        ++k;
        continue;
      }
      expr(*list[k], in_fn);
    }
  }

  void expr(const Mixed& e, bool in_fn) {
    if (!e.is_array()) return;
    if (is_token(e)) {
      std::string kind = e.node_type();
      if (kind == kind::kVar) read(e, in_fn);
      else if (kind == kind::kVarGlobal) global_read(e, in_fn);
      return;
    }
    std::string type = e.node_type();
    if (type == kind::kExpr) {
      expr_body(elements(e.find(key::kBody)), in_fn);
    } else if (type == kind::kAssignment) {
      target(e.get(key::kLeft), in_fn);
      expr(e.get(key::kRight), in_fn);
    } else if (type == kind::kComplexValue) {
      read(e, in_fn);
      indexes(e, in_fn);
    } else if (type == kind::kFunctionCall) {
      call(e, in_fn);
    } else if (type == kind::kFuncDef || type == kind::kClassDef || type == kind::kBlock) {
      statement(e, in_fn);
    } else {
      // Arrays, inline conditions, method calls, throws, object creation and
      // chained assignments: every part is an expression.
      for (const Entry& entry : e.items())
        if (entry.value.is_array()) expr(entry.value, in_fn);
    }
  }

  void expr_body(const std::vector<const Mixed*>& body, bool in_fn) {
    check_operators(body);
    std::vector<bool> stored(body.size(), false);
    for (size_t k = 0; k < body.size(); ++k) {
      if (!is_token_of(*body[k], "operator") || !is_assigning_operator(body[k]->node_name()))
        continue;
      // `$i++`, `$s .: "x"` store into the variable before them; `++$i`
      // into the one after.
      size_t at = k > 0 && is_token_of(*body[k - 1], "var") ? k - 1 : k + 1;
      if (at < body.size() && is_token_of(*body[at], "var")) {
        assigned(body[at]->node_name(), in_fn);
        stored[at] = true;
      }
    }
    for (size_t k = 0; k < body.size(); ++k) {
      if (stored[k]) continue;
      if (k == 0 && is_token_of(*body[k], "keyword")) continue;
      // `$obj >> $name` names a property, not a variable.
      if (k > 0 && is_operator_token(*body[k - 1], ">>") && is_token_of(*body[k], "var")) continue;
      expr(*body[k], in_fn);
    }
  }

  void check_operators(const std::vector<const Mixed*>& body) {
    for (size_t k = 0; k < body.size(); ++k) {
      if (!is_token_of(*body[k], "operator")) continue;
      std::string op = body[k]->node_name();
      if (op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") {
        for (size_t side : {k - 1, k + 1}) {
          if (side >= body.size() || !is_token_of(*body[side], "string")) continue;
          std::string text = body[side]->node_name();
          if (number_at(*body[side], "l") == 0 || is_numeric_text(text)) continue;
          if (op == "!=") report_at(CheckKind::kStringInequality, *body[k], text);
          else report_at(CheckKind::kStringOrdering, *body[k], op);
          break;
        }
      }
    }
    if (body.size() != 3 || !is_token_of(*body[1], "operator")) return;
    // A group the parser made by precedence has no position of its own; a
    // bracketed one has.
    auto grouped_with = [](const Mixed& e, auto accept) -> const Mixed* {
      if (e.node_type() != kind::kExpr || e.find(key::kLine)) return nullptr;
      std::vector<const Mixed*> inner = elements(e.find(key::kBody));
      if (inner.size() == 3 && is_token_of(*inner[1], "operator") && accept(inner[1]->node_name()))
        return inner[1];
      return nullptr;
    };
    auto is_sum = [](const std::string& op) { return op == "+" || op == "-" || op == "."; };
    auto is_equals = [](const std::string& op) { return op == "="; };
    std::string op = body[1]->node_name();
    for (const Mixed* side : {body[0], body[2]}) {
      const Mixed* at = op == "=" && grouped_with(*side, is_sum) ? body[1]
                        : is_sum(op)                            ? grouped_with(*side, is_equals)
                                                                : nullptr;
      if (at) {
        report_at(CheckKind::kEqualsInSum, *at, render_parts(body));
        return;
      }
    }
  }

  void call(const Mixed& node, bool in_fn) {
    std::string name = node.get(key::kName).to_string();
    int32_t line = number_at(node, "l");
    int32_t column = number_at(node, "c");
    // The node carries the position of the statement's first token; the
    // function's own token is on the same line.
    auto found = function_tokens_.find(line);
    if (found != function_tokens_.end())
      for (const Token& t : found->second)
        if (t.token == name) {
          column = t.column;
          break;
        }
    std::vector<const Mixed*> args = elements(node.find(key::kArgs));
    if (name == "@include") {
      std::vector<const Mixed*> body =
          args.empty() ? std::vector<const Mixed*>{} : elements(args[0]->find(key::kBody));
      if (body.size() == 1 && is_token_of(*body[0], "string"))
        out_.facts.includes.push_back(NameUse{body[0]->node_name(), line, column, in_fn});
      else
        out_.facts.dynamic_include = true;
    }
    if (name == "@thread_get_args" || name == "@thread_return") out_.facts.thread_script = true;
    if (seen_calls_.insert(name).second)
      out_.facts.calls.push_back(NameUse{name, line, column, in_fn});
    for (const Mixed* a : args) expr(*a, in_fn);
  }

 private:
  const std::string& source_;
  CheckedScript& out_;
  std::vector<std::string> physical_;
  int try_depth_ = 0;
  char indent_char_ = 0;
  bool mixed_files_reported_ = false;
  std::map<int32_t, std::vector<Token>> function_tokens_;
  std::set<std::pair<std::string, bool>> seen_reads_;
  std::set<std::string> seen_globals_;
  std::set<std::string> seen_calls_;
};

// Properties every exception object has, so methods of exception classes
// may read them.
const char* const kExceptionProperties[] = {"$msg", "$token", "$line", "$column"};

}  // namespace

const CheckText& check_text(CheckKind kind) { return kTexts[static_cast<size_t>(kind)]; }

std::vector<std::string> source_lines(const std::string& source) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    lines.push_back(source.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string fill_subject(const char* text, const std::string& subject) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '{' && p[1] == '}') {
      out += subject;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

CheckedScript check_script(const std::string& source) {
  CheckedScript out;
  Checker checker(source, out);
  TokenLines tokens;
  try {
    tokens = tokenize(source + "\n");
  } catch (const QuelvarException& e) {
    const Mixed& props = e.object().get(key::kProperties);
    checker.report_syntax_error(Checker::exception_message(e.object()),
                                number_at(props, "$line"), number_at(props, "$column"),
                                [&] { return checker.locate_open_string(); });
    return out;
  }
  checker.check_lines(tokens);
  Mixed tree;
  try {
    tree = parse_script(tokens);
  } catch (const QuelvarException& e) {
    std::string message = Checker::exception_message(e.object());
    const Mixed* props = e.object().find(key::kProperties);
    checker.report_syntax_error(message, props ? number_at(*props, "$line") : -1,
                                props ? number_at(*props, "$column") : -1,
                                [&] { return checker.locate_parse_error(tokens, message); });
    return out;
  } catch (const InternalException& e) {
    // The parser's internal errors come from expressions with a part
    // missing; their own text is kept for reference.
    checker.report_syntax_error(e.message, -1, -1,
                                [&] { return checker.locate_parse_error(tokens, e.message); });
    out.findings.back().subject = "an expression has an empty part (" + e.message + ")";
    return out;
  }
  checker.index_function_tokens(tokens);
  try {
    checker.block(tree, false);
    out.parsed = true;
  } catch (const InternalException&) {
    // A tree of a shape the walk does not know: its facts are incomplete,
    // so names are not judged.
  }
  return out;
}

std::vector<Finding> check_names(const ScriptFacts& script,
                                 const std::vector<const ScriptFacts*>& included) {
  std::vector<Finding> out;
  // An include whose path is computed may define anything.
  if (script.dynamic_include) return out;
  std::set<std::string> functions = script.functions;
  std::set<std::string> in_functions = script.function_assigned;
  for (const char* p : kExceptionProperties) in_functions.insert(p);
  for (const ScriptFacts* f : included) {
    if (f->dynamic_include) return out;
    functions.insert(f->functions.begin(), f->functions.end());
    // An included file's top level runs as a call of include, so what it
    // assigns there is local to that call, like a function's variables.
    in_functions.insert(f->top_assigned.begin(), f->top_assigned.end());
    in_functions.insert(f->function_assigned.begin(), f->function_assigned.end());
  }
  for (const NameUse& c : script.calls)
    if (!find_builtin(c.name) && !functions.count(c.name))
      out.push_back(Finding{CheckKind::kUndefinedFunction, c.line, c.column, c.name, ""});
  const std::set<std::string>& top = script.top_assigned;
  for (const NameUse& r : script.reads) {
    if (r.in_function) {
      if (in_functions.count(r.name)) continue;
      CheckKind kind = top.count(r.name) ? CheckKind::kTopLevelInFunction
                                         : CheckKind::kUnassignedVariable;
      out.push_back(Finding{kind, r.line, r.column, r.name, ""});
    } else if (!top.count(r.name) && !script.thread_script) {
      // A script thread starts with a copy of its starter's globals.
      std::string hint = in_functions.count(r.name)
                             ? "only functions assign it, and their variables end with the call"
                             : "";
      out.push_back(Finding{CheckKind::kUnassignedVariable, r.line, r.column, r.name, hint});
    }
  }
  if (!script.thread_script)
    for (const NameUse& g : script.global_reads)
      if (!top.count(g.name))
        out.push_back(Finding{CheckKind::kUnassignedVariable, g.line, g.column, "$" + g.name, ""});
  return out;
}

}  // namespace qv
