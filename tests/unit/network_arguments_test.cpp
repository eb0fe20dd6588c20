// Argument checks of the HTTP and database builtins, which need no server: a
// required argument that the call lacks fails as a missing element, and
// mysql_connect reports too few arguments as a script exception.
#include <gtest/gtest.h>

#include "network_test_support.h"

using namespace qv;
using namespace qv::test;

TEST(NetworkArguments, MissingRequiredArguments) {
  struct Row { const char* name; std::vector<Mixed> args; const char* error; };
  const Row rows[] = {
      {"@fetch_url", {}, "Element not exist s: 0"},
      // The fourth argument is not read, but the header lines after it are.
      {"@call_restapi", {Mixed("http://127.0.0.1:9/"), Mixed("GET"), Mixed(""), Mixed("")},
       "Element not exist s: 4"},
      {"@mysql_query", {Mixed(0)}, "Element not exist s: 1"},
      {"@mysql_close", {}, "Element not exist s: 0"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(internal_error_of([&] { call(r.name, r.args); }), r.error) << r.name;

  Raised few = raised_by([] {
    call("@mysql_connect", {Mixed("127.0.0.1"), Mixed(3306), Mixed("u"), Mixed("p")});
  });
  EXPECT_EQ(few.class_name, "^MysqlException");
  EXPECT_EQ(few.message, "Do not have enough params");
}
