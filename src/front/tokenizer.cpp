// The tokenizer. The source is decoded once into code points; a scanner walks
// them applying its rules in a fixed order (the first rule that matches at a
// position wins) and builds the logical lines. Positions and columns count
// code points.
#include "front/tokenizer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "value/codepoint.h"
#include "value/error_trail.h"
#include "value/exception_classes.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {

namespace {

// The operator list, in its fixed order; "==" and ":" are listed twice.
const std::vector<std::string> kOperators = {
    ":",  "::", "=",  "==", ">",  "<",  "==", "!==", ".",  ",",  ":",  "+",
    ">=", "<=", "!=", "!",  "-",  "*",  "/",  "%",   "+:", "++", "-:", "--",
    ".:", "[]", "*:", "/:", "%:", "<>", "?",  "=>",  "->", ">>", "<<", "..",
    "&&", "||", "|&", "(",  ")",  "{",  "}",  "[",   "]",  "**"};

bool is_keyword(const std::string& word) {
  static const std::unordered_set<std::string> kKeywords = {
      "if",     "else",  "class", "do",   "while",   "break", "use",    "switch",
      "new",    "continue", "return", "include", "throw", "try",  "catch",  "finally",
      "defcat", "deffin", "elif", "case", "for",     "times", "from",   "to",
      "foreach", "as",   "at",    "borrow"};
  return kKeywords.count(word) != 0;
}

bool is_modifier(const std::string& word) {
  return word == "private" || word == "public" || word == "static";
}

struct OperatorTables {
  std::vector<std::string> first_characters;
  std::map<int, std::vector<std::string>> by_length{{1, {}}, {2, {}}, {3, {}}};
  // The same, in the forms the scanner compares with.
  std::array<bool, 128> is_first{};
  std::array<std::vector<std::u32string>, 4> by_length_cps;
};

OperatorTables g_operator_tables;
std::once_flag g_operator_tables_once;

const OperatorTables& operator_tables() {
  build_operator_tables();
  return g_operator_tables;
}

constexpr char kSpaces[] = "spaces";
constexpr char32_t kNone = 0x110000;  // what the scanner sees past the end

// One run of the scanner over one source text.
class Scanner {
 public:
  explicit Scanner(const std::string& source)
      : source_(source),
        text_(source),
        cps_(text_.cps),
        n_(cps_.size()),
        lines_(cps_),
        ops_(operator_tables()),
        language_(current_language_tables()) {}

  TokenLines run() {
    while (p_ < n_) step();
    if (!current_.tokens.empty()) result_.emplace(line_index_, std::move(current_));
    return std::move(result_);
  }

 private:
  char32_t at(size_t i) const { return i < n_ ? cps_[i] : kNone; }
  bool looking_at(size_t i, std::u32string_view s) const {
    return cps_.compare(i, s.size(), s) == 0;
  }
  static bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }
  std::string slice(size_t from, size_t to) const {
    return std::string(text_.slice(source_, from, to));
  }
  size_t word_end(size_t i) const {
    while (i < n_ && is_word_char(cps_[i])) ++i;
    return i;
  }
  std::string translate(const std::string& word) const {
    return language_->words.empty() ? word : language_->word(word);
  }

  void add(std::string text, const char* type, size_t position) {
    LineColumn lc = lines_.at(static_cast<long long>(position));
    current_.tokens.push_back(Token{std::move(text), type, lc.line, lc.column});
  }

  [[noreturn]] void fail(const char* message, const std::string& token, size_t position) const {
    throw QuelvarException(make_exception_at_offset(exception_class::kSyntaxError, message, token,
                                                    static_cast<long long>(position), source_));
  }

  // A literal that runs to the end of the text: reported as found at the
  // end (where there is no position), noted as the literal's opening quote.
  [[noreturn]] void fail_unclosed(const std::string& text) const {
    const Mixed at_quote =
        make_exception_at_offset("", "", "", static_cast<long long>(p_), source_).get("properties");
    throw_noting_position(
        QuelvarException(make_exception_at_offset(exception_class::kSyntaxError, "Unexpected EOF", text,
                                                  static_cast<long long>(n_), source_)),
        at_quote.get("$line").to_int(), at_quote.get("$column").to_int(),
        std::string(1, static_cast<char>(cps_[p_])), explain::unclosed_text());
  }

  void start_line(int32_t level) {
    if (!current_.tokens.empty()) result_.emplace(line_index_, std::move(current_));
    current_ = TokenLine{};
    current_.level = level;
    ++line_index_;
  }

  void step() {
    const char32_t c = cps_[p_];
    if (c == U'\n') return end_of_line();
    if (c == U';') {
      start_line(current_.level);
      ++p_;
      return;
    }
    if (looking_at(p_, U"...")) {
      p_ += 3;
      return;
    }
    if (c == U':' && at(p_ + 1) != U':') {
      add(":", "assignment", p_);
      ++p_;
      return;
    }
    if (is_blank(c)) {
      // A tab ends the run and starts the next one; spaces extend it.
      size_t e = p_ + 1;
      while (at(e) == U' ') ++e;
      add(slice(p_, e), kSpaces, p_);
      p_ = e;
      return;
    }
    if (c == U'\\') return bare_text();
    if (c == U'$') return variable();
    if (c == U'@') return function();
    if (c == U'^') return class_name();
    if (is_ascii_digit(c)) return number();
    if (c == U'"' || c == U'\'') return quoted(c);
    if (c == U'#' || looking_at(p_, U"//")) {
      while (p_ < n_ && cps_[p_] != U'\n') ++p_;  // the line feed ends the line
      return;
    }
    if (looking_at(p_, U"/*")) {
      // The search starts right after the opening "/", so "/*/" is closed.
      size_t close = cps_.find(U"*/", p_ + 1);
      p_ = close == std::u32string::npos ? n_ : close + 2;
      return;
    }
    if (is_letter(c)) return word();
    if (c < 128 && ops_.is_first[c]) return operator_token();
    add(slice(p_, p_ + 1), "other", p_);
    ++p_;
  }

  // A line feed: skip blank lines, trim the line's trailing spaces, start the
  // next line with the level of its leading whitespace.
  void end_of_line() {
    for (;;) {
      size_t k = p_ + 1;
      while (k < n_ && is_blank(cps_[k])) ++k;
      if (k >= n_ || cps_[k] != U'\n') break;
      p_ = k;
    }
    while (!current_.tokens.empty() && current_.tokens.back().type == kSpaces)
      current_.tokens.pop_back();
    size_t k = p_ + 1;
    long long width = 0;
    for (; k < n_ && is_blank(cps_[k]); ++k) width += cps_[k] == U'\t' ? 4 : 1;
    start_line(static_cast<int32_t>(std::min<long long>(width / 4, INT32_MAX)));
    p_ = k;
  }

  static char32_t escaped(char32_t c) {
    return c == U'n' ? U'\n' : c == U't' ? U'\t' : c;
  }

  // Appends backslash escapes and word characters from i on to a bare text;
  // returns the position after them. A backslash ending the source is dropped.
  size_t continue_bare(std::string& text, size_t i) const {
    while (i < n_) {
      if (cps_[i] == U'\\') {
        if (i + 1 < n_) append_utf8(text, escaped(cps_[i + 1]));
        i += 2;
      } else if (is_word_char(cps_[i])) {
        append_utf8(text, cps_[i++]);
      } else {
        break;
      }
    }
    return std::min(i, n_);
  }

  // A backslash starts a bare text: the escape it begins, then more escapes
  // and word characters.
  void bare_text() {
    std::string text;
    if (p_ + 1 < n_) append_utf8(text, escaped(cps_[p_ + 1]));
    const size_t end = continue_bare(text, std::min(p_ + 2, n_));
    add(std::move(text), "string", p_ + 1);
    p_ = end;
  }

  void variable() {
    const char32_t next = at(p_ + 1);
    if (next == U'?' || next == U'@') {
      add(next == U'?' ? "answer_var" : "_list_params", "var", p_);
      p_ += 2;
      return;
    }
    if (next == U'$') {
      const size_t e = word_end(p_ + 2);
      add(slice(p_, e), "var_global", p_);
      p_ = e;
      return;
    }
    const size_t e = word_end(p_ + 1);
    if (e == p_ + 1) fail("wrong var format", "$", p_);
    add("$" + translate(slice(p_ + 1, e)), "var", p_);
    p_ = e;
  }

  void function() {
    const char32_t next = at(p_ + 1);
    if (next == U'@' || next == U'$') {
      const size_t e = word_end(p_ + 2);
      add(slice(p_, e), next == U'@' ? "function_self" : "function_var", p_);
      p_ = e;
      return;
    }
    const size_t e = word_end(p_ + 1);
    const std::string name = slice(p_ + 1, e);
    if (name.empty() || is_ascii_digit(cps_[p_ + 1])) fail("wrong function format", "@" + name, p_);
    add("@" + translate(name), "function", p_);
    p_ = e;
  }

  void class_name() {
    const size_t e = word_end(p_ + 1);
    if (e == p_ + 1) fail("wrong class format", "^", p_);
    add(translate(slice(p_, e)), "class", p_);
    p_ = e;
  }

  void number() {
    size_t e = p_;
    int points = 0;
    for (; e < n_ && (is_ascii_digit(cps_[e]) || cps_[e] == U'.'); ++e) points += cps_[e] == U'.';
    std::string run = slice(p_, e);
    if (points > 1) fail("wrong number format, more than 1 point", run, p_);
    add(std::move(run), "number", p_);
    p_ = e;
  }

  // A quoted literal. Inside double quotes \n, \t, \\ and \" are escapes;
  // inside single quotes only \\ and \'. Any other backslash stays as
  // written. Line feeds belong to the literal.
  void quoted(char32_t quote) {
    std::string text;
    size_t i = p_ + 1;
    for (;;) {
      if (i >= n_) fail_unclosed(text);
      const char32_t c = cps_[i];
      if (c == quote) break;
      if (c == U'\\' && i + 1 < n_) {
        const char32_t d = cps_[i + 1];
        if (d == U'\\' || d == quote || (quote == U'"' && (d == U'n' || d == U't'))) {
          append_utf8(text, escaped(d));
          i += 2;
          continue;
        }
      }
      append_utf8(text, c);
      ++i;
    }
    add(std::move(text), "string", p_);
    p_ = i + 1;
  }

  // A word: keyword, modifier or truth value by its translation, else a bare
  // string kept as written.
  void word() {
    const size_t e = word_end(p_);
    std::string written = slice(p_, e);
    std::string t = translate(written);
    if (is_keyword(t)) {
      add(std::move(t), "keyword", p_);
    } else if (is_modifier(t)) {
      add(std::move(t), "modifier", p_);
    } else if (t == "true" || t == "false") {
      add(std::move(t), "bool", p_);
    } else {
      const size_t end = continue_bare(written, e);
      add(std::move(written), "string", p_);
      p_ = end;
      return;
    }
    p_ = e;
  }

  // The longest operator at p; a character that only begins operators
  // (a lone "&" or "|") is "other0".
  void operator_token() {
    for (int len = 3; len >= 1; --len)
      for (const std::u32string& op : ops_.by_length_cps[len])
        if (looking_at(p_, op)) {
          add(encode_utf8(op), "operator", p_);
          p_ += op.size();
          return;
        }
    add(slice(p_, p_ + 1), "other0", p_);
    ++p_;
  }

  const std::string& source_;
  const DecodedText text_;
  const std::u32string& cps_;
  const size_t n_;
  const LineIndex lines_;
  const OperatorTables& ops_;
  const std::shared_ptr<const LanguageTables> language_;

  size_t p_ = 0;
  int32_t line_index_ = 0;
  TokenLine current_;
  TokenLines result_;
};

}  // namespace

void build_operator_tables() {
  std::call_once(g_operator_tables_once, [] {
    OperatorTables& t = g_operator_tables;
    for (const std::string& op : kOperators) {
      const std::string first = op.substr(0, 1);
      if (std::find(t.first_characters.begin(), t.first_characters.end(), first) ==
          t.first_characters.end()) {
        t.first_characters.push_back(first);
        t.is_first[static_cast<unsigned char>(first[0])] = true;
      }
      const int len = static_cast<int>(cp_count(op));
      std::vector<std::string>& same = t.by_length[len];
      if (std::find(same.begin(), same.end(), op) == same.end()) {
        same.push_back(op);
        t.by_length_cps[len].push_back(decode_utf8(op));
      }
    }
  });
}

const std::vector<std::string>& operator_list() { return kOperators; }
const std::vector<std::string>& operator_first_characters() {
  return operator_tables().first_characters;
}
const std::map<int, std::vector<std::string>>& operators_by_length() {
  return operator_tables().by_length;
}

TokenLines tokenize(const std::string& source) { return Scanner(source).run(); }

}  // namespace qv
