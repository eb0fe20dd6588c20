// Blocks and control flow: statement splitting by indentation, if/elif/else,
// while, the three for forms and foreach, with their node shapes, stamps and
// errors.
#include "interp/interpreter.h"
#include "parser_test_util.h"

using namespace qv;
using namespace qv::test;

TEST(ParserStatements, Blocks) {
  Mixed empty = parse_script({});
  EXPECT_EQ(show(empty), "(block body=[])");
  EXPECT_EQ(stamp(empty), "@0:0");
  expect_trees(
      {
          // ";" splits a line into two statements.
          {"$a: 1; $b: 2", "(block body=[(assignment left=$a right=(1) return=(1)) "
                           "(assignment left=$b right=(2) return=(2))])"},
          // A deeper line under a plain statement is just the next statement.
          {"@f\n    @g", "(block body=[(function_call name=@f args=[]) (function_call name=@g args=[])])"},
          // Keywords without a statement of their own are plain expressions.
          {"else\nbreak\ndeffin", "(block body=[(else) (break) (deffin)])"},
          // An empty string literal stays part of its statement.
          {"@echo \"\"", "(block body=[(function_call name=@echo args=[(\"\")])])"},
          {"\"\"", "(block body=[(\"\")])"},
      },
      true);
  // A statement is stamped at its first non-blank token, the block at its
  // first line's first token.
  Mixed root = parse_text("while 1\n    \"\" . 1\n    @f");
  EXPECT_EQ(stamp(root), "while@1:1");
  const Mixed& body = root.get("body").get("0").get("body");
  EXPECT_EQ(stamp(body), "@2:5");  // the empty string literal
  EXPECT_EQ(stamp(body.get("body").get("0")), ".@2:8");
}

TEST(ParserStatements, ControlFlow) {
  expect_trees(
      {
          {"if $a\n    @f 1\nelif $b\n    @f 2\nelif $c\n    @f 3\nelse\n    @f 4",
           "(block body=[(ifs ifs=[{condition=($a) body=(block body=[(function_call name=@f args=[(1)])])} "
           "{condition=($b) body=(block body=[(function_call name=@f args=[(2)])])} "
           "{condition=($c) body=(block body=[(function_call name=@f args=[(3)])])}] "
           "else=(block body=[(function_call name=@f args=[(4)])]))])"},
          // An empty branch body; an elif directly below still joins; an else
          // line carrying more than the keyword is the next statement.
          {"if $a\nelif $b\n    2\nelse if $c\n    3",
           "(block body=[(ifs ifs=[{condition=($a) body=(block body=[])} "
           "{condition=($b) body=(block body=[(2)])}] else=(block body=[])) (else if $c) (3)])"},
          {"while $i < 3\n    $i++", "(block body=[(while condition=($i < 3) body=(block body=[($i ++)]))])"},
          {"for 3 times\n    @f",
           "(block body=[(for init=(assignment left=$_time right=(0) return=(0)) increment=($_time ++) "
           "terminate=($_time < 3) body=(block body=[(function_call name=@f args=[])]))])"},
          {"for 10 $i\n    @f $i",
           "(block body=[(for init=(assignment left=$i right=(0) return=(0)) increment=($i ++) "
           "terminate=($i < 10) body=(block body=[(function_call name=@f args=[($i)])]))])"},
          {"for $i: 0, $i < (@len $a), $i++",
           "(block body=[(for init=(assignment left=$i right=(0) return=(0)) increment=($i ++) "
           "terminate=($i < (function_call name=@len args=[($a)])) body=(block body=[]))])"},
          {"for $i: 0, $i < 3, $i++,", "(block body=[(for init=(assignment left=$i right=(0) return=(0)) "
                                       "increment=($i ++) terminate=($i < 3) body=(block body=[]))])"},
          {"foreach $arr\n    @f",
           "(block body=[(foreach arr=($arr) k=$_key v=$_value body=(block body=[(function_call name=@f args=[])]))])"},
          {"foreach $arr as $v", "(block body=[(foreach arr=($arr) k=$_key v=$v body=(block body=[]))])"},
          {"foreach @keys $arr as $k\t$$v",
           "(block body=[(foreach arr=(function_call name=@keys args=[($arr)]) k=$k v=$$v body=(block body=[]))])"},
      },
      true);
  // Node keys in order, and the statement stamp after them.
  Mixed loop = statement("foreach $arr as $v");
  EXPECT_EQ(keys_of(loop), "type arr k v body token l c ");
  EXPECT_EQ(stamp(loop.get("v")), "$v@1:17");
  EXPECT_EQ(stamp(loop.get("k")), "$_key@0:0");
  // Generated counter tokens have their place in the generated text.
  Mixed counted = statement("for 3 times");
  EXPECT_EQ(stamp(counted.get("terminate")), "$_time@1:1");
  EXPECT_EQ(stamp(counted), "for@1:1");
}

TEST(ParserStatements, Errors) {
  expect_errors({
      // Header errors point at the whitespace token after the keyword.
      {"for $i: 0, $i < 3", "invalid for line |  @1:4"},
      {"for $i: 0, @f 1, 2, $i++", "invalid for line |  @1:4"},
      // A tab after the count splits the whitespace: the times form no longer
      // matches and the general form has one piece.
      {"for 3 \ttimes", "invalid for line |  @1:4"},
      {"foreach $a as $k as $v", "Invalid foreach 1st line | @-1:-1"},
      {"foreach $a as $k, $v", "Invalid foreach 1st line | ,@1:17"},
      {"foreach $a as", "Invalid foreach 1st line |  @1:8"},
      {"foreach $a as $k $v $w", "Invalid foreach 1st line |  @1:8"},
      {"foreach $a as 5", "Not a var | 5@1:15"},
      {"foreach $a as $k @f", "Not a var | @f@1:18"},
      {"if $a\n    @f 1 +\nelse\n    2", "Insufficient arguments type 2 (b) | +@2:10"},
      {"while", "internal: Element not exist s: 0"},
  });
  // Conditions are parsed before bodies.
  EXPECT_EQ(parse_error("if $a\n    1 +\nelif ^B +\n    2"), "Insufficient arguments type 2 (b) | +@3:9");
}

TEST(ParserStatements, DeepBlocksAreRefusedNotFatal) {
  auto nested = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::string(i, '\t') + "if $a\n";
    return text + std::string(n, '\t') + "@f";
  };
  // Scripts are parsed on the interpreter's large stack; checked builds need
  // it too, their frames are several times larger.
  std::string shallow, deep;
  run_on_interpreter_stack([&] {
    shallow = parse_error(nested(1000));
    deep = parse_error(nested(5000));
  });
  EXPECT_EQ(shallow, "no error");
  EXPECT_EQ(deep, "Blocks nested too deeply | if@2001:2001");
}
