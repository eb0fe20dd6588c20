// The writable lookup the interpreter uses for indexed assignment: it must
// never write through storage shared with another holder.
#include <gtest/gtest.h>

#include "value/mixed.h"

using namespace qv;

TEST(InterpValues, FindMutDetachesOnlyWhenTheElementIsThere) {
  Mixed a;
  for (int i = 0; i < 20; ++i) a.push(Mixed(i));  // large enough to be indexed
  Mixed b = a;
  ASSERT_TRUE(a.shares_storage_with(b));

  EXPECT_EQ(b.find_mut("missing"), nullptr);
  EXPECT_TRUE(a.shares_storage_with(b));  // a miss changes nothing

  Mixed* e = b.find_mut("7");
  ASSERT_NE(e, nullptr);
  *e = Mixed("seven");
  EXPECT_FALSE(a.shares_storage_with(b));
  EXPECT_EQ(a.get("7").number(), 7);
  EXPECT_EQ(b.get("7").text(), "seven");

  Mixed text("abc");
  EXPECT_EQ(text.find_mut("0"), nullptr);
}
