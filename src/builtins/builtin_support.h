// Small shared pieces of the builtin families: the check for required
// arguments and the text of an argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/builtin_fn.h"
#include "value/exceptions.h"

namespace qv {

// A builtin whose arguments 0 .. n-1 are required fails on the first missing
// one the way any element access on a missing key fails, so a call with too
// few arguments reports "Element not exist s: <index>".
inline void require_args(const Mixed& args, int n) {
  std::string spare;
  for (int i = 0; i < n; ++i)
    if (!args.has(arg_key(i, spare))) throw InternalException{"Element not exist s: " + std::to_string(i)};
}

// The text of argument i: to_string of its value, "" when it is missing. A
// string argument is read in place rather than copied, which matters for
// builtins that only look at a long text (its length, a search).
class ArgText {
 public:
  ArgText(const Mixed& args, int i) {
    const Mixed& v = arg(args, i);
    if (v.is_string()) {
      view_ = v.stored_text();
    } else {
      owned_ = v.to_string();
      view_ = owned_;
      copied_ = true;
    }
  }
  ArgText(const ArgText&) = delete;  // view_ may point into this object
  ArgText& operator=(const ArgText&) = delete;
  // The text in place: enough for a builtin that only looks at it.
  std::string_view view() const { return view_; }
  // The text as a string of its own, copied the first time it is asked for.
  operator const std::string&() const { return str(); }
  const std::string& str() const {
    if (!copied_) {
      owned_.assign(view_);
      view_ = owned_;
      copied_ = true;
    }
    return owned_;
  }

 private:
  mutable std::string owned_;
  mutable std::string_view view_;
  mutable bool copied_ = false;
};
inline ArgText arg_text(const Mixed& args, int i) { return ArgText(args, i); }

// A work bound a user may set through the environment variable `name` (a
// whole number above 0, such as a number of seconds or bytes); `fallback`
// when the variable is unset or holds anything else. Read at each use, so a
// test can lower a bound for one run.
uint64_t env_limit(const char* name, uint64_t fallback);

}  // namespace qv
