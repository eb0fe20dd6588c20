// Calls: argument splitting around the function token, method calls and their
// objects, complex values made from object expressions, and the keyword new.
#include "parser_test_util.h"

using namespace qv;
using namespace qv::test;

TEST(ParserCalls, FunctionCalls) {
  expect_trees({
      {"@echo \"x\"", "(function_call name=@echo args=[(\"x\")])"},
      {"@f 1, 2", "(function_call name=@f args=[(1) (2)])"},
      {"@f", "(function_call name=@f args=[])"},
      {"@f , 1", "(function_call name=@f args=[(1)])"},
      {"@f 1, , 2,", "(function_call name=@f args=[(1) (2)])"},
      // The pieces before the name come first.
      {"$x @add 1", "(function_call name=@add args=[($x) (1)])"},
      {"1, 2 @f 3", "(function_call name=@f args=[(1) (2) (3)])"},
      {"@f 1 + 2, [3, 4]", "(function_call name=@f args=[(1 + 2) ((array body=[(3) (4)]))])"},
      {"@echo (@upper $s)", "(function_call name=@echo args=[((function_call name=@upper args=[($s)]))])"},
      {"1 + (@f 2)", "(1 + (function_call name=@f args=[(2)]))"},
      // Two function tokens at top level make no call at all.
      {"@echo @upper $s", "(@echo @upper $s)"},
      // Only "function" tokens call: @@name and @$name do not.
      {"@@f 1", "(@@f 1)"},
      {"$c ? (@f 1) :: 2",
       "(inline_if condition=($c) value_if_true=((function_call name=@f args=[(1)])) "
       "value_if_false=(2))"},
  });
  // Every argument is an expression node stamped at its first token.
  Mixed call = statement("@echo \"x\", $y");
  EXPECT_EQ(stamp(call.get("args").get("1")), "$y@1:12");
}

TEST(ParserCalls, MethodCalls) {
  expect_trees({
      {"$o >> @m 1, 2", "(method_call name=@m object=$o args=[(1) (2)])"},
      {"$o >> @m", "(method_call name=@m object=$o args=[])"},
      {"1, $o >> @m 2", "(method_call name=@m object=$o args=[(1) (2)])"},
      // With two function tokens the method call wins; @f is its argument.
      {"@f $o >> @m", "(method_call name=@m object=$o args=[(function_call name=@f args=[])])"},
      {"@f ($o >> @m)", "(function_call name=@f args=[((method_call name=@m object=$o args=[]))])"},
      {"$x: $o >> @get", "(assignment left=$x right=(method_call name=@get object=$o args=[]) "
                         "return=(method_call name=@get object=$o args=[]))"},
      // Expression objects name the element they reach.
      {"($a[1][2]) >> @m", "(method_call name=@m object=(complex_value name=$a indexes=[(1) (2)]) args=[])"},
      {"($a >> $p) >> @m 3",
       "(method_call name=@m object=(complex_value name=$a indexes=[\"properties\" \"$p\"]) args=[(3)])"},
      {"($a + 1) >> @m", "(method_call name=@m object=(complex_value name=$a indexes=[1]) args=[])"},
      {"($a[$i + 1]) >> @m",
       "(method_call name=@m object=(complex_value name=$a indexes=[($i + 1)]) args=[])"},
      // A ">>" that forms no method call reads a property.
      {"$obj >> $x", "($obj >> $x)"},
  });
  // The index tokens of a complex value carry no position.
  Mixed object = statement("($a >> $p) >> @m").get("object");
  EXPECT_EQ(stamp(object.get("indexes").get("1")), "$p@0:0");
}

TEST(ParserCalls, NewKeyword) {
  // `new ^Class, args` is the call `@new ^Class, args`.
  expect_trees({
      {"new ^P", "(function_call name=@new args=[(^P)])"},
      {"new ^P, 1, $b", "(function_call name=@new args=[(^P) (1) ($b)])"},
      {"$p: new ^P, 1", "(assignment left=$p right=(function_call name=@new args=[(^P) (1)]) "
                        "return=(function_call name=@new args=[(^P) (1)]))"},
      {"@f (new ^P), 2", "(function_call name=@f args=[((function_call name=@new args=[(^P)])) (2)])"},
  });
  EXPECT_EQ(stamp(statement("  new ^P")), "new@1:3");
}

TEST(ParserCalls, Errors) {
  expect_errors({
      // A call swallows what stands before it: "1 +" is its first argument.
      {"1 + @f 2", "Insufficient arguments type 2 (b) | +@1:3"},
      {"$c ? @f 1 :: 2", "Invalid operator | ::@1:11"},
      {"$a >> @b >> @c", "Insufficient arguments type 2 (b) | >>@1:10"},
      {"@f (1", "no error"},
      // The object expression must be an indexing or property chain.
      {"($a) >> @m", "internal: Element not exist s: 1"},
      // Only a variable or an expression stands before a method's ">>".
      {"$$g >> @m", "Incorrect arguments 2 type 2 (b) | >>@1:5"},
      // new needs exactly one class, written first, as a lone class token.
      {"new", "new but no/multi class | @-1:-1"},
      {"new 5", "new but no/multi class | @-1:-1"},
      {"new ^A, ^B", "new but no/multi class | @-1:-1"},
      {"new 1, ^A", "new but no/multi class | @-1:-1"},
      {"new new ^A", "new but no/multi class | @-1:-1"},
      {"new ^A >> @m", "new but no/multi class | @-1:-1"},
  });
}
