// Math, random and time builtins: float-precision arguments, the C rounding
// rules, the reseeded generator, the time record with its week text, time
// formatting in a fixed zone, and sleep.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>

#include "builtins_test_support.h"

using namespace qv;
using namespace qv::test;

TEST(MathBuiltins, NumericFunctions) {
  struct Row {
    const char* name;
    std::vector<Mixed> args;
    const char* text;
  };
  const Row rows[] = {
      {"@abs", {-2.5}, "2.5"},
      {"@abs", {16777217.0}, "16777217"},  // the argument keeps double precision
      {"@abs", {"-3"}, "3"},
      {"@sqrt", {16}, "4"},
      {"@pow", {2, 10}, "1024"},
      {"@pow", {0.1, 1}, "0.1"},
      {"@exp", {0}, "1"},
      {"@log", {1}, "0"},
      {"@log10", {1000}, "3"},
      {"@sin", {0}, "0"},
      {"@cos", {0}, "1"},
      {"@tan", {0}, "0"},
      {"@asin", {1}, "1.570796"},
      {"@acos", {1}, "0"},
      {"@atan", {1}, "0.785398"},
      {"@round", {2.5}, "3"},
      {"@round", {-2.5}, "-3"},
      {"@round", {2.4}, "2"},
      {"@floor", {-2.5}, "-3"},
      {"@ceil", {2.1}, "3"},
      {"@trunc", {-2.7}, "-2"},
  };
  for (const Row& r : rows) {
    Mixed got = call(r.name, r.args);
    EXPECT_TRUE(got.is_number()) << r.name;
    EXPECT_EQ(got.to_string(), r.text) << r.name << " " << r.args[0].to_string();
  }
  // 0.1 arrives with double precision, visible beyond six decimals.
  EXPECT_EQ(call("@abs", {0.1}).number(), 0.1);
}

TEST(MathBuiltins, DomainErrorsGiveFloatingPointResults) {
  EXPECT_TRUE(std::isnan(call("@sqrt", {-4}).number()));
  EXPECT_TRUE(std::isnan(call("@log", {-1}).number()));
  EXPECT_EQ(call("@log", {0}).number(), -INFINITY);
  EXPECT_TRUE(std::isnan(call("@asin", {2}).number()));
}

TEST(MathBuiltins, MissingArgumentIsAnElementError) {
  EXPECT_EQ(internal_error_of([] { call("@sqrt"); }), "Element not exist s: 0");
  EXPECT_EQ(internal_error_of([] { call("@pow", {2}); }), "Element not exist s: 1");
  EXPECT_EQ(internal_error_of([] { call("@rand_int", {1}); }), "Element not exist s: 1");
}

TEST(RandomBuiltins, RangesAndOneGenerator) {
  EXPECT_EQ(call("@rand_int", {5, 5}).number(), 5);
  for (int i = 0; i < 50; ++i) {
    double v = call("@rand_int", {1, 6}).number();
    EXPECT_TRUE(v >= 1 && v <= 6 && v == std::floor(v)) << v;
    double swapped = call("@rand_int", {6, 1}).number();  // bounds given the wrong way round
    EXPECT_TRUE(swapped >= 1 && swapped <= 6) << swapped;
    double f = call("@rand_float").number();
    EXPECT_TRUE(f >= 0 && f <= 1) << f;
  }
  EXPECT_EQ(call("@rand_int", {3, 2}).number() >= 2, true);  // max = min - 1: no division by zero
  // Drawn from one generator, not reseeded per call: consecutive calls differ
  // and reach beyond a 15-bit range.
  std::set<double> seen;
  double biggest = 0;
  for (int i = 0; i < 100; ++i) {
    double v = call("@rand_int", {1, 1000000000}).number();
    seen.insert(v);
    biggest = std::max(biggest, v);
  }
  EXPECT_GT(seen.size(), 95u);
  EXPECT_GT(biggest, 32768);
}

namespace {
// Runs the body with the local zone set to the given TZ value.
class InZone {
 public:
  explicit InZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~InZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

std::string record_text(const Mixed& r) {
  std::string out;
  for (const Entry& e : r.items()) out += e.key + "=" + e.value.to_string() + (e.value.is_string() ? "s " : " ");
  return out;
}
}  // namespace

TEST(TimeBuiltins, TimeRecordAndWeekNumbers) {
  InZone zone("UTC-1");  // one hour east of UTC
  EXPECT_EQ(record_text(call("@time", {0})),
            "hour=1 min=0 sec=0 year=1970 month=1 day=1 weekday=4 yearday=0 week=1s ");
  // Weeks start on Monday; the days before the first Monday are week 1.
  struct Row {
    long long t;
    const char* week;
  };
  const Row rows[] = {
      {1704110400, "1"},  // Monday 2024-01-01 13:00
      {1704628800, "1"},  // Sunday 2024-01-07 13:00
      {1704715200, "2"},  // Monday 2024-01-08 13:00
      {1735560000, "53"},  // Monday 2024-12-30 13:00
  };
  for (const Row& r : rows) EXPECT_EQ(call("@time", {r.t}).get("week").to_string(), r.week) << r.t;
  // A difference of an hour, taken as a timestamp in this zone.
  Mixed d = call("@diff_time", {100, 3700});
  EXPECT_EQ(d.get("hour").to_string(), "2");
  EXPECT_EQ(d.get("year").to_string(), "1970");
  // A negative difference is a date before 1970, not a failure.
  EXPECT_EQ(call("@diff_time", {86400, 0}).get("year").to_string(), "1969");
  // Without an argument: now.
  EXPECT_EQ(call("@time").get("year").to_string(),
            call("@format_time", {"", "%Y"}).to_string());
}

TEST(TimeBuiltins, FormatTimeAndCurrentTimeTexts) {
  InZone zone("UTC0");
  EXPECT_EQ(call("@format_time", {0}).to_string(), "1970-01-01 00:00:00");
  EXPECT_EQ(call("@format_time", {86399, "%H|%M|%S %A %B"}).to_string(), "23|59|59 Thursday January");
  EXPECT_EQ(call("@format_time", {0, ""}).to_string(), "");
  EXPECT_TRUE(std::regex_match(call("@format_time", {"", "%H"}).to_string(), std::regex("\\d\\d")));
  EXPECT_TRUE(std::regex_match(call("@format_time").to_string(),
                               std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));

  // No leading zeros; the separator is the argument's text.
  std::regex three("(0|[1-9]\\d*)-(0|[1-9]\\d*)-(0|[1-9]\\d*)");
  EXPECT_TRUE(std::regex_match(call("@echo_current_time", {"-"}).to_string(), three));
  EXPECT_TRUE(std::regex_match(call("@echo_current_date").to_string(), three));
  EXPECT_EQ(call("@echo_current_time").to_string().find(':') != std::string::npos, true);

  double now = call("@now").number();
  EXPECT_NEAR(now, static_cast<double>(std::time(nullptr)), 2);
}

TEST(TimeBuiltins, SleepWaitsOnlyWhenPositive) {
  auto start = std::chrono::steady_clock::now();
  call("@sleep", {0});
  call("@sleep", {-5});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(call("@sleep", {30}).is_empty_array());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}
