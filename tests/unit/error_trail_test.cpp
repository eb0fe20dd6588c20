// The error trail: which defined name "did you mean" offers, and that a
// trail belongs to one error only.
#include <gtest/gtest.h>

#include <stdexcept>

#include "value/error_trail.h"

using namespace qv;

TEST(ErrorTrail, ClosestNameOffersOnlyLikelyMisspellings) {
  const std::vector<std::string> names = {"$total", "$count", "$t", "@size_of", "@sub_str", "^Point"};
  struct Row {
    const char* name;
    const char* expected;
  };
  const Row rows[] = {
      {"$totl", "$total"},      // a letter left out
      {"$ttoal", "$total"},     // two letters swapped
      {"@sizeof", "@size_of"},  // the underscore left out
      {"$TOTAL", "$total"},     // case does not count
      {"^Pont", "^Point"},
      {"$x", ""},        // nothing close
      {"$tally", ""},    // too far for its length
      {"@total", ""},    // another sigil is another kind of name
      {"$total", ""},    // the name itself is no suggestion
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(closest_name(r.name, names), r.expected) << r.name;
}

TEST(ErrorTrail, ATrailBelongsToOneError) {
  // Recorded for a first error that is then caught and dropped ...
  try {
    throw std::runtime_error("first");
  } catch (...) {
    trail_note("about the first");
    ASSERT_NE(current_trail(), nullptr);
    EXPECT_EQ(current_trail()->note, "about the first");
  }
  // ... nothing of it shows for the next one.
  try {
    throw std::runtime_error("second");
  } catch (...) {
    EXPECT_EQ(current_trail(), nullptr);
    trail_position(3, 5, "$x");
    try {
      throw;  // the same error, passed on: the trail goes with it
    } catch (...) {
      ASSERT_NE(current_trail(), nullptr);
      EXPECT_EQ(current_trail()->origin.line, 3);
      EXPECT_TRUE(current_trail()->note.empty());
    }
  }
}
