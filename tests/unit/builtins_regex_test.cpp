// Regular-expression builtins on both engines: delimiter cutting, groups,
// empty matches, replacement syntax, code points against bytes, rejected or
// too short patterns, long subjects, runaway patterns and concurrent use.
#include <thread>

#include "builtins_test_support.h"

using namespace qv;
using namespace qv::test;

namespace {
const std::string kE = "\xC3\xA9";  // é, two bytes
}

TEST(RegexBuiltins, IsPregMatch) {
  struct Row {
    std::string pattern, subject;
    bool icu, expected;
  };
  const Row rows[] = {
      {"/b+/u", "abbc", true, true},
      {"/b+/u", "abbc", false, false},  // ECMAScript keeps "b+/": a slash must follow
      {"/b+/", "abbc", false, true},
      {"/^a/u", "bca", true, false},   // anchored at the start of the subject
      {"/a.c/u", "a\nc", true, false},  // "." does not match a line end
      {"/c$/u", "ab\nc", true, true},
      {"/A/u", "a", true, false},        // case-sensitive
      {"//x//u", "yxz", true, true},     // an inner pair of slashes is dropped too
      {"/^.$/u", kE, true, true},        // one code point
      {"/^.$/", kE, false, false},       // two bytes
      {"/^..$/", kE, false, true},
      {"/(/u", "(", true, false},        // rejected pattern
      {"/(/", "(", false, false},
      {"/[z-a]/", "a", false, false},
      {"", "abc", true, false},          // too short to cut
      {"/u", "abc", true, false},
      {"", "abc", false, false},
      {"/", "abc", false, false},
      {"//", "abc", false, true},        // the empty pattern matches anywhere
  };
  for (const Row& r : rows)
    EXPECT_EQ(call("@is_preg_match", {r.pattern, r.subject, r.icu}).truth(), r.expected)
        << r.pattern << " on " << r.subject << (r.icu ? " (ICU)" : " (ECMAScript)");
  // The engine flag is the argument's truth.
  EXPECT_TRUE(call("@is_preg_match", {"/b+/u", "abbc", "yes"}).truth());
  EXPECT_TRUE(call("@is_preg_match", {"/b+/u", "abbc", true}).is_bool());
}

TEST(RegexBuiltins, PregMatchAll) {
  struct Row {
    std::string pattern, subject;
    bool icu;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      // Every match gives the whole match and each group; a group that took
      // no part gives "".
      {"/(a)(b)?/u", "a ab", true, {"a", "a", "", "ab", "a", "b"}},
      {"/a./", "abacad", false, {"ab", "ac", "ad"}},
      {"/(a)./", "abac", false, {"ab", "ac"}},  // no groups on this engine
      {"/x*/", "axb", false, {"", "x", "", ""}},  // empty matches advance
      {"/x*/u", "axb", true, {"", "x", "", ""}},
      {"/./u", "a" + kE, true, {"a", kE}},
      {"/./", kE, false, {"\xC3", "\xA9"}},
      {"/z/u", "abc", true, {}},
      {"/(/u", "abc", true, {}},
      {"/(/", "abc", false, {}},
      {"/u", "abc", true, {}},
      {"/", "abc", false, {}},
  };
  for (const Row& r : rows) {
    Mixed got = call("@preg_match_all", {r.pattern, r.subject, r.icu});
    EXPECT_EQ(texts_of(got), r.expected) << r.pattern << " on " << r.subject;
    EXPECT_TRUE(got.is_array());
  }
  Mixed keyed = call("@preg_match_all", {"/a./", "abac", false});
  EXPECT_TRUE(keyed.has("0") && keyed.has("1"));
  EXPECT_EQ(keyed.get("1").to_string(), "ac");
}

// Patterns that open with fixed text or a required byte of a plain class are
// only tried where that text or byte stands; the answers must be the ones a
// try at every position gives: a later place after a failed one, a word
// boundary right after the first byte, an optional or repeated first atom,
// alternatives.
TEST(RegexBuiltins, SearchesSkippingToPossibleStarts) {
  struct Row {
    std::string pattern, subject;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"/item1[0-2] qty [3-5]/", "item1 qty 4 item12 qty 3", {"item12 qty 3"}},
      {"/ab/", "aab", {"ab"}},
      {"/a+b/", "xaab aab", {"aab", "aab"}},
      {"/ab*/", "cabba", {"abb", "a"}},          // "b*" may be absent
      {"/b?c/", "c bc", {"c", "bc"}},             // optional first atom
      {"/[0-9]+/", "a1 22 b333", {"1", "22", "333"}},
      {"/[a-c]+x/", "abd cax", {"cax"}},
      {"/[a-c]*/", "da", {"", "a", ""}},          // may match empty
      {"/a\\b/", "aa a", {"a", "a"}},            // no boundary inside "aa"
      {"/x|a/", "bax", {"a", "x"}},
      {"/[A-z]+/", "A_z[ 9", {"A_z["}},
      {"/[9-0]/", "5", {}},                        // rejected pattern
      {"/ab/", "", {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(texts_of(call("@preg_match_all", {r.pattern, r.subject, false})), r.expected)
        << r.pattern << " on " << r.subject;
    EXPECT_EQ(call("@is_preg_match", {r.pattern, r.subject, false}).truth(), !r.expected.empty())
        << r.pattern << " on " << r.subject;
  }
}

TEST(RegexBuiltins, PregReplaceAll) {
  struct Row {
    std::string pattern, replacement, subject;
    bool icu;
    std::string expected;
  };
  const Row rows[] = {
      {"/o/u", "0", "foo", true, "f00"},
      {"/(\\w+)@(\\w+)/u", "$2 at $1", "me@home", true, "home at me"},
      {"/o/u", "\\$", "foo", true, "f$$"},  // backslash quotes in ICU's syntax
      {"/(\\w+)@(\\w+)/", "$2 at $1", "me@home", false, "home at me"},
      {"/o/", "[$&]", "foo", false, "f[o][o]"},
      {"/./u", "-", kE + "a", true, "--"},
      {"/./", "-", kE, false, "--"},  // bytes
      {"/(/u", "x", "foo", true, "foo"},  // rejected: subject unchanged
      {"/(/", "x", "foo", false, "foo"},
      {"/u", "x", "foo", true, "foo"},  // too short
      {"/", "x", "foo", false, "foo"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(call("@preg_replace_all", {r.pattern, r.replacement, r.subject, r.icu}).to_string(),
              r.expected)
        << r.pattern << " on " << r.subject;
  // A replacement text the Unicode engine rejects raises with its reason.
  Raised bad = raised_by([] { call("@preg_replace_all", {"/o/u", "$9", "foo", true}); });
  EXPECT_EQ(bad.class_name, "^RuntimeErrorException");
  EXPECT_EQ(bad.message, "Invalid replacement text \"$9\": U_INDEX_OUTOFBOUNDS_ERROR");
}

TEST(RegexBuiltins, MissingArgumentIsAnElementError) {
  EXPECT_EQ(internal_error_of([] { call("@is_preg_match", {"/a/", "a"}); }), "Element not exist s: 2");
  EXPECT_EQ(internal_error_of([] { call("@preg_replace_all", {"/a/", "b", "a"}); }),
            "Element not exist s: 3");
}

// Long subjects: the ECMAScript matcher keeps its backtracking off the
// caller's stack, so a group repeated once per byte of a subject of millions
// of bytes still gives the right answer.
TEST(RegexBuiltins, LongSubjectsDoNotOverflowTheStack) {
  std::string text(50000, 'a');
  text += "b";
  EXPECT_TRUE(call("@is_preg_match", {"/^(a|c)*b$/", text, false}).truth());
  EXPECT_EQ(texts_of(call("@preg_match_all", {"/a*b/", text, false})), std::vector<std::string>{text});
  EXPECT_EQ(texts_of(call("@preg_match_all", {"/a+b/", text, false})), std::vector<std::string>{text});
  EXPECT_EQ(call("@preg_replace_all", {"/.*/", "x", text, false}).to_string(), "xx");
  std::string huge(6000000, 'a');
  EXPECT_TRUE(call("@is_preg_match", {"/^(?:(?:a|c)|(?:d|e))*$/", huge, false}).truth());
  EXPECT_TRUE(call("@is_preg_match", {"/^(a|c)*$/u", text.substr(0, 1000), true}).truth());
}

// A pattern that backtracks without end raises RuntimeErrorException naming
// the pattern, within the default bounds (the script case
// hostile/runaway_patterns lowers them for every builtin on both engines);
// a pattern that runs long but within them still answers.
TEST(RegexBuiltins, RunawayPatternsRaise) {
  const std::string subject = std::string(40, 'a') + "b";
  struct Row {
    std::string builtin, pattern;
    bool icu;
  };
  const Row rows[] = {
      {"@is_preg_match", "/(a+)+$/u", true},
      {"@is_preg_match", "/(a+)+$/", false},
      {"@preg_match_all", "/(a|aa)+$/", false},
      {"@preg_replace_all", "/(a|aa)+$/", false},
  };
  for (const Row& r : rows) {
    Raised e = raised_by([&] {
      if (r.builtin == "@preg_replace_all") call(r.builtin, {r.pattern, "x", subject, r.icu});
      else call(r.builtin, {r.pattern, subject, r.icu});
    });
    EXPECT_EQ(e.class_name, "^RuntimeErrorException") << r.builtin << " " << r.pattern;
    EXPECT_NE(e.message.find("The regular expression " + r.pattern + " needs more work"),
              std::string::npos)
        << e.message;
  }
  EXPECT_FALSE(call("@is_preg_match", {"/(a+)+$/", std::string(18, 'a') + "b", false}).truth());
}

TEST(RegexBuiltins, ConcurrentCallsShareTheCache) {
  auto work = [](bool icu) {
    for (int i = 0; i < 300; ++i) {
      std::string pattern = icu ? "/(\\d+)-" + std::to_string(i % 7) + "/u" : "/\\d+-" + std::to_string(i % 7) + "/";
      std::string subject = "x 12-" + std::to_string(i % 7) + " y";
      EXPECT_TRUE(call("@is_preg_match", {pattern, subject, icu}).truth());
      EXPECT_EQ(call("@preg_match_all", {pattern, subject, icu}).size(), icu ? 2u : 1u);
    }
  };
  std::thread a(work, true), b(work, false), c(work, true), d(work, false);
  a.join();
  b.join();
  c.join();
  d.join();
}
