// The math, random and time builtins: the C mathematics functions, one
// pseudo-random generator for the process, the local clock and calendar,
// time formatting and a pause of the calling thread.
//
// Numeric arguments are read as the values' numbers (doubles), so a function
// sees its argument with full precision.
#include "builtins/math_random_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <iomanip>
#include <locale>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "builtins/builtin_support.h"
#include "value/exceptions.h"

namespace qv {

namespace {

double number_arg(const Mixed& args, int i) { return arg(args, i).number(); }

template <class F>
Mixed unary(const Mixed& args, F f) {
  require_args(args, 1);
  return Mixed(f(number_arg(args, 0)));
}

// One generator for the whole process, seeded once from the system's
// entropy; script threads draw from it in turn under its lock.
template <class Distribution>
typename Distribution::result_type draw(Distribution&& d) {
  static std::mutex lock;
  static std::mt19937_64 generator{[] {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
    return std::mt19937_64(seed);
  }()};
  std::lock_guard<std::mutex> guard(lock);
  return d(generator);
}

// Timestamps are 64-bit seconds, so dates after 2038 work.
int64_t now_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

// A timestamp argument: the value's number truncated toward zero. NaN and
// values beyond 2^53 give 0, so a difference of two never overflows.
int64_t timestamp_arg(const Mixed& args, int i) {
  const double v = arg(args, i).number();
  if (!(v > -9007199254740992.0 && v < 9007199254740992.0)) return 0;
  return static_cast<int64_t>(v);
}

// The local time of a timestamp; a value the conversion cannot place raises.
std::tm local_time(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm out{};
  if (!::localtime_r(&tt, &out))
    throw QvlangInnerFunctionException("RuntimeErrorException",
                                       "Cannot convert timestamp " + std::to_string(t) + " to a local time");
  return out;
}

// The time record: hour, min, sec, year, month, day, weekday, yearday and the
// Monday-based week number as text (days before the first Monday are week 1).
Mixed time_record(int64_t t) {
  std::tm tm = local_time(t);
  int w = tm.tm_wday == 0 ? 7 : tm.tm_wday;
  Mixed r;
  r.set("hour", Mixed(tm.tm_hour));
  r.set("min", Mixed(tm.tm_min));
  r.set("sec", Mixed(tm.tm_sec));
  r.set("year", Mixed(tm.tm_year + 1900));
  r.set("month", Mixed(tm.tm_mon + 1));
  r.set("day", Mixed(tm.tm_mday));
  r.set("weekday", Mixed(tm.tm_wday));
  r.set("yearday", Mixed(tm.tm_yday));
  r.set("week", Mixed(std::to_string((tm.tm_yday - w + 7) / 7 + 1)));
  return r;
}

// Three numbers joined by the separator (argument 0 when given, else the
// default), without leading zeros.
std::string join_three(const Mixed& args, const char* default_sep, int a, int b, int c) {
  std::string sep = arg_count(args) > 0 ? arg_text(args, 0).str() : default_sep;
  return std::to_string(a) + sep + std::to_string(b) + sep + std::to_string(c);
}

}  // namespace

Mixed qv_abs(const Mixed& args) { return unary(args, [](double x) { return std::fabs(x); }); }
Mixed qv_sqrt(const Mixed& args) { return unary(args, [](double x) { return std::sqrt(x); }); }
Mixed qv_exp(const Mixed& args) { return unary(args, [](double x) { return std::exp(x); }); }
Mixed qv_log(const Mixed& args) { return unary(args, [](double x) { return std::log(x); }); }
Mixed qv_log10(const Mixed& args) { return unary(args, [](double x) { return std::log10(x); }); }
Mixed qv_sin(const Mixed& args) { return unary(args, [](double x) { return std::sin(x); }); }
Mixed qv_cos(const Mixed& args) { return unary(args, [](double x) { return std::cos(x); }); }
Mixed qv_tan(const Mixed& args) { return unary(args, [](double x) { return std::tan(x); }); }
Mixed qv_asin(const Mixed& args) { return unary(args, [](double x) { return std::asin(x); }); }
Mixed qv_acos(const Mixed& args) { return unary(args, [](double x) { return std::acos(x); }); }
Mixed qv_atan(const Mixed& args) { return unary(args, [](double x) { return std::atan(x); }); }
Mixed qv_round(const Mixed& args) { return unary(args, [](double x) { return std::round(x); }); }
Mixed qv_floor(const Mixed& args) { return unary(args, [](double x) { return std::floor(x); }); }
Mixed qv_ceil(const Mixed& args) { return unary(args, [](double x) { return std::ceil(x); }); }
Mixed qv_trunc(const Mixed& args) { return unary(args, [](double x) { return std::trunc(x); }); }

Mixed qv_pow(const Mixed& args) {
  require_args(args, 2);
  return Mixed(std::pow(number_arg(args, 0), number_arg(args, 1)));
}

// A whole number drawn uniformly from min to max, both included; bounds
// given the wrong way round are swapped.
Mixed qv_rand_int(const Mixed& args) {
  require_args(args, 2);
  int64_t lo = arg(args, 0).to_int();
  int64_t hi = arg(args, 1).to_int();
  if (hi < lo) std::swap(lo, hi);
  return Mixed(static_cast<double>(draw(std::uniform_int_distribution<int64_t>(lo, hi))));
}

// A number drawn uniformly from 0 to 1, both included.
Mixed qv_rand_float(const Mixed&) {
  return Mixed(draw(std::uniform_real_distribution<double>(0.0, std::nextafter(1.0, 2.0))));
}

Mixed qv_echo_current_time(const Mixed& args) {
  std::tm tm = local_time(now_seconds());
  return Mixed(join_three(args, ":", tm.tm_hour, tm.tm_min, tm.tm_sec));
}

Mixed qv_echo_current_date(const Mixed& args) {
  std::tm tm = local_time(now_seconds());
  return Mixed(join_three(args, "-", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
}

Mixed qv_time(const Mixed& args) {
  return time_record(arg_count(args) > 0 ? timestamp_arg(args, 0) : now_seconds());
}

// The record of the difference taken as a timestamp: a local date counted
// from 1970-01-01 00:00 UTC.
Mixed qv_diff_time(const Mixed& args) {
  require_args(args, 2);
  return time_record(timestamp_arg(args, 1) - timestamp_arg(args, 0));
}

// strftime conversions of the classic locale, whatever the process locale.
Mixed qv_format_time(const Mixed& args) {
  int64_t t =
      arg_count(args) > 0 && !arg_text(args, 0).str().empty() ? timestamp_arg(args, 0) : now_seconds();
  std::string format = arg_count(args) > 1 ? arg_text(args, 1).str() : "%Y-%m-%d %H:%M:%S";
  std::tm tm = local_time(t);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::put_time(&tm, format.c_str());
  return Mixed(out.str());
}

Mixed qv_now(const Mixed&) { return Mixed(now_seconds()); }

// Blocks only the calling thread, measured on the steady clock.
Mixed qv_sleep(const Mixed& args) {
  require_args(args, 1);
  int ms = arg(args, 0).to_int();
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return Mixed();
}

const BuiltinTable& math_builtins() {
  static const BuiltinTable table = {
      {"sleep", qv_sleep},
      {"abs", qv_abs},
      {"sqrt", qv_sqrt},
      {"pow", qv_pow},
      {"exp", qv_exp},
      {"log", qv_log},
      {"log10", qv_log10},
      {"sin", qv_sin},
      {"cos", qv_cos},
      {"tan", qv_tan},
      {"asin", qv_asin},
      {"acos", qv_acos},
      {"atan", qv_atan},
      {"round", qv_round},
      {"floor", qv_floor},
      {"ceil", qv_ceil},
      {"trunc", qv_trunc},
      {"rand_int", qv_rand_int},
      {"rand_float", qv_rand_float},
      {"echo_current_time", qv_echo_current_time},
      {"echo_current_date", qv_echo_current_date},
      {"time", qv_time},
      {"diff_time", qv_diff_time},
      {"format_time", qv_format_time},
      {"now", qv_now},
  };
  return table;
}

}  // namespace qv
