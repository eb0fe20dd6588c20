// Tokenizer: each scanning rule, logical lines and levels, positions, the
// syntax errors, and the derived operator tables. Token streams are compared
// in a compact text form: one line per logical line, "[index/level]" and then
// kind'text' per token (with @line:column where positions matter).
#include <gtest/gtest.h>

#include "front/tokenizer.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {
namespace {

std::string visible(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string show(const TokenLines& lines, bool positions = false) {
  std::string out;
  for (const auto& [index, line] : lines) {
    if (!out.empty()) out += "\n";
    out += "[" + std::to_string(index) + "/" + std::to_string(line.level) + "]";
    for (const Token& t : line.tokens) {
      out += " " + t.type + "'" + visible(t.token) + "'";
      if (positions) out += "@" + std::to_string(t.line) + ":" + std::to_string(t.column);
    }
  }
  return out;
}

struct Case {
  const char* source;
  const char* tokens;
};

void expect_tokens(const std::vector<Case>& cases, bool positions) {
  apply_language_directive("");  // canonical words
  for (const Case& c : cases) EXPECT_EQ(show(tokenize(c.source), positions), c.tokens) << visible(c.source);
}

TEST(Tokenizer, ScanningRules) {
  expect_tokens({
      // assignment colon, spaces, numbers, operators
      {"$x: 1\n", "[0/0] var'$x' assignment':' spaces' ' number'1'"},
      {"a::b\n", "[0/0] string'a' operator'::' string'b'"},
      {"a:\n", "[0/0] string'a' assignment':'"},
      {"===\n", "[0/0] operator'==' operator'='"},
      {"a!==b\n", "[0/0] string'a' operator'!==' string'b'"},
      {"+:-:**[]<>->=>..,\n",
       "[0/0] operator'+:' operator'-:' operator'**' operator'[]' operator'<>' operator'->' "
       "operator'=>' operator'..' operator','"},
      {"a & b|c\n", "[0/0] string'a' spaces' ' other0'&' spaces' ' string'b' other0'|' string'c'"},
      {"&&||\n", "[0/0] operator'&&' operator'||'"},
      {"~_`\r\n", "[0/0] other'~' other'_' other'`' other'\\r'"},
      {"1.5 1. .5 -3 007\n",
       "[0/0] number'1.5' spaces' ' number'1.' spaces' ' operator'.' number'5' spaces' ' "
       "operator'-' number'3' spaces' ' number'007'"},
      // a tab ends a run of spaces and starts the next one
      {"a \t  b\n", "[0/0] string'a' spaces' ' spaces'\\t  ' string'b'"},
      // sigils
      {"$? $@ $$g $$ $1 $_a\n",
       "[0/0] var'answer_var' spaces' ' var'_list_params' spaces' ' var_global'$$g' spaces' ' "
       "var_global'$$' spaces' ' var'$1' spaces' ' var'$_a'"},
      {"@f @@1 @@ @$v ^C\n",
       "[0/0] function'@f' spaces' ' function_self'@@1' spaces' ' function_self'@@' spaces' ' "
       "function_var'@$v' spaces' ' class'^C'"},
      // words: keywords, modifiers, truth values, bare strings
      {"if iffy True true false private x_1\n",
       "[0/0] keyword'if' spaces' ' string'iffy' spaces' ' string'True' spaces' ' bool'true' "
       "spaces' ' bool'false' spaces' ' modifier'private' spaces' ' string'x_1'"},
      {"über straße\n", "[0/0] string'über' spaces' ' string'straße'"},
      {"٣\n", "[0/0] other'٣'"},  // a digit of category N starts no word
      // bare texts: a word or a backslash followed by escapes and word chars
      {"hello\\ world\n", "[0/0] string'hello world'"},
      {"a\\nb\\tc\\-d\n", "[0/0] string'a\\nb\\tc-d'"},
      {"\\n1x \\+ \\\\\n", "[0/0] string'\\n1x' spaces' ' string'+' spaces' ' string'\\'"},
      {"ab\\", "[0/0] string'ab'"},  // a backslash ending the text is dropped
      // quoted literals
      {R"("a\qb\n\t\\\"c")" "\n", R"([0/0] string'a\qb\n\t\"c')"},
      {R"('a\nb\'c\\d\"')" "\n", R"([0/0] string'a\nb'c\d\"')"},
      {"\"\" ''\n", "[0/0] string'' spaces' ' string''"},
      {"\"a\nb;c\" d\n", "[0/0] string'a\\nb;c' spaces' ' string'd'"},
      // comments
      {"word # note\n", "[0/0] string'word'"},
      {"word // note\n", "[0/0] string'word'"},
      {"/*/ word\n", "[0/0] spaces' ' string'word'"},
      {"a /* x\n y */ b\nc\n", "[0/0] string'a' spaces' ' spaces' ' string'b'\n[1/0] string'c'"},
      {"a /* never closed\nb\n", "[0/0] string'a' spaces' '"},
      {"a/b\n", "[0/0] string'a' operator'/' string'b'"},
      // three points are skipped; the line feed after them still ends the line
      {"a ... b\n", "[0/0] string'a' spaces' ' spaces' ' string'b'"},
      {"a ...\n  b\n", "[0/0] string'a'\n[1/0] string'b'"},
  }, false);
}

TEST(Tokenizer, LogicalLinesAndLevels) {
  expect_tokens({
      {"a; b\n", "[0/0] string'a'\n[1/0] spaces' ' string'b'"},
      {"    a;b\n", "[0/0] spaces'    ' string'a'\n[1/0] string'b'"},  // first line: level 0
      {"x\n  y\n\tz\n   w\n\t  v\n        u\n",
       "[0/0] string'x'\n[1/0] string'y'\n[2/1] string'z'\n[3/0] string'w'\n[4/1] string'v'\n"
       "[5/2] string'u'"},
      {"  a;b\n    c;d\n", "[0/0] spaces'  ' string'a'\n[1/0] string'b'\n[2/1] string'c'\n[3/1] string'd'"},
      // blank and whitespace-only lines make no lines and no indexes
      {"a\n\n  \n\t\n    b\n\n", "[0/0] string'a'\n[1/1] string'b'"},
      // an empty statement keeps its index; a comment-only line is dropped
      {"a;;b\n# only a comment\nc\n", "[0/0] string'a'\n[2/0] string'b'\n[4/0] string'c'"},
      // trailing spaces go only when a line feed ends the line
      {"a  \n", "[0/0] string'a'"},
      {"a  ", "[0/0] string'a' spaces'  '"},
      {"a ;b\n", "[0/0] string'a' spaces' '\n[1/0] string'b'"},
      {"", ""},
      {"\n\n", ""},
  }, false);
}

TEST(Tokenizer, PositionsCountCodePoints) {
  expect_tokens({
      {"$x: 1\n@echo \"é\", $x\n",
       "[0/0] var'$x'@1:1 assignment':'@1:3 spaces' '@1:4 number'1'@1:5\n"
       "[1/0] function'@echo'@2:1 spaces' '@2:6 string'é'@2:7 operator','@2:10 "
       "spaces' '@2:11 var'$x'@2:12"},
      // a literal spanning lines: what follows it is on the next physical line
      {"\"a\nbc\" ñ d\n", "[0/0] string'a\\nbc'@1:1 spaces' '@2:4 string'ñ'@2:5 spaces' '@2:6 string'd'@2:7"},
      // a bare text starts at the character after its backslash
      {"  \\x\n", "[0/0] spaces'  '@1:1 string'x'@1:4"},
      {"a\n\t\tx\n", "[0/0] string'a'@1:1\n[1/2] string'x'@2:3"},
  }, true);
}

TEST(Tokenizer, SyntaxErrors) {
  struct Row {
    const char* source;
    const char* message;
    const char* token;
    int line, column;
  };
  apply_language_directive("");
  for (const Row& r : {
           Row{"$ x\n", "wrong var format", "$", 1, 1},
           Row{"ok\n  ñ $-\n", "wrong var format", "$", 2, 5},
           Row{"@1f\n", "wrong function format", "@1f", 1, 1},
           Row{"x @ y\n", "wrong function format", "@", 1, 3},
           Row{"^ C\n", "wrong class format", "^", 1, 1},
           Row{"x 1.2.3\n", "wrong number format, more than 1 point", "1.2.3", 1, 3},
           Row{"1..2\n", "wrong number format, more than 1 point", "1..2", 1, 1},
           Row{"\"abc\\\"\n", "Unexpected EOF", "abc\"\n", -1, -1},
           Row{"x\n'a\nb\n", "Unexpected EOF", "a\nb\n", -1, -1},
           // without a final line feed the end lies just past the last column
           Row{"'ab", "Unexpected EOF", "ab", 1, 4},
       }) {
    try {
      tokenize(r.source);
      ADD_FAILURE() << "no error for " << visible(r.source);
    } catch (const QuelvarException& e) {
      const Mixed& obj = e.object();
      EXPECT_EQ(obj.get("class").text(), "^SyntaxErrorException");
      const Mixed& props = obj.get("properties");
      EXPECT_EQ(props.get("$msg").text(), r.message) << visible(r.source);
      EXPECT_EQ(props.get("$token").text(), r.token) << visible(r.source);
      EXPECT_EQ(props.get("$line").to_string(), std::to_string(r.line)) << visible(r.source);
      EXPECT_EQ(props.get("$column").to_string(), std::to_string(r.column)) << visible(r.source);
    }
  }
}

TEST(Tokenizer, BrokenUtf8NeverFails) {
  // Bad bytes are single characters of kind "other" and keep their bytes.
  TokenLines lines = tokenize("a\xFF" "b \"\xC3\"\n");
  EXPECT_EQ(show(lines), "[0/0] string'a' other'\xFF' string'b' spaces' ' string'\xC3'");
}

TEST(Tokenizer, DerivedOperatorTables) {
  build_operator_tables();
  build_operator_tables();  // idempotent
  EXPECT_EQ(operator_list().size(), 46u);
  // In list order: "[" comes with "[]", "]" only with the late "]".
  const std::vector<std::string> first = {":", "=", ">", "<", "!", ".", ",", "+", "-", "*", "/",
                                          "%", "[", "?", "&", "|", "(", ")", "{", "}", "]"};
  EXPECT_EQ(operator_first_characters(), first);
  const auto& by_length = operators_by_length();
  ASSERT_EQ(by_length.size(), 3u);
  EXPECT_EQ(by_length.at(3), std::vector<std::string>{"!=="});
  EXPECT_EQ(by_length.at(1).size(), 19u);  // "==" and ":" are listed twice in the list
  EXPECT_EQ(by_length.at(2).front(), "::");
  EXPECT_EQ(by_length.at(2).back(), "**");
}

}  // namespace
}  // namespace qv
