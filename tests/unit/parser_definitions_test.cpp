// Function and class definitions: headers and parameters, class headers,
// property lines (with default values), methods with modifiers, borrow lines,
// the class node's key order, and their errors.
#include "parser/assignments.h"
#include "parser_test_util.h"

using namespace qv;
using namespace qv::test;

TEST(ParserDefinitions, Functions) {
  expect_trees({
      {"@add $a, $b: 0:\n    return $a + $b",
       "(func_def name=@add params=[$a (assignment left=$b right=(0) return=(0))] "
       "body=(block body=[(return $a + $b)]))"},
      {"@f:", "(func_def name=@f params=[] body=(block body=[]))"},
      {"@f $a, , $b:", "(func_def name=@f params=[$a $b] body=(block body=[]))"},
      {"@f $a: 1, $b:", "(func_def name=@f params=[(assignment left=$a right=(1) return=(1)) $b] "
                        "body=(block body=[]))"},
      {"@f $x: (@g 1):", "(func_def name=@f params=[(assignment left=$x "
                         "right=((function_call name=@g args=[(1)])) "
                         "return=((function_call name=@g args=[(1)])))] body=(block body=[]))"},
      {"@f $x: [1, 2]:", "(func_def name=@f params=[(assignment left=$x right=((array body=[(1) (2)])) "
                         "return=((array body=[(1) (2)])))] body=(block body=[]))"},
      // A one-token parameter of any kind is kept for the interpreter to judge.
      {"@f 5:", "(func_def name=@f params=[5] body=(block body=[]))"},
      // Not headers: no final colon, or the function token not first.
      {"@f $a", "(function_call name=@f args=[($a)])"},
  });
  // `x @f:` is no header: as a statement it is an assignment to `x @f`.
  EXPECT_EQ(parse_error("x @f:"), "Cannot get element of a non var. | x@1:1");
  Mixed def = statement("@f $a:\n    @g");
  EXPECT_EQ(keys_of(def), "type name params body token l c ");
  EXPECT_EQ(stamp(def), "@f@1:1");
  // A default value is parsed from the raw piece: it carries no stamp of its
  // own, its value does.
  Mixed param = statement("@f $a: 7:").get("params").get("0");
  EXPECT_FALSE(param.has("token"));
  EXPECT_EQ(stamp(param.get("right")), "7@1:8");
}

TEST(ParserDefinitions, Classes) {
  expect_trees({
      {"^A:", "(class_def properties=[] methods=[] borrows=[] name=^A extends=[])"},
      {"^C << ^A, ^B:", "(class_def properties=[] methods=[] borrows=[] name=^C extends=[^A ^B])"},
      {"^P << ^S:\n"
       "    private static $x, $y\n"
       "    $label\n"
       "    static public @move $dx:\n"
       "        $x: $x + $dx\n"
       "    @get:\n"
       "    borrow @area, @draw from ^Square",
       "(class_def properties={$x=(property name=$x modifiers=[private static]) "
       "$y=(property name=$y modifiers=[private static]) $label=(property name=$label modifiers=[public])} "
       "methods={@move=(method name=@move params=[$dx] body=(block body=[(assignment left=$x "
       "right=($x + $dx) return=($x + $dx))]) modifiers=[static public]) "
       "@get=(method name=@get params=[] body=(block body=[]) modifiers=[public])} "
       "borrows=[{name=@area origin=^Square} {name=@draw origin=^Square}] name=^P extends=[^S])"},
      // Property defaults: "value" holds the parsed default of each name.
      {"^D:\n    $a, $b: 1, [2, 3]\n    private $s: \"x\" . $t",
       "(class_def properties={$a=(property name=$a modifiers=[public] value=(1)) "
       "$b=(property name=$b modifiers=[public] value=((array body=[(2) (3)]))) "
       "$s=(property name=$s modifiers=[private] value=(\"x\" . $t))} methods=[] borrows=[] "
       "name=^D extends=[])"},
      // A later declaration of a name replaces the earlier one in place.
      {"^E:\n    $a\n    $b\n    private $a\n    @m:\n        1\n    @m:\n        2",
       "(class_def properties={$a=(property name=$a modifiers=[private]) "
       "$b=(property name=$b modifiers=[public])} "
       "methods={@m=(method name=@m params=[] body=(block body=[(2)]) modifiers=[public])} "
       "borrows=[] name=^E extends=[])"},
  });
  Mixed cls = statement("^P:\n    $x\n    @m:\n        1\n    borrow @b from ^Q");
  EXPECT_EQ(keys_of(cls), "properties methods borrows l c type name extends token ");
  EXPECT_EQ(stamp(cls), "^P@1:1");
  const Mixed& method = cls.get("methods").get("@m");
  EXPECT_EQ(keys_of(method), "type name params body modifiers token l c ");
  EXPECT_EQ(stamp(method), "@m@3:5");
  EXPECT_EQ(stamp(cls.get("borrows").get("0")), "@b@5:12");
}

TEST(ParserDefinitions, Errors) {
  expect_errors({
      {"@f @g:", "Invalid function token count. | @f@1:1"},
      {"@f $a $b:", "process_assignment(): Invalid assignment: no colon | $a@1:4"},
      {"@f $a)(: 1:", "Invalid ')' | )@1:6"},
      {"@f $a: 1 + :", "Insufficient arguments type 2 (b) | +@1:10"},
      // Not class headers: they fail as plain statements.
      {"^A << :", "Cannot get element of a non var. | ^A@1:1"},
      {"^A ^B:", "Cannot get element of a non var. | ^A@1:1"},
      {"^A:\n    $a $b", "wrong class internal | $a@2:5"},
      {"^A:\n    , $a", "wrong class internal | ,@2:5"},
      {"^A:\n    $a, $b: 1", "wrong class internal | $a@2:5"},
      {"^A:\n    $a: 1: 2", "wrong class internal | $a@2:5"},
      {"^A:\n    $a, $b: 1,", "wrong class internal | $a@2:5"},
      {"^A:\n    @f", "wrong class internal | @f@2:5"},
      {"^A:\n    borrow @a from C", "wrong class internal | borrow@2:5"},
      {"^A:\n    public", "non-function in method | public@2:5"},
      {"^A:\n    @f @g:", "Invalid function token count. | @f@2:5"},
      {"^A:\n    borrow @a @b from ^C", "Invalid single method string | @a@2:12"},
      {"^A:\n    borrow $a from ^C", "Invalid borrow type | $a@2:12"},
      {"^A:\n    borrow , @m from ^C", "Invalid borrow type | ,@2:12"},
      {"^A:\n    borrow @m, from ^C", "Invalid borrow type | from@2:16"},
      // A default that does not parse reports its own error.
      {"^A:\n    $a: 1 +", "Insufficient arguments type 2 (b) | +@2:11"},
  });
}
