// Expression trees: precedence and grouping, unary forms, brackets and array
// literals, inline conditions, throw, whitespace concatenation, assignments
// and their targets, and the errors of each form with their positions.
#include "parser/grouping.h"
#include "parser_test_util.h"

using namespace qv;
using namespace qv::test;

TEST(ParserExpressions, OperatorGrouping) {
  expect_trees({
      {"1 + 2 * 3", "(1 + (2 * 3))"},
      {"2 * 3 + 1", "((2 * 3) + 1)"},
      {"$a - $b - $c", "(($a - $b) - $c)"},
      {"!$a && $b", "((! $a) && $b)"},
      {"$a || $b && $c", "($a || ($b && $c))"},
      {"$a == $b + 1", "($a == ($b + 1))"},
      {"$i++ . \"x\"", "(($i ++) . \"x\")"},
      {"$a[1][2]", "(($a [] (1)) [] (2))"},
      {"2 * (-3)", "(2 * (- 3))"},
      {"-5", "(- 5)"},
      {"+$a", "(+ $a)"},
      // The last operator left is not checked; one without a rule stays.
      {"1 * 2 +", "((1 * 2) +)"},
      {"$a .. $b + 1", "($a .. ($b + 1))"},
      {"$$count + 1", "($$count + 1)"},
      {"$obj >> $x", "($obj >> $x)"},
  });
}

TEST(ParserExpressions, BracketsArraysAndSpecialForms) {
  expect_trees({
      {"[]", "(array body=[])"},
      {"[1, \"k\" => 2]", "((array body=[(1) (\"k\" => 2)]))"},
      {"$a[1]", "($a [] (1))"},
      {"\"s\"[0]", "(\"s\" [] (0))"},
      {"(1)[0]", "((1) [] (0))"},
      // A global variable does not index: the bracket opens an array literal.
      {"$$g[0]", "($$g [] (0))"},
      {"@echo [1]", "(function_call name=@echo args=[((array body=[(1)]))])"},
      // An unclosed group runs to the end of the line.
      {"(1 + 2", "((1 + 2))"},
      {"$c ? 1 :: 2", "(inline_if condition=($c) value_if_true=(1) value_if_false=(2))"},
      {"$c ? $a + 1", "(inline_if condition=($c) value_if_true=($a + 1) value_if_false=())"},
      {"throw ^E", "(throw object=(^E))"},
      {"throw (@f 1)", "(throw object=((function_call name=@f args=[(1)])))"},
      {"$first $last", "(($first . \" \") . $last)"},
      {"\"a\"  1", "((\"a\" . \"  \") . 1)"},
      {"$$a $b", "($$a $b)"},
      {"break 2", "(break 2)"},
      {"return $a + $b * 2", "(return $a + ($b * 2))"},
      {"return", "(return)"},
      // A list led by a keyword is not checked for its one operator.
      {"return 5 -", "(return 5 -)"},
  });
}

TEST(ParserExpressions, Assignments) {
  expect_trees({
      {"$a: 1 + 2", "(assignment left=$a right=(1 + 2) return=(1 + 2))"},
      {"$a: $b: 0",
       "(inline_block body=[(assignment left=$a right=(0) return=(0)) "
       "(assignment left=$b right=(0) return=(0))])"},
      {"$?: 5", "(assignment left=answer_var right=(5) return=(5))"},
      {"$$g: 1", "(assignment left=$$g right=(1) return=(1))"},
      {"$$g[0]: 1",
       "(assignment left=(complex_value name=$$g indexes=[(0)]) right=(1) return=(1))"},
      {"$m[1][2]: x",
       "(assignment left=(complex_value name=$m indexes=[(1) (2)]) right=(\"x\") return=(\"x\"))"},
      {"$m[]: 5", "(assignment left=(complex_value name=$m indexes=[null]) right=(5) return=(5))"},
      {"$m[1][]: 5",
       "(assignment left=(complex_value name=$m indexes=[(1) null]) right=(5) return=(5))"},
      {"$o >> $size: 3",
       "(assignment left=(complex_value name=$o indexes=[\"properties\" \"$size\"]) right=(3) "
       "return=(3))"},
      {"$o >> $items[0]: 1",
       "(assignment left=(complex_value name=$o indexes=[\"properties\" \"$items\" (0)]) "
       "right=(1) return=(1))"},
      {"$x: @f 1", "(assignment left=$x right=(function_call name=@f args=[(1)]) "
                   "return=(function_call name=@f args=[(1)]))"},
      {"$x: [1, 2]", "(assignment left=$x right=((array body=[(1) (2)])) "
                     "return=((array body=[(1) (2)])))"},
  });
}

TEST(ParserExpressions, AssignmentNodeShape) {
  Mixed node = statement("$m[]: 5");
  // Keys in order, the append placeholder at the position of its brackets,
  // the value node twice, and the statement's stamp last.
  EXPECT_EQ(keys_of(node), "type left right return token l c ");
  const Mixed& null_index = node.get("left").get("indexes").get("0");
  EXPECT_EQ(null_index.get("type").to_string(), "null");
  EXPECT_EQ(stamp(null_index), "null@1:3");
  EXPECT_EQ(show(node.get("right")), show(node.get("return")));
  EXPECT_EQ(stamp(node), "$m@1:1");
  // A property name keeps its own position but reads as a string.
  Mixed prop = statement("$o >> $k: 1").get("left").get("indexes").get("1");
  EXPECT_EQ(keys_of(prop), "name token l c type ");
  EXPECT_EQ(stamp(prop), "$k@1:7");
}

TEST(ParserExpressions, Stamps) {
  // Every node parse_expression returns carries the position of the first
  // token of its list; nested groups carry their own.
  Mixed node = statement("@echo 1, (2 + 3)");
  EXPECT_EQ(stamp(node), "@echo@1:1");
  EXPECT_EQ(stamp(node.get("args").get("0")), "1@1:7");
  const Mixed& group = node.get("args").get("1").get("body").get("0");
  EXPECT_EQ(stamp(group), "2@1:11");
  // Grouped operator nodes carry no stamp of their own.
  Mixed sum = statement("1 + 2 * 3");
  EXPECT_FALSE(sum.get("body").get("2").has("token"));
  // The root block and each statement: first token of the line.
  Mixed root = parse_text("  $a: 1\n$b: 2");
  EXPECT_EQ(stamp(root), "$a@1:3");
  EXPECT_EQ(stamp(root.get("body").get("1")), "$b@2:1");
  // throw: the keyword's position.
  EXPECT_EQ(stamp(statement("  throw ^E")), "throw@1:3");
  // An array literal: its first element.
  EXPECT_EQ(stamp(statement("[7, 8]").get("body").get("0")), "7@1:2");
}

TEST(ParserExpressions, Errors) {
  expect_errors({
      {"1 + 2)", "Invalid ')' | )@1:6"},
      {"$a: 1]", "Invalid ']' | ]@1:6"},
      {"throw", "Throw must be followed by value | @-1:-1"},
      {"$c ? 1 :: 2 :: 3", "invalid operator ::  | ::@1:13"},
      {"$a .. $b", "Invalid operator | ..@1:4"},
      {"$a -> $b", "Invalid operator | ->@1:4"},
      {"5 -", "Insufficient arguments type 2 (b) | -@1:3"},
      {"^A + 1", "Incorrect arguments 0 type 2 (b) | +@1:4"},
      {"1 + ^A", "Incorrect arguments 2 type 2 (b) | +@1:3"},
      {"- ^A", "Insufficient arguments type 2 (b) | -@1:1"},
      {"!", "Insufficient arguments type 1 (b) | @-1:-1"},
      {"$a !", "Incorrect arguments 1 type 1 (b) | !@1:4"},
      {"++", "Insufficient arguments type 0 (b) | ++@1:1"},
      {"^A ++", "Incorrect arguments 0 type 0 (b) | ++@1:4"},
      {"-1 + 2", "Insufficient arguments type 2 | -@1:1"},
      {"2 * -3", "Incorrect arguments 2 type 2 | -@1:5"},
      {"^A * 1 + 2", "Incorrect arguments 0 type 2 | ^A@1:1"},
      {"! ! ^A", "Incorrect arguments 1 type 1 | !@1:3"},
      {"(1)[0]: 1", "Cannot get element of a non var. | 1@1:2"},
      {"$a[1] ^B: 1", "Invalid array substitution operator. | ^B@1:7"},
      {"$a >> @f: 1", "Invalid array substitution index. | @f@1:7"},
      {"$a[$i: 2]: 3", "Invalid array substitution index. | $i@1:4"},
      // Empty expressions reach the value model's checked element access.
      {"()", "internal: Element not exist s: 0"},
      {"$a:", "internal: Element not exist s: 0"},
      {": 1", "internal: Element not exist s: 0"},
      {"[1,,2]", "internal: Element not exist s: 0"},
      {"[ ]", "internal: Element not exist s: 0"},
      {"$a .. $b .. $c", "internal: process_multiple_operators() should not be here"},
  });
}

TEST(ParserExpressions, DeepNestingIsRefusedNotFatal) {
  auto nested = [](int n, char open, char close) {
    return "$x: " + std::string(n, open) + "1" + std::string(n, close);
  };
  // A thousand levels of either bracket parse.
  EXPECT_EQ(parse_error(nested(1000, '(', ')')), "no error");
  EXPECT_EQ(parse_error(nested(1000, '[', ']')), "no error");
  // Far deeper input is refused with a syntax error at the bracket where the
  // bound was reached.
  EXPECT_EQ(parse_error(nested(100000, '(', ')')), "Expression nested too deeply | (@1:2504");
  // A long operator chain nests too; it is refused before it gets too deep
  // for the code that walks the tree.
  std::string chain = "$x: 1";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  EXPECT_EQ(parse_error(chain).substr(0, 31), "Expression nested too deeply | ");
  std::string long_sum = "$x: 1";
  for (int i = 0; i < 2000; ++i) long_sum += " + 1";
  EXPECT_EQ(parse_error(long_sum), "no error");
}
