// Values nested far deeper than any stack allows recursion for: building,
// copying and dropping them must not recurse once per level.
#include <gtest/gtest.h>
#include <pthread.h>

#include "value/mixed.h"

using namespace qv;

namespace {
// Runs fn on a thread with a 1 MB stack, which a million nesting levels of
// even the smallest frames would overflow.
void on_small_stack(void (*fn)()) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1024 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* f) -> void* {
    reinterpret_cast<void (*)()>(f)();
    return nullptr;
  }, reinterpret_cast<void*>(fn)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}
}  // namespace

TEST(DeepValues, DroppingAMillionLevelsDoesNotRecursePerLevel) {
  on_small_stack([] {
    Mixed deep;
    for (int i = 0; i < 1000000; ++i) {
      Mixed outer;
      outer.push(std::move(deep));
      deep = std::move(outer);
    }
    Mixed shared = deep;  // a second holder: dropping one frees nothing
    deep = Mixed();
    EXPECT_EQ(shared.size(), 1u);
    shared = Mixed(1);  // the last holder: the whole chain goes
  });
}
