// Exception statements: try with catch and finally sections in any order,
// defcat handlers wrapping their whole block in a try node, and their errors.
#include "parser_test_util.h"

using namespace qv;
using namespace qv::test;

TEST(ParserExceptions, Try) {
  expect_trees({
      {"try\n    @f\ncatch\n    @g\ncatch ^E $e\n    @h\ncatch ^F\nfinally\n    @i",
       "(try body=(block body=[(function_call name=@f args=[])]) "
       "catch=[{exception_class=^Exception catch_var=$_e body=(block body=[(function_call name=@g args=[])])} "
       "{exception_class=^E catch_var=$e body=(block body=[(function_call name=@h args=[])])} "
       "{exception_class=^F catch_var=$_e body=(block body=[])}] "
       "finally=(block body=[(function_call name=@i args=[])]))"},
      // finally may come first; without one, "finally" is an empty array.
      {"try\n    1\nfinally\n    2\ncatch\n    3",
       "(try body=(block body=[(1)]) catch=[{exception_class=^Exception catch_var=$_e "
       "body=(block body=[(3)])}] finally=(block body=[(2)]))"},
      {"try\ncatch", "(try body=(block body=[]) catch=[{exception_class=^Exception catch_var=$_e "
                     "body=(block body=[])}] finally=[])"},
  });
  // A line at the try's level that is neither catch nor finally ends it.
  EXPECT_EQ(show(parse_text("try\n    1\ncatch\n    2\n@f").get("body").get("1")),
            "(function_call name=@f args=[])");
  Mixed node = statement("  try\n    1\n  catch");
  EXPECT_EQ(keys_of(node), "type body catch finally token l c ");
  EXPECT_EQ(stamp(node), "try@1:3");
}

TEST(ParserExceptions, Defcat) {
  expect_trees(
      {
          // Handlers guard the whole block, the statements before them too.
          {"@a\ndefcat\n    ^E\n        @h\n    ^F\n    ^G\n        @g\ndeffin\n    @fin\n@b",
           "(block body=[(try body=(block body=[(function_call name=@a args=[]) "
           "(function_call name=@b args=[])]) "
           "catch=[{exception_class=^E catch_var=$_e body=(block body=[(function_call name=@h args=[])])} "
           "{exception_class=^G catch_var=$_e body=(block body=[(function_call name=@g args=[])])}] "
           "finally=(block body=[(function_call name=@fin args=[])]))])"},
          // Deeper lines before the first class header catch without a class;
          // several deffin sections make one block; only the last defcat counts.
          {"defcat\n    ^E\n        1\n@a\ndefcat\n        @h\ndeffin\n    2\ndeffin\n    3",
           "(block body=[(try body=(block body=[(function_call name=@a args=[])]) "
           "catch=[{exception_class= catch_var=$_e body=(block body=[(function_call name=@h args=[])])}] "
           "finally=(block body=[(2) (3)]))])"},
          // Without deffin the finally part is an empty block.
          {"while 1\n    defcat\n        ^E\n            @h\n    @a",
           "(block body=[(while condition=(1) body=(block body=[(try body=(block body=[(function_call "
           "name=@a args=[])]) catch=[{exception_class=^E catch_var=$_e body=(block body=[(function_call "
           "name=@h args=[])])}] finally=(block body=[]))]))])"},
      },
      true);
  // The inner block takes the position of the last statement it guards.
  Mixed root = parse_text("@a\ndefcat\n    ^E\n        @h\n@b");
  const Mixed& guard = root.get("body").get("0");
  EXPECT_FALSE(guard.has("token"));
  EXPECT_EQ(stamp(guard.get("body")), "@b@5:1");
  EXPECT_EQ(stamp(root), "@a@1:1");
}

TEST(ParserExceptions, Errors) {
  expect_errors({
      {"try\n    1\ncatch $e", "invalid catch | catch@3:1"},
      {"try\n    1\ncatch Exception", "invalid catch | catch@3:1"},
      {"try\n    1\ncatch ^E $e 1", "invalid catch | catch@3:1"},
      {"try\n    1\nfinally 2\ncatch", "invalid finally | finally@3:1"},
      {"try\n    1\ncatch\nfinally\nfinally\n    2", "multiple finally blocks | try@1:1"},
      {"try\n    1 + 2", "try but no catch | 2@2:9"},
      {"try\n    1\nfinally\n    2", "try but no catch | 2@4:5"},
      {"try", "try but no catch | try@1:1"},
      {"defcat\n    ^E $e\n        1\n@a", "Invalid defcat exception class | ^E@2:5"},
      {"defcat\n    E\n        1\n@a", "Invalid defcat exception class | E@2:5"},
      {"defcat\n    ^E\n        1\n    ^E\n@a", "This class has already been catched | ^E@4:5"},
      // A defcat must have handlers and statements to guard.
      {"defcat\n@a", "defcat without exception handlers | defcat@1:1"},
      {"defcat\ndeffin\n    1\n@a", "defcat without exception handlers | defcat@1:1"},
      {"defcat\n    ^E\n        1", "defcat without statements to guard | defcat@1:1"},
      {"@f:\n    defcat\n        ^E\n            1\n    defcat\n        ^F\n            2",
       "defcat without statements to guard | defcat@5:5"},
  });
}
