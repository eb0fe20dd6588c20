// String and array builtins: splitting and joining, merging, searching arrays
// with the language's equality, byte lengths against code-point substrings
// and positions, and ASCII-only case mapping.
#include <chrono>

#include "builtins_test_support.h"

using namespace qv;
using namespace qv::test;

namespace {
// Each kE adds two to a byte count but only one to a code-point count, so any row built with it
// tells byte offsets apart from code-point offsets.
const std::string kE = "\xC3\xA9";  // é, two bytes
using Texts = std::vector<std::string>;

// Pushes the values in the order given, so the list gets keys 0, 1, 2 and so on, the same way call
// numbers its arguments.
Mixed array_of(std::initializer_list<Mixed> values) {
  Mixed a;
  for (const Mixed& v : values) a.push(v);
  return a;
}

// Ends every key with a comma, so an empty array gives "" and keys 0 and 1 give "0,1,"; comparing
// this string checks key order as well as the keys themselves.
std::string keys_of(const Mixed& m) {
  std::string out;
  for (const Entry& e : m.items()) out += e.key + ",";
  return out;
}
}  // namespace

// Each row is run through both @explode and @split, so the two names must agree on every case,
// including the leading and inner empty pieces of ",a,,b," that are kept.
TEST(StringBuiltins, ExplodeAndSplit) {
  struct Row {
    std::string sep, text;
    Texts expected;
  };
  const Row rows[] = {
      {",", "a,b", {"a", "b"}},
      {",", "a,b,", {"a", "b"}},  // no trailing empty piece
      {",", ",a,,b,", {"", "a", "", "b"}},
      {",", "", {""}},
      {", ", "x, y", {"x", "y"}},
      {",", "abc", {"abc"}},
      {kE, "a" + kE + "b", {"a", "b"}},
  };
  for (const Row& r : rows) {
    Mixed got = call("@explode", {r.sep, r.text});
    EXPECT_EQ(texts_of(got), r.expected) << r.text;
    EXPECT_EQ(texts_of(call("@split", {r.sep, r.text})), r.expected) << r.text;
  }
  EXPECT_EQ(keys_of(call("@explode", {",", "a,b,c"})), "0,1,2,");
  // The number 0 acts as the separator "0", so "10203" is cut at both zeros.
  EXPECT_EQ(texts_of(call("@explode", {0, "10203"})), (Texts{"1", "2", "3"}));  // texts of values

  // An empty separator raises a script exception, not an internal one, and it is positioned at the
  // call.
  Raised e = raised_by([] { call("@explode", {"", "abc"}); });
  EXPECT_EQ(e.class_name, "^RuntimeErrorException");
  EXPECT_EQ(e.message, "explode requires a non-empty separator");
  EXPECT_TRUE(e.positioned_at_call);
}

TEST(StringBuiltins, ImplodeAndJoin) {
  Mixed list = array_of({"a", 1, true, 2.5});
  EXPECT_EQ(call("@implode", {", ", list}).to_string(), "a, 1, true, 2.5");
  EXPECT_EQ(call("@join", {"-", array_of({"x"})}).to_string(), "x");
  EXPECT_EQ(call("@join", {"-", Mixed()}).to_string(), "");
  EXPECT_EQ(call("@implode", {"", array_of({"a", "b", "c"})}).to_string(), "abc");
  EXPECT_TRUE(call("@implode", {",", list}).is_string());

  // Calls with no arguments and with one argument must both raise the same count error.
  for (auto args : {std::vector<Mixed>{}, std::vector<Mixed>{","}}) {
    Raised e = raised_by([&] { call("@implode", args); });
    EXPECT_EQ(e.class_name, "^FunctionParamsCountException");
    EXPECT_EQ(e.message, "implode requires 2 strings");
    EXPECT_TRUE(e.positioned_at_call);
  }
}

TEST(ArrayBuiltins, MergeResetKeysSizeOf) {
  Mixed keyed;
  keyed.set_keyed("k", Mixed(3));
  // The two non-array arguments add nothing, and the keyed entry "k" is renumbered to follow the
  // list, giving keys 0, 1 and 2.
  Mixed merged = call("@merge", {array_of({1, 2}), keyed, "not an array", Mixed()});
  EXPECT_EQ(texts_of(merged), (Texts{"1", "2", "3"}));
  EXPECT_EQ(keys_of(merged), "0,1,2,");
  EXPECT_TRUE(call("@merge").is_empty_array());

  Mixed gappy;
  gappy.set_keyed("b", Mixed("x"));
  gappy.set_keyed("7", Mixed("y"));
  // The name key "b" and the numeric-looking key "7" both become positions; next_index 2 means a
  // later push lands at key 2.
  Mixed renumbered = call("@reset_keys", {gappy});
  EXPECT_EQ(keys_of(renumbered), "0,1,");
  EXPECT_EQ(renumbered.next_index(), 2);
  EXPECT_EQ(keys_of(gappy), "b,7,");  // the argument is a copy

  EXPECT_EQ(call("@size_of", {array_of({1, 2, 3})}).number(), 3);
  // A string or a null argument counts as size 0, not as its text length.
  EXPECT_EQ(call("@size_of", {"abc"}).number(), 0);
  EXPECT_EQ(call("@size_of", {Mixed()}).number(), 0);
}

TEST(ArrayBuiltins, FindUsesElementOnTheLeft) {
  // The string "5" equals the number 5 when it is the element; a number
  // element never equals a string.
  EXPECT_EQ(texts_of(call("@find", {array_of({5, "5", 6}), 5})), (Texts{"0", "1"}));
  // A string needle never matches number elements, so nothing is found.
  EXPECT_TRUE(call("@find", {array_of({5, 6}), "5"}).is_empty_array());
  Mixed named;
  named.set_keyed("a", Mixed("x"));
  named.set_keyed("b", Mixed("y"));
  named.set_keyed("c", Mixed("x"));
  // On a keyed array, find returns the matching keys "a" and "c" in order, and returns them as
  // strings.
  Mixed keys = call("@find", {named, "x"});
  EXPECT_EQ(texts_of(keys), (Texts{"a", "c"}));
  EXPECT_TRUE(keys.get("0").is_string());
}

TEST(StringBuiltins, LengthsAndSubstrings) {
  EXPECT_EQ(call("@str_len", {"h" + kE + "llo"}).number(), 6);  // bytes
  // The number is measured by its text "12.5", which is four bytes.
  EXPECT_EQ(call("@str_len", {12.5}).number(), 4);
  EXPECT_EQ(call("@str_len", {Mixed()}).number(), 0);
  struct Row {
    std::string text;
    Mixed start, count;
    std::string expected;
  };
  // A count of -1 runs to the end, a start past the end gives "", and -3 on "abc" starts at index
  // 0.
  const Row rows[] = {
      {"abcdef", 2, 3, "cde"},
      {"abc", 1, -1, "bc"},
      {"abc", 5, 1, ""},
      {"abc", -3, 2, "ab"},
      {"abc", 1, 99, "bc"},
      {kE + "t" + kE, 1, 2, "t" + kE},  // code points, not bytes
      {"abcdef", "2x", "3", "cde"},       // to_int of the arguments
  };
  for (const Row& r : rows)
    EXPECT_EQ(call("@sub_str", {r.text, r.start, r.count}).to_string(), r.expected) << r.text;
}

TEST(StringBuiltins, ContainsAndPositions) {
  EXPECT_TRUE(call("@contains", {"banana", "nan"}).truth());
  EXPECT_FALSE(call("@contains", {"banana", "x"}).truth());
  // An empty needle counts as contained.
  EXPECT_TRUE(call("@contains", {"banana", ""}).truth());

  struct Row {
    const char* name;
    std::string h, n;
    Texts expected;  // one number for the single forms
  };
  // In the kE + "ABC" row, kE is one code point, so "bC" matches at 2 without regard to case.
  const Row rows[] = {
      {"@str_pos", "banana", "an", {"1"}},
      {"@str_pos", "banana", "x", {"-1"}},
      {"@str_pos", "abc", "", {"0"}},
      {"@str_pos", "ab", "abc", {"-1"}},
      {"@str_pos", kE + kE + "x", "x", {"2"}},  // code-point position
      {"@str_pos", kE, "\xC3", {"-1"}},          // half a character is no match
      {"@str_i_pos", "ABC", "b", {"1"}},
      {"@str_i_pos", kE + "ABC", "bC", {"2"}},
      {"@str_m_pos", "banana", "ana", {"1", "3"}},  // overlapping
      {"@str_m_pos", "aaa", "aa", {"0", "1"}},
      {"@str_m_pos", "ab", "", {"0", "1", "2"}},
      {"@str_m_pos", "banana", "x", {}},
      {"@str_m_pos", "x" + kE + "x" + kE, kE, {"1", "3"}},
      {"@str_m_i_pos", "aAa", "A", {"0", "1", "2"}},
  };
  for (const Row& r : rows) {
    Mixed got = call(r.name, {r.h, r.n});
    // The result's shape picks the comparison: an array is compared by its element texts, and a
    // single number is compared as a one-item list.
    if (got.is_array())
      EXPECT_EQ(texts_of(got), r.expected) << r.name << " " << r.h;
    else
      EXPECT_EQ(Texts{got.to_string()}, r.expected) << r.name << " " << r.h;
  }
  // Positions come back as numbers, unlike the string keys that find returns.
  EXPECT_TRUE(call("@str_pos", {"abc", "c"}).is_number());
  EXPECT_TRUE(call("@str_m_pos", {"abc", "c"}).get("0").is_number());
}

// Positions on a long text with many characters outside ASCII: the text is
// decoded once, not once per candidate position.
TEST(StringBuiltins, PositionsAreLinearInTheText) {
  // The text holds 400000 code points but 600000 bytes, so a match at 400000 proves that positions
  // are counted in code points.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += kE + "a";
  text += "needle";  // "a" + kE + "n" is nowhere: every candidate is checked
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("@str_pos", {text, "needle"}).number(), 400000);
  EXPECT_EQ(texts_of(call("@str_m_pos", {text, "a" + kE + "n"})), Texts{});
  EXPECT_EQ(texts_of(call("@str_m_i_pos", {text, "NEEDLE"})), Texts{"400000"});
  // A search that decoded the text again at each candidate position would be quadratic here and
  // exceed this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(StringBuiltins, CaseMappingChangesOnlyAsciiLetters) {
  EXPECT_EQ(call("@str_to_upper", {"abc" + kE + "xyz1"}).to_string(), "ABC" + kE + "XYZ1");
  EXPECT_EQ(call("@str_to_lower", {"ABC\xC3\x89Z"}).to_string(), "abc\xC3\x89z");  // É stays
  // A boolean is turned into its text "true" first and then mapped to upper case.
  EXPECT_EQ(call("@str_to_upper", {true}).to_string(), "TRUE");
}

TEST(StringBuiltins, MissingArgumentIsAnElementError) {
  struct Row {
    const char* name;
    std::vector<Mixed> args;
    const char* message;
  };
  const Row rows[] = {
      {"@explode", {","}, "Element not exist s: 1"},
      {"@sub_str", {"abc", 1}, "Element not exist s: 2"},
      {"@str_pos", {"abc"}, "Element not exist s: 1"},
      {"@size_of", {}, "Element not exist s: 0"},
      {"@find", {Mixed()}, "Element not exist s: 1"},
  };
  // A missing argument raises an internal error that names the index read, for example index 2 for
  // @sub_str called with two arguments.
  for (const Row& r : rows) EXPECT_EQ(internal_error_of([&] { call(r.name, r.args); }), r.message) << r.name;
}
