// Value model and value operators: formatting, truth, keys, equality and the
// independence of copies that share storage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "value/exceptions.h"
#include "value/mixed.h"
#include "value/operators.h"

using namespace qv;

namespace {
std::string keys_of(const Mixed& m) {
  std::string out;
  for (const Entry& e : m.items()) out += e.key + ",";
  return out;
}
}  // namespace

TEST(Value, FormatNumber) {
  struct Row { double v; const char* text; };
  const Row rows[] = {
      {2, "2"}, {2.5, "2.5"}, {1.0 / 3, "0.333333"}, {0.0000001, "0"}, {-0.0000001, "-0"},
      {1e20, "100000000000000000000"}, {-3.75, "-3.75"}, {3.14159265, "3.141593"},
      {100, "100"}, {-0.5, "-0.5"}, {0, "0"}, {0.1 + 0.2, "0.3"}, {123456.0000004, "123456"},
  };
  for (const Row& r : rows) EXPECT_EQ(format_number(r.v), r.text) << r.v;
  EXPECT_EQ(Mixed(2.5).text(), "2.5");
}

TEST(Value, ConstructionTruthAndConversions) {
  EXPECT_TRUE(Mixed("abc").truth());
  EXPECT_EQ(Mixed("abc").number(), 0);
  for (const char* f : {"", "0", "false"}) EXPECT_FALSE(Mixed(f).truth()) << f;
  EXPECT_TRUE(Mixed("0.0").truth());
  EXPECT_EQ(Mixed("12abc").number(), 12);
  EXPECT_FALSE(Mixed(-1).truth());
  EXPECT_TRUE(Mixed(0.5).truth());
  EXPECT_FALSE(Mixed(std::nan("")).truth());
  EXPECT_EQ(Mixed(true).text(), "1");
  EXPECT_EQ(Mixed(false).text(), "");

  EXPECT_EQ(Mixed("12xy").to_int(), 12);
  EXPECT_EQ(Mixed("xy").to_int(), 1);
  EXPECT_EQ(Mixed("").to_int(), 0);
  EXPECT_EQ(Mixed(3.99).to_int(), 3);
  EXPECT_EQ(Mixed(-3.99).to_int(), -3);
  EXPECT_EQ(Mixed(1e12).to_int(), INT32_MIN);
  EXPECT_EQ(Mixed("99999999999").to_int(), 1);

  EXPECT_EQ(Mixed(1.0 / 3).to_string(), "0.333333");
  EXPECT_EQ(Mixed(false).to_string(), "false");
  Mixed arr;
  EXPECT_EQ(arr.to_string(), "");
  arr.push(Mixed(1));
  EXPECT_EQ(arr.to_string(), "array");
}

TEST(Value, PlainAssignmentsLeaveFieldsThatAgreeWithTheContent) {
  Mixed m;
  m.push(Mixed(1));
  m.assign_string("12abc");
  EXPECT_EQ(m.tag(), 's');
  EXPECT_EQ(m.size(), 0u);
  EXPECT_TRUE(m.truth());
  EXPECT_EQ(m.number(), 12);
  EXPECT_EQ(m.next_index(), 1);
  m.assign_string("0");
  EXPECT_FALSE(m.truth());
  m.assign_int(7);
  EXPECT_EQ(m.text(), "7");
  EXPECT_TRUE(m.truth());
  m.assign_int(-7);
  EXPECT_FALSE(m.truth());
}

TEST(Value, NextIndexRules) {
  Mixed m;
  m.set_keyed("x", Mixed(1));
  EXPECT_EQ(m.next_index(), 1);
  m.set_keyed("5", Mixed(1));
  EXPECT_EQ(m.next_index(), 6);
  m.set_keyed("2", Mixed(1));
  EXPECT_EQ(m.next_index(), 7);
  m.push(Mixed("p"));
  EXPECT_EQ(keys_of(m), "x,5,2,7,");

  Mixed a;
  for (const char* s : {"a", "b", "c"}) a.push(Mixed(s));
  a.erase("1");
  EXPECT_EQ(keys_of(a), "0,2,");
  a.push(Mixed("d"));
  EXPECT_EQ(keys_of(a), "0,2,3,");
  a.reset_keys();
  EXPECT_EQ(keys_of(a), "0,1,2,");
  EXPECT_EQ(a.next_index(), 3);

  Mixed b;
  b.set_keyed("10", Mixed(1));
  b.push(Mixed(2));
  EXPECT_EQ(keys_of(b), "10,11,");

  Mixed p;
  p.push(Mixed("a"));
  p.push(Mixed("b"));
  Mixed last = pop_last(p);
  EXPECT_EQ(last.text(), "b");
  EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(p.next_index(), 1);
}

TEST(Value, FailureTexts) {
  Mixed s("abc");
  try {
    s.set("k", Mixed(1));
    FAIL();
  } catch (const BareTextException& e) {
    EXPECT_EQ(e.text, "not an array to push");
  }
  try {
    s.set_keyed("k", Mixed(1));
    FAIL();
  } catch (const BareTextException& e) {
    EXPECT_EQ(e.text, "not an array to push sV");
  }
  try {
    (void)Mixed(1).get("x");
    FAIL();
  } catch (const InternalException& e) {
    EXPECT_EQ(e.message, "Getting element of non-array object s.");
  }
  try {
    (void)Mixed().get("k");
    FAIL();
  } catch (const InternalException& e) {
    EXPECT_EQ(e.message, "Element not exist s: k");
  }
}

TEST(Value, Equality) {
  struct Row { Mixed l, r; bool eq; };
  Mixed one;
  one.push(Mixed(1));
  const Row rows[] = {
      {Mixed("1"), Mixed(1), true},   {Mixed(1), Mixed("1"), false},
      {Mixed(" 1 "), Mixed(1), true}, {Mixed("1.0"), Mixed(1), false},
      {Mixed("x"), Mixed(true), true}, {Mixed(""), Mixed(false), true},
      {Mixed(0), Mixed(false), true}, {Mixed(2), Mixed(true), true},
      {Mixed(), Mixed(""), true},     {Mixed(), Mixed(0), true},
      {one, Mixed(true), true},       {Mixed(std::nan("")), Mixed(std::nan("")), false},
      {Mixed(0.0), Mixed(-0.0), true},
  };
  for (const Row& r : rows) EXPECT_EQ(equals(r.l, r.r), r.eq) << r.l.to_string() << " vs " << r.r.to_string();

  Mixed a, b;
  a.set_keyed("x", Mixed(1));
  a.set_keyed("y", Mixed(2));
  b.set_keyed("y", Mixed(2));
  b.set_keyed("x", Mixed(1));
  EXPECT_TRUE(equals(a, b));
  Mixed keyed;
  keyed.set_keyed("x", Mixed(1));
  try {
    equals(one, keyed);
    FAIL();
  } catch (const InternalException& e) {
    EXPECT_EQ(e.message, "Element not exist s: 0");
  }
}

TEST(Value, Arithmetic) {
  Mixed ab("ab");
  EXPECT_EQ(plus(ab, Mixed("cd")).text(), "abcd");
  Mixed two("2");
  EXPECT_EQ(plus(two, Mixed(3)).number(), 5);
  Mixed t(true);
  EXPECT_THROW(plus(t, Mixed(1)), BareTextException);
  EXPECT_EQ(subtract(Mixed("10"), Mixed(4)).number(), 6);
  EXPECT_EQ(multiply(Mixed("3"), Mixed("4")).number(), 12);
  Mixed one;
  one.push(Mixed(1));
  Mixed other;
  other.push(Mixed(2));
  EXPECT_THROW(subtract(one, other), BareTextException);
  Mixed joined = divide(one, other);
  EXPECT_EQ(joined.size(), 2u);
  Mixed x(1);
  EXPECT_TRUE(std::isinf(divide(x, Mixed(0)).number()));

  Mixed kl;
  kl.set_keyed("a", Mixed(1));
  kl.set_keyed("b", Mixed(2));
  Mixed kr;
  kr.set_keyed("c", Mixed(3));
  Mixed sum = plus(kl, kr);
  EXPECT_EQ(keys_of(sum), "0,1,2,");
}

TEST(Value, CopiesAreIndependentAfterSharing) {
  Mixed inner;
  inner.push(Mixed("i"));
  Mixed outer;
  for (int i = 0; i < 100; ++i) outer.push(Mixed(i));
  outer.set_keyed("inner", inner);

  Mixed copy = outer;
  EXPECT_TRUE(copy.shares_storage_with(outer));
  copy.get("inner").push(Mixed("changed"));
  copy.set_keyed("5", Mixed("five"));
  EXPECT_EQ(outer.get("inner").size(), 1u);
  EXPECT_EQ(outer.get("5").to_string(), "5");
  EXPECT_EQ(copy.get("inner").size(), 2u);
  EXPECT_EQ(copy.get("5").to_string(), "five");

  // Storing an array in itself stores a copy of what it was.
  Mixed self;
  self.push(Mixed(1));
  self.push(self);
  EXPECT_EQ(self.get("1").size(), 1u);
}

TEST(Value, LargeArraysKeepOrderThroughErases) {
  Mixed m;
  for (int i = 0; i < 1000; ++i) m.set_keyed("k" + std::to_string(i), Mixed(i));
  for (int i = 0; i < 1000; i += 2) EXPECT_TRUE(m.erase("k" + std::to_string(i)));
  EXPECT_EQ(m.size(), 500u);
  int expect = 1;
  for (const Entry& e : m.items()) {
    EXPECT_EQ(e.key, "k" + std::to_string(expect));
    expect += 2;
  }
  for (int i = 1; i < 1000; i += 2) ASSERT_TRUE(m.has("k" + std::to_string(i)));
  EXPECT_FALSE(m.has("k0"));
  m.set_moving("k1", Mixed("last"));
  EXPECT_EQ(m.last_entry()->key, "k1");
}

TEST(Exceptions, ObjectsAndPositions) {
  Mixed e = make_exception("TypeErrorException", "x");
  EXPECT_EQ(e.get("class").text(), "^TypeErrorException");
  const Mixed& p = e.get("properties");
  EXPECT_EQ(p.get("$msg").text(), "x");
  EXPECT_EQ(p.get("$token").text(), "");
  EXPECT_EQ(p.get("$line").to_string(), "-1");

  Token t{"abc", "string", 3, 9};
  Mixed at = make_exception_at_node("Exception", "m", from_token(t));
  EXPECT_EQ(at.get("properties").get("$line").to_string(), "3");
  EXPECT_EQ(at.get("properties").get("$column").to_string(), "9");

  struct Row { long long off; int line, col; };
  for (const Row& r : {Row{0, 1, 1}, Row{2, 1, 3}, Row{3, 2, 1}, Row{10, -1, -1}}) {
    Mixed o = make_exception_at_offset("E", "m", "t", r.off, "ab\ncd");
    EXPECT_EQ(o.get("properties").get("$line").number(), r.line) << r.off;
    EXPECT_EQ(o.get("properties").get("$column").number(), r.col) << r.off;
  }
  EXPECT_EQ(builtin_exception_classes().size(), 33u);
}

TEST(Value, ListsAndKeyedArraysFindTheSameKeys) {
  // A list built by push, then changed into a keyed array in several ways.
  Mixed list;
  for (int i = 0; i < 50; ++i) list.push(Mixed(i));
  for (const char* k : {"01", "+1", "-0", " 1", "1 ", "50", ""}) EXPECT_FALSE(list.has(k)) << k;
  EXPECT_EQ(list.get("49").number(), 49);

  Mixed popped = list;
  EXPECT_EQ(pop_last(popped).number(), 49);
  EXPECT_FALSE(popped.has("49"));
  popped.push(Mixed("again"));
  EXPECT_EQ(popped.get("49").text(), "again");

  Mixed holed = list;
  holed.erase("10");
  EXPECT_FALSE(holed.has("10"));
  EXPECT_EQ(holed.get("11").number(), 11);
  EXPECT_EQ(holed.size(), 49u);
  holed.reset_keys();
  EXPECT_EQ(holed.get("10").number(), 11);

  Mixed keyed = list;
  keyed.set_keyed("name", Mixed("x"));
  keyed.set_keyed("07", Mixed("seven"));
  EXPECT_EQ(keyed.get("7").number(), 7);
  EXPECT_EQ(keyed.get("07").text(), "seven");
  EXPECT_EQ(keyed.get("name").text(), "x");
  EXPECT_EQ(list.size(), 50u);  // the original list is untouched
}

TEST(Value, StringNumberReadsLikeStrtod) {
  // Bit for bit, including the sign of zero and texts the quick paths skip.
  const char* texts[] = {
      "", "0", "-0", "007", "42", "-42", "123456789012345", "-999999999999999",
      "1234567890123456", "9007199254740993", "99999999999999999999", "-", "+5", "--1",
      " 42", "\t7", "\n-3", "\v3", "4.5", ".5", "-.5", "1e3", "1e400", "0x1A", "-0x10",
      "inf", "-inf", "Infinity", "nan", "NaN(1)", "abc", "key12", "12abc", "1,5", "e5",
      "\xd9\xa1", "\xa0\x35", "_1", "#1",
  };
  for (const char* t : texts) {
    const double want = std::strtod(t, nullptr);
    const double got = Mixed(t).number();
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << t;
    } else {
      EXPECT_EQ(got, want) << t;
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << t;
    }
  }
  EXPECT_EQ(Mixed(true).number(), 1);
  EXPECT_EQ(Mixed(false).number(), 0);

  // Text grown in place reads as the string of the joined text: its number
  // and truth follow the text, next_index is kept.
  Mixed s("12");
  s.set_next_index(3);
  Mixed before = s;
  s.append_text("34");
  EXPECT_EQ(s.text(), "1234");
  EXPECT_EQ(s.number(), 1234);
  EXPECT_TRUE(s.truth());
  Mixed zero("");
  zero.append_text("0");
  EXPECT_FALSE(zero.truth());
  EXPECT_EQ(s.next_index(), 3);
  EXPECT_EQ(before.text(), "12");
  EXPECT_EQ(before.number(), 12);
  Mixed n(2.5);
  n.append_text("x");
  EXPECT_EQ(n.tag(), 's');
  EXPECT_EQ(n.text(), "2.5x");
}

TEST(Value, CopiesAndMovesBetweenKindsCarryEveryField) {
  // Numbers and strings keep their number and text in one place, so every
  // change of kind through copy or move must leave exactly the source's
  // fields behind.
  auto fields = [](const Mixed& m) {
    char num[64];
    std::snprintf(num, sizeof num, "%a", m.number());
    return std::string(1, m.tag()) + "|" + m.text() + "|" + m.to_string() + "|" + num + "|" +
           (m.truth() ? "t" : "f") + "|" + std::to_string(m.next_index()) + "|" +
           std::to_string(m.size());
  };
  Mixed list;
  for (int i = 0; i < 3; ++i) list.push(Mixed("e" + std::to_string(i)));
  Mixed plain_string("99 long enough to leave the short-string buffer");
  plain_string.assign_string("77 also a text longer than fifteen bytes");
  Mixed plain_int(5);
  plain_int.assign_int(-8);
  const Mixed samples[] = {Mixed(2.5), Mixed(-0.0), Mixed("12abc"), Mixed(""),
                           Mixed("a text longer than the short-string buffer"),
                           Mixed(true), Mixed(false), Mixed(), list, plain_string, plain_int};
  for (const Mixed& a : samples) {
    for (const Mixed& b : samples) {
      const std::string want = fields(b);
      Mixed x = a;
      x = b;
      EXPECT_EQ(fields(x), want) << fields(a);
      Mixed y = a;
      Mixed moved = b;
      y = std::move(moved);
      EXPECT_EQ(fields(y), want) << fields(a);
      Mixed z(std::move(y));
      EXPECT_EQ(fields(z), want) << fields(a);
      EXPECT_EQ(fields(a), fields(Mixed(a)));  // the source is untouched
    }
  }

  // A value replaced by one of its own elements: the element is taken before
  // the array it lives in goes.
  Mixed outer;
  outer.push(list);
  outer = outer.get("0");
  EXPECT_EQ(fields(outer), fields(list));
  Mixed nested;
  nested.push(Mixed("kept text that does not fit in the short buffer"));
  nested = std::move(nested.get("0"));
  EXPECT_EQ(nested.text(), "kept text that does not fit in the short buffer");
}

TEST(Value, ListsLargerThanTheHeapBlocksGrowCopyAndRenumber) {
  // 1,200,000 slots take mapped blocks of their own: growing (which moves
  // the pages of the block), copying on write, squeezing out dead slots and
  // renumbering all move them. Every seventh value is a text of its own block.
  constexpr int kCount = 1200000;
  auto value_of = [](int i) { return i % 7 ? Mixed(i) : Mixed("a long text number " + std::to_string(i)); };
  Mixed list;
  for (int i = 0; i < kCount; ++i) list.push(value_of(i));
  Mixed copy = list;
  copy.set_keyed(std::to_string(kCount - 1), Mixed("last"));
  EXPECT_EQ(list.get(std::to_string(kCount - 1)).text(), value_of(kCount - 1).text());
  for (int i = 0; i < kCount; i += 3) ASSERT_TRUE(copy.erase(std::to_string(i)));
  copy.reset_keys();
  ASSERT_EQ(copy.size(), static_cast<size_t>(kCount - kCount / 3));
  int position = 0;
  for (const Entry& e : copy.items()) {
    const int was = position / 2 * 3 + 1 + position % 2;
    ASSERT_EQ(e.key, std::to_string(position));
    if (was != kCount - 1) {
      ASSERT_EQ(e.value.text(), value_of(was).text()) << position;
    }
    ++position;
  }
  EXPECT_EQ(copy.last_entry()->value.text(), "last");
  EXPECT_EQ(list.size(), static_cast<size_t>(kCount));
}

// The key index of a large keyed array through its growth, copies of it
// taken with and without holes, and keys that come and go again and again.
TEST(Value, KeyedArraysFindEveryKeyThroughGrowthCopiesAndChurn) {
  constexpr int kCount = 5000;
  auto key = [](int i) { return "key" + std::to_string(i); };
  Mixed m;
  std::vector<Mixed> copies;
  for (int i = 0; i < kCount; ++i) {
    m.set_keyed(key(i), Mixed(i));
    if (i % 1000 == 999) copies.push_back(m);
  }
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(m.get(key(i)).number(), i) << i;
  EXPECT_FALSE(m.has("key5000"));
  EXPECT_FALSE(m.has("key"));

  // A copy changed after it was taken: each holder keeps its own keys.
  Mixed& first = copies.front();
  first.set_keyed("extra", Mixed("x"));
  first.set_keyed(key(3), Mixed("three"));
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(first.has(key(i))) << i;
  EXPECT_FALSE(first.has(key(1000)));
  EXPECT_EQ(first.get(key(3)).text(), "three");
  EXPECT_EQ(m.get(key(3)).number(), 3);
  EXPECT_FALSE(m.has("extra"));

  // A copy of an array with holes, then changed.
  Mixed holed = m;
  for (int i = 0; i < kCount; i += 4) ASSERT_TRUE(holed.erase(key(i)));
  Mixed holed_copy = holed;
  holed_copy.set_keyed("extra", Mixed("x"));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(holed_copy.has(key(i)), i % 4 != 0) << i;
    ASSERT_TRUE(m.has(key(i))) << i;
  }
  EXPECT_EQ(holed_copy.last_entry()->key, "extra");

  // An index of some megabytes has memory mapped on its own: it grows, is
  // copied with its array and is dropped.
  constexpr int kBig = 300000;
  Mixed big;
  for (int i = 0; i < kBig; ++i) big.set_keyed(key(i), Mixed(i));
  Mixed big_copy = big;
  big_copy.set_keyed("extra", Mixed("x"));
  for (int i = 0; i < kBig; i += 7) ASSERT_EQ(big_copy.get(key(i)).number(), i) << i;
  EXPECT_FALSE(big_copy.has(key(kBig)));
  EXPECT_FALSE(big.has("extra"));
  big = Mixed();
  EXPECT_EQ(big_copy.size(), static_cast<size_t>(kBig + 1));

  // A key added and erased over and over: the cells its erases leave behind
  // must never fill the index (a search for a missing key then ran forever).
  Mixed churn;
  for (int i = 0; i < 20; ++i) churn.set_keyed(key(i), Mixed(i));
  for (int i = 0; i < 5000; ++i) {
    churn.set_keyed("tmp" + std::to_string(i), Mixed(i));
    ASSERT_TRUE(churn.erase("tmp" + std::to_string(i)));
  }
  EXPECT_FALSE(churn.has("tmp0"));
  EXPECT_EQ(churn.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(churn.get(key(i)).number(), i);
  EXPECT_EQ(keys_of(churn).substr(0, 12), "key0,key1,ke");
}

// A list keeps no key texts: walking it makes them, across the lengths of
// the decimal numbers, and its ends show theirs too.
TEST(Value, ListKeysAreMadeWhileWalking) {
  Mixed list;
  std::string expect;
  for (int i = 0; i < 1005; ++i) {
    list.push(Mixed(i * 2));
    expect += std::to_string(i) + ",";
  }
  EXPECT_EQ(keys_of(list), expect);
  EXPECT_EQ(list.first_entry()->key, "0");
  EXPECT_EQ(list.last_entry()->key, "1004");
  EXPECT_EQ(list.last_entry()->value.number(), 2008);
  EXPECT_FALSE(Mixed().first_entry());
  EXPECT_FALSE(Mixed().last_entry());
  // Changing the values in place leaves the keys (and a sharing copy) alone.
  Mixed copy = list;
  for (MutEntry& e : list.items_mut()) e.value = Mixed(e.key);
  EXPECT_EQ(list.get("1000").text(), "1000");
  EXPECT_EQ(copy.get("1000").number(), 2000);
  EXPECT_EQ(keys_of(list), expect);
}

// each_entry walks what items() walks, in either form (erased elements
// passed over, list keys made across a digit boundary), stops where its
// function says, and each_entry_mut leaves a sharing copy alone.
TEST(Value, EachEntryWalksWhatItemsWalks) {
  Mixed list;
  for (int i = 0; i < 12; ++i) list.push(Mixed(i));
  Mixed keyed;
  for (const char* k : {"$a", "$b", "$c", "$d"}) keyed.set(k, Mixed(k));
  keyed.erase("$b");
  for (const Mixed* m : {&list, &keyed}) {
    std::string walked;
    EXPECT_TRUE(m->each_entry(
        [&](const std::string& k, const Mixed& v) { walked += k + "=" + v.text() + ","; }));
    std::string expect;
    for (const Entry& e : m->items()) expect += e.key + "=" + e.value.text() + ",";
    EXPECT_EQ(walked, expect);
    int seen = 0;
    EXPECT_FALSE(m->each_entry([&](const std::string&, const Mixed&) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
  }
  EXPECT_TRUE(Mixed().each_entry([](const std::string&, const Mixed&) { return false; }));
  Mixed copy = keyed;
  keyed.each_entry_mut([](const std::string& k, Mixed& v) { v = Mixed(k + "!"); });
  EXPECT_EQ(keyed.get("$d").text(), "$d!");
  EXPECT_EQ(copy.get("$d").text(), "$d");
}

// The changes that keep a list a list, and those that turn it into the keyed
// form: either way the keys, their order, the lookups and the next index are
// those of the element-by-element rules, and a copy that shared the list
// keeps it.
TEST(Value, ListsTurnKeyedOnlyWhenTheKeysStopFollowingThePositions) {
  struct Case {
    const char* what;
    void (*change)(Mixed&);
    const char* keys;
    int next_index;
  };
  const Case cases[] = {
      {"the next position", [](Mixed& m) { m.set_keyed("3", Mixed("d")); }, "0,1,2,3,", 4},
      {"a replaced element", [](Mixed& m) { m.set("1", Mixed("z")); }, "0,1,2,", 3},
      {"the last erased", [](Mixed& m) { m.erase("2"); }, "0,1,", 3},
      {"a word key", [](Mixed& m) { m.set_keyed("x", Mixed("d")); }, "0,1,2,x,", 4},
      {"a position past the next", [](Mixed& m) { m.set_keyed("5", Mixed("d")); }, "0,1,2,5,", 6},
      {"a position with a leading zero", [](Mixed& m) { m.set_keyed("01", Mixed("d")); }, "0,1,2,01,", 4},
      {"a middle element erased", [](Mixed& m) { m.erase("1"); }, "0,2,", 3},
      {"the first erased, then a push", [](Mixed& m) { m.erase("0"); m.push(Mixed("d")); }, "1,2,3,", 4},
  };
  for (const Case& c : cases) {
    Mixed list;
    for (const char* s : {"a", "b", "c"}) list.push(Mixed(s));
    Mixed copy = list;
    c.change(list);
    EXPECT_EQ(keys_of(list), c.keys) << c.what;
    EXPECT_EQ(list.next_index(), c.next_index) << c.what;
    for (const Entry& e : list.items()) EXPECT_EQ(list.find(e.key), &e.value) << c.what << " " << e.key;
    EXPECT_EQ(keys_of(copy), "0,1,2,") << c.what;
    EXPECT_EQ(copy.get("1").text(), "b") << c.what;
  }
  // A list past the size that has a key index: after the first other key,
  // every position is found through the index; renumbering makes a list again.
  Mixed big;
  for (int i = 0; i < 40; ++i) big.push(Mixed(i));
  big.set_keyed("name", Mixed("n"));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(big.get(std::to_string(i)).number(), i);
  EXPECT_EQ(big.find_position(39)->number(), 39);
  EXPECT_EQ(big.get("name").text(), "n");
  big.erase("0");
  big.reset_keys();
  EXPECT_EQ(big.size(), 40u);
  EXPECT_EQ(big.next_index(), 40);
  EXPECT_EQ(big.get("0").number(), 1);
  EXPECT_EQ(big.last_entry()->key, "39");
  EXPECT_EQ(big.last_entry()->value.text(), "n");
  EXPECT_FALSE(big.has("name"));
  big.push(Mixed("after"));
  EXPECT_EQ(big.find_position(40)->text(), "after");
}

// Reading and writing by position finds what the key text of the position
// finds, in lists, in arrays with holes or other keys, and in shared stores.
TEST(Value, PositionLookupMatchesKeyText) {
  Mixed list;
  for (int i = 0; i < 12; ++i) list.push(Mixed(i * 10));
  Mixed holed = list;
  holed.erase("3");  // no longer a list: key "4" sits in slot 3
  Mixed keyed;
  keyed.set("b", Mixed(1));
  keyed.set("1", Mixed(2));
  keyed.set("0", Mixed(3));
  Mixed empty;
  for (const Mixed* m : {&list, &holed, &keyed, &empty}) {
    for (long long i : {0LL, 1LL, 3LL, 4LL, 11LL, 12LL, 10000000000LL}) {
      const Mixed* by_key = m->find(std::to_string(i));
      const Mixed* by_position = m->find_position(i);
      ASSERT_EQ(by_key, by_position) << keys_of(*m) << " @" << i;
    }
  }
  // A write through a shared list changes only the writer's copy.
  Mixed copy = list;
  Mixed* slot = copy.find_position_mut(5);
  ASSERT_NE(slot, nullptr);
  *slot = Mixed("x");
  EXPECT_EQ(copy.get("5").to_string(), "x");
  EXPECT_EQ(list.get("5").to_string(), "50");
  EXPECT_EQ(copy.find_position_mut(12), nullptr);
  Mixed* held = holed.find_position_mut(4);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->to_string(), "40");
}

TEST(Value, KeyPositionOnlyForPlainDigits) {
  struct Row { Mixed key; long long position; };  // -1: goes by text
  const Row rows[] = {
      {Mixed(0), 0}, {Mixed(7), 7}, {Mixed(123456789012LL), 123456789012LL},
      {Mixed(-0.0), -1}, {Mixed(-1), -1}, {Mixed(1.5), -1}, {Mixed(1e15), -1},
      {Mixed(std::nan("")), -1}, {Mixed("1"), -1}, {Mixed(true), -1}, {Mixed(), -1},
  };
  for (const Row& r : rows) {
    long long p = -1;
    if (!key_position(r.key, p)) p = -1;
    EXPECT_EQ(p, r.position) << r.key.to_string();
    if (p >= 0) {
      EXPECT_EQ(std::to_string(p), r.key.to_string());
    }
  }
}

// Keys are compared in words whose size depends on the length: every length
// up to past the word sizes, with one byte changed at every position. A
// prepared key (KeyProbe) must answer the same, also for a stored key whose
// buffer holds other bytes beyond its text, in place or on the heap.
TEST(Value, KeyComparisonSeesEveryByte) {
  for (size_t n = 0; n <= 20; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += static_cast<char>('a' + i);
    const KeyProbe probe(a);
    std::string b = a;
    EXPECT_TRUE(keys_equal(a, b)) << n;
    EXPECT_TRUE(probe.matches(b)) << n;
    std::string stale(15, 'z');  // a short key over leftover bytes
    stale.assign(a);
    EXPECT_TRUE(probe.matches(stale)) << n;
    std::string heap(40, 'z');  // the same on a heap buffer
    heap.assign(a);
    EXPECT_TRUE(probe.matches(heap)) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string c = a;
      c[i] = '#';
      EXPECT_FALSE(keys_equal(a, c)) << n << " at " << i;
      EXPECT_FALSE(probe.matches(c)) << n << " at " << i;
    }
    EXPECT_FALSE(keys_equal(a, a + "x")) << n;
    EXPECT_FALSE(probe.matches(a + "x")) << n;
    if (n > 0) {
      EXPECT_FALSE(probe.matches(a.substr(0, n - 1))) << n;
    }
  }
}

// Texts of up to eight bytes lie in the value and longer ones in a shared
// block: growing a text by appends across that boundary, from copies, and
// from its own text must read like the same appends to a std::string, and a
// copy taken at any step must keep its text.
TEST(Value, TextsGrowAcrossTheInlineBoundaryAndCopiesKeepTheirs) {
  const std::string pieces[] = {"", "a", "bc", "defgh", "0", "false", std::string("x\0y", 3), "123456789"};
  for (const std::string& first : pieces) {
    Mixed v(first);
    v.set_next_index(7);  // kept by every append
    std::string model = first;
    std::vector<std::pair<Mixed, std::string>> copies;
    for (int step = 0; step < 12; ++step) {
      copies.emplace_back(v, model);
      if (step % 4 == 3) {
        const Mixed self = v;
        v.append_text(self.stored_text());  // the text of a copy sharing the block
        model += model;
      } else if (step % 4 == 2) {
        v.append_text(v.stored_text().substr(0, 3));  // a part of its own text
        model += model.substr(0, 3);
      } else {
        const std::string& piece = pieces[(step * 3) % std::size(pieces)];
        v.append_text(piece);
        model += piece;
      }
      ASSERT_TRUE(v.is_string());
      ASSERT_EQ(v.stored_text(), model) << "from \"" << first << "\" step " << step;
      EXPECT_EQ(v.truth(), Mixed(model).truth());
      EXPECT_EQ(v.number(), Mixed(model).number());
      EXPECT_EQ(v.next_index(), 7);
    }
    for (const auto& [copy, text] : copies) EXPECT_EQ(copy.stored_text(), text);
  }
  // A text read in place, then replaced by a part of itself.
  Mixed long_text(std::string("abcdefghijklmnop"));
  long_text.assign_string(long_text.stored_text().substr(4, 9));
  EXPECT_EQ(long_text.stored_text(), "efghijklm");
  Mixed short_text("12345678");
  short_text.assign_string(short_text.stored_text().substr(2));
  EXPECT_EQ(short_text.stored_text(), "345678");
  EXPECT_EQ(short_text.number(), 345678);
  static_assert(sizeof(Mixed) == 16);
}

// A list of plain numbers keeps bare numbers; every change and every kind of
// reader sees the same values as in any other list, and a copy never sees
// the other side's changes, whichever form either side is in.
TEST(Value, ListsOfNumbersReadAndChangeLikeAnyList) {
  struct Case {
    const char* what;
    void (*change)(Mixed&);
    const char* texts;  // key=text of every element afterwards
    bool packed;        // still keeps bare numbers
  };
  const Case cases[] = {
      {"a number pushed", [](Mixed& m) { m.push(Mixed(4)); }, "0=1 1=-0.5 2=0 3=4 ", true},
      {"a number replaced", [](Mixed& m) { m.set("1", Mixed(9)); }, "0=1 1=9 2=0 ", true},
      {"the last erased", [](Mixed& m) { m.erase("2"); }, "0=1 1=-0.5 ", true},
      {"the last popped", [](Mixed& m) { pop_last(m); }, "0=1 1=-0.5 ", true},
      {"a text pushed", [](Mixed& m) { m.push(Mixed("t")); }, "0=1 1=-0.5 2=0 3=t ", false},
      {"a text replacing", [](Mixed& m) { m.set("0", Mixed("t")); }, "0=t 1=-0.5 2=0 ", false},
      {"changed in place", [](Mixed& m) { m.find_position_mut(1)->replace_number(5); }, "0=1 1=5 2=0 ", false},
      {"a middle element erased", [](Mixed& m) { m.erase("1"); }, "0=1 2=0 ", false},
      {"a word key", [](Mixed& m) { m.set_keyed("w", Mixed(2)); }, "0=1 1=-0.5 2=0 w=2 ", false},
      {"a number with a next index pushed",
       [](Mixed& m) {
         Mixed n(6);
         n.set_next_index(3);
         m.push(n);
       },
       "0=1 1=-0.5 2=0 3=6 ", false},
  };
  for (const Case& c : cases) {
    Mixed list;
    for (double v : {1.0, -0.5, 0.0}) list.push(Mixed(v));
    ASSERT_TRUE(list.is_packed_list());
    const Mixed copy = list;
    c.change(list);
    EXPECT_EQ(list.is_packed_list(), c.packed) << c.what;
    std::string texts;
    list.each_entry([&](const std::string& key, const Mixed& v) { texts += key + "=" + v.text() + " "; });
    EXPECT_EQ(texts, c.texts) << c.what;
    EXPECT_EQ(copy.size(), 3u) << c.what;
    EXPECT_EQ(copy.get("1").number(), -0.5) << c.what;
  }
  // The values read back are those the number constructor builds: kind,
  // truth, text and next index, the sign of zero too.
  Mixed list;
  for (double v : {2.0, -0.0, -3.0}) list.push(Mixed(v));
  ASSERT_TRUE(list.is_packed_list());
  EXPECT_TRUE(std::signbit(list.packed_number(1)));
  const Mixed& minus_zero = list.get("1");
  EXPECT_TRUE(minus_zero.is_number());
  EXPECT_EQ(minus_zero.text(), "-0");
  EXPECT_FALSE(list.get("2").truth());
  EXPECT_TRUE(list.get("0").truth());
  EXPECT_EQ(list.get("0").next_index(), 0);
  // Popped, they are the same values, and the list keeps its form.
  Mixed stack;
  for (double v : {2.0, -0.0, -3.0}) stack.push(Mixed(v));
  const Mixed popped = pop_last(stack);
  EXPECT_EQ(popped.text(), "-3");
  EXPECT_FALSE(popped.truth());
  EXPECT_EQ(pop_last(stack).text(), "-0");
  EXPECT_TRUE(stack.is_packed_list());
  EXPECT_EQ(stack.next_index(), 1);
  // Whole numbers that four bytes hold are kept so until one is not.
  Mixed wholes;
  for (double v : {7.0, -2147483648.0, 2147483647.0}) wholes.push(Mixed(v));
  const Mixed before = wholes;
  for (double v : {2147483648.0, -0.0, 0.25}) wholes.push(Mixed(v));
  EXPECT_TRUE(wholes.is_packed_list());
  std::string texts;
  wholes.each_entry([&](const std::string&, const Mixed& v) { texts += v.text() + " "; });
  EXPECT_EQ(texts, "7 -2147483648 2147483647 2147483648 -0 0.25 ");
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(before.get("2").number(), 2147483647.0);
  // A number carrying a next index keeps it in the list.
  Mixed marked(1);
  marked.set_next_index(7);
  Mixed mixed_list;
  mixed_list.push(Mixed(0));
  mixed_list.push(marked);
  EXPECT_EQ(mixed_list.get("1").next_index(), 7);
}

// While values may be read by threads together, reading a list of numbers
// through references gives each reader the same values and leaves the list
// as it is; on one thread the list turns into values where it lies.
TEST(Value, ListsOfNumbersReadByThreadsTogether) {
  Mixed list;
  for (int i = 0; i < 1000; ++i) list.push(Mixed(i));
  const Mixed shared = list;
  std::vector<std::thread> readers;
  std::vector<double> sums(4);
  for (size_t t = 0; t < sums.size(); ++t)
    readers.emplace_back([&, t] {
      const Mixed mine = shared;
      for (const Entry& e : mine.items()) sums[t] += e.value.number() + mine.find(e.key)->number();
    });
  for (std::thread& r : readers) r.join();
  for (double s : sums) EXPECT_EQ(s, 999.0 * 1000);
  EXPECT_TRUE(list.is_packed_list());
  list.push(Mixed(1000));  // the change drops the values made for readers
  EXPECT_EQ(list.find_position(1000)->number(), 1000);
  EXPECT_EQ(shared.size(), 1000u);

  use_single_thread_counts();
  Mixed alone;
  for (int i = 0; i < 3; ++i) alone.push(Mixed(i));
  EXPECT_EQ(alone.find("2")->number(), 2);
  EXPECT_FALSE(alone.is_packed_list());
  use_shared_counts();
}
