// Variable tables: the global table hands out its variables in the order of
// their first assignment, and a frame of the local table undoes exactly the
// changes made while it was open, at every depth and however it ends.
#include <gtest/gtest.h>

#include <stdexcept>

#include "interp/var_tables.h"
#include "value/exceptions.h"

using namespace qv;

TEST(VarTables, GlobalTableKeepsDefinitionOrderAcrossConversions) {
  GlobalTable g;
  g.set("$b", Mixed(1));
  g.set("$a", Mixed("x"));
  g.set("$b", Mixed(2));  // a new value keeps the variable's place
  Mixed table = g;
  std::string keys;
  for (const Entry& e : table.items()) keys += e.key + "=" + e.value.to_string() + " ";
  EXPECT_EQ(keys, "$b=2 $a=x ");

  GlobalTable copy;
  copy = table;
  EXPECT_EQ(copy.get("$a").text(), "x");
  EXPECT_EQ(copy.find("$missing"), nullptr);
  EXPECT_THROW(copy.get("$missing"), InternalException);
}

TEST(VarTables, FramesUndoTheirChangesAtEveryDepth) {
  const int a = intern_variable("$frames_a");
  const int b = intern_variable("$frames_b");
  LocalTable t;
  {
    LocalTable::Frame caller(t);
    t.set(a, Mixed("caller"));
    {
      LocalTable::Frame callee(t);
      EXPECT_EQ(t.find(a)->text(), "caller");  // the callee sees the caller's locals
      t.set(a, Mixed("callee"));
      t.set(b, Mixed(1));
      Mixed* list = t.find_for_change(b);
      *list = Mixed(2);
      {
        LocalTable::Frame inner(t);
        t.set(a, Mixed("inner"));
      }
      EXPECT_EQ(t.find(a)->text(), "callee");
      EXPECT_EQ(t.take(a).text(), "callee");  // set in this frame: moved out
    }
    EXPECT_EQ(t.find(a)->text(), "caller");
    EXPECT_EQ(t.find(b), nullptr);  // defined by the callee only
    try {
      LocalTable::Frame failing(t);
      t.set(a, Mixed("failing"));
      throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(t.find(a)->text(), "caller");
    EXPECT_EQ(t.take(a).text(), "caller");
  }
  EXPECT_EQ(t.find(a), nullptr);
}

TEST(VarTables, ValuesCopiedInAreUndoneLikeMovedOnes) {
  const int a = intern_variable("$copied_a");
  const Mixed caller_value("caller"), first("first"), second("second");
  LocalTable t;
  LocalTable::Frame caller(t);
  t.set(a, caller_value);
  {
    LocalTable::Frame callee(t);
    t.set(a, first);       // logs the caller's value
    t.set(a, second);      // set in this frame already: copied straight in
    t.set(a, *t.find(a));  // a value copied onto its own slot stays
    EXPECT_EQ(t.find(a)->text(), "second");
  }
  EXPECT_EQ(t.find(a)->text(), "caller");

  GlobalTable g;
  const int b = intern_variable("$copied_b");
  g.set(b, first);       // new: the table may grow
  g.set(b, *g.find(b));  // onto itself
  g.set(b, second);
  EXPECT_EQ(g.find(b)->text(), "second");
}
