// The JSON text of request bodies: quoting, control characters, numbers,
// nesting, and arrays that always become objects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "builtins/json_text.h"
#include "network_test_support.h"

using namespace qv;
using qv::test::list;

TEST(NetworkJson, ValuesAndArrays) {
  Mixed keyed;
  keyed.set_keyed("a", Mixed(1));
  keyed.set_keyed("b", Mixed("x"));
  Mixed nested;
  nested.set_keyed("inner", keyed);
  nested.set_keyed("list", list({Mixed(true), Mixed(false)}));
  nested.set_keyed("none", Mixed());

  struct Row { Mixed value; const char* json; };
  const Row rows[] = {
      {Mixed("plain"), "\"plain\""},
      {Mixed("say \"hi\" \\o/"), "\"say \\\"hi\\\" \\\\o/\""},
      {Mixed(std::string("a\nb\tc\rd\b\f\x01\x1f" "e")), "\"a\\nb\\tc\\rd\\b\\f\\u0001\\u001fe\""},
      {Mixed("caf\xC3\xA9 \x7F"), "\"caf\xC3\xA9 \x7F\""},  // bytes from U+0020 up pass as they are
      {Mixed(2.5), "2.5"},
      {Mixed(-3), "-3"},
      {Mixed(true), "true"},
      {Mixed(false), "false"},
      {Mixed(std::numeric_limits<double>::infinity()), "null"},
      {Mixed(std::nan("")), "null"},
      {Mixed(), "{}"},
      {keyed, "{\"a\": 1, \"b\": \"x\"}"},
      {list({Mixed(1), Mixed(2)}), "{\"0\": 1, \"1\": 2}"},
      {nested, "{\"inner\": {\"a\": 1, \"b\": \"x\"}, \"list\": {\"0\": true, \"1\": false}, "
               "\"none\": {}}"},
  };
  // The comparison is on exact text, so the ", " and ": " separators and the key order are part of
  // what is checked.
  for (const Row& r : rows) EXPECT_EQ(to_json_text(r.value), r.json) << r.json;
}

// A key goes through the same escaping as a string value, so its line feed and quotes come out as
// \n and \".
TEST(NetworkJson, KeysAreEscapedLikeStrings) {
  Mixed m;
  m.set_keyed("line\nend \"q\"", Mixed(1));
  EXPECT_EQ(to_json_text(m), "{\"line\\nend \\\"q\\\"\": 1}");
}
