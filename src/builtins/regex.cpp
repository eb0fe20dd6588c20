// The regular-expression builtins: a yes/no test, the list of all matches and
// the replacement of all matches, each with a choice of two engines: ICU's
// (Unicode-aware, on decoded text) or the standard library's ECMAScript
// grammar (on the bytes of the text).
//
// Patterns are written with delimiters that are cut off without being looked
// at: for ICU one leading and two trailing bytes ("/x+/u"), for ECMAScript one
// of each ("/x+/"). A pattern an engine rejects, or one too short to cut,
// gives false, an empty list or the unchanged subject; it never raises.
//
// Compiled patterns are cached per engine (script threads call these
// builtins concurrently, so the cache is locked; a compiled pattern is only
// read once built, which both engines allow from several threads).
//
// The standard library's matcher backtracks by recursion, one or more stack
// frames per subject byte: a long subject would overflow the stack and kill
// the process. Work whose estimated depth exceeds a small budget runs on a
// helper thread with a stack sized for it; beyond the largest stack we are
// willing to reserve, the match is reported as failed.
#include <pthread.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <bitset>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "builtins/builtin_support.h"
#include "driver/logger.h"
#include "value/exceptions.h"

namespace qv {

namespace {

// ---------------------------------------------------------------- the cache

// Compiled patterns keyed by their text; a failed compilation is cached as
// null. The table is dropped whole when it grows past its bound, which keeps
// memory bounded for scripts that build patterns on the fly.
//
// Each thread also remembers the few patterns it used last, so a loop that
// applies the same patterns line after line neither takes the lock nor
// walks the table. A remembered pattern outlives its place in the table at
// most until the thread moves on to other patterns.
template <class Compiled>
class PatternCache {
 public:
  template <class Compile>
  std::shared_ptr<const Compiled> get(const std::string& pattern, Compile compile) {
    Recent& recent = recent_[slot_of(pattern)];
    if (recent.used && recent.pattern == pattern) return recent.compiled;
    std::shared_ptr<const Compiled> found = shared(pattern, compile);
    recent.pattern = pattern;
    recent.compiled = found;
    recent.used = true;
    return found;
  }

 private:
  template <class Compile>
  std::shared_ptr<const Compiled> shared(const std::string& pattern, Compile compile) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = table_.find(pattern);
      if (it != table_.end()) return it->second;
    }
    std::shared_ptr<const Compiled> built = compile(pattern);
    std::lock_guard<std::mutex> guard(lock_);
    if (table_.size() >= kMaxEntries) table_.clear();
    return table_.emplace(pattern, std::move(built)).first->second;
  }

  struct Recent {
    bool used = false;
    std::string pattern;
    std::shared_ptr<const Compiled> compiled;
  };
  static constexpr size_t kRecent = 8;
  static size_t slot_of(const std::string& pattern) {
    size_t h = pattern.size();
    for (unsigned char c : pattern) h = h * 31 + c;
    return h % kRecent;
  }
  static thread_local Recent recent_[kRecent];

  static constexpr size_t kMaxEntries = 512;
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<const Compiled>> table_;
};

template <class Compiled>
thread_local typename PatternCache<Compiled>::Recent PatternCache<Compiled>::recent_[PatternCache<Compiled>::kRecent];

// ---------------------------------------------------------------- ICU

icu::UnicodeString decode(const std::string& text) { return icu::UnicodeString::fromUTF8(text); }

std::string encode(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::shared_ptr<const icu::RegexPattern> icu_pattern(const std::string& pattern) {
  static PatternCache<icu::RegexPattern> cache;
  return cache.get(pattern, [](const std::string& p) -> std::shared_ptr<const icu::RegexPattern> {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse_error;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(decode(p), 0, parse_error, status));
    if (U_FAILURE(status)) return nullptr;
    return std::shared_ptr<const icu::RegexPattern>(std::move(compiled));
  });
}

// A matcher together with the compiled pattern it points into (the pattern
// may leave the cache while the matcher runs). The matcher also points to
// the subject, which the caller keeps alive.
struct IcuMatcher {
  std::shared_ptr<const icu::RegexPattern> pattern;  // destroyed after the matcher
  std::unique_ptr<icu::RegexMatcher> matcher;
  explicit operator bool() const { return matcher != nullptr; }
  icu::RegexMatcher* operator->() const { return matcher.get(); }
};

// The matcher over the subject; empty when the pattern or the matcher fails.
IcuMatcher icu_matcher(const std::string& pattern, const icu::UnicodeString& subject) {
  IcuMatcher m{icu_pattern(pattern), nullptr};
  if (!m.pattern) return m;
  UErrorCode status = U_ZERO_ERROR;
  m.matcher.reset(m.pattern->matcher(subject, status));
  if (U_FAILURE(status)) m.matcher.reset();
  return m;
}

// ---------------------------------------------------------------- ECMAScript

// Where a match can start. The standard library's search tries the pattern at
// every position of the subject and pays for a fresh set of results at each
// one; a pattern that opens with a fixed text, or with one required byte
// from a plain class, can only match where that text or byte stands, so only
// those places are tried. Patterns this reading does not understand (any
// alternative, an escape, a group, an optional first atom ...) are tried
// everywhere as before.
class StartFilter {
 public:
  explicit StartFilter(const std::string& pattern) {
    if (pattern.find('|') != std::string::npos) return;
    size_t i = 0;
    while (i < pattern.size() && plain(pattern[i])) {
      const bool repeated = i + 1 < pattern.size() && quantifier(pattern[i + 1]);
      if (repeated && pattern[i + 1] != '+') break;  // may be absent
      prefix_ += pattern[i++];
      if (repeated) break;  // "a+": one "a" is certain, what follows is not
    }
    if (!prefix_.empty() || i >= pattern.size() || pattern[i] != '[') return;
    // A leading class of plain bytes and ranges of them, present at least once.
    std::bitset<256> bytes;
    size_t j = i + 1;
    while (j < pattern.size() && pattern[j] != ']') {
      const unsigned char lo = static_cast<unsigned char>(pattern[j]);
      if (!ascii_alnum(lo)) return;
      unsigned char hi = lo;
      if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
        hi = static_cast<unsigned char>(pattern[j + 2]);
        if (!ascii_alnum(hi) || hi < lo) return;
        j += 2;
      }
      for (unsigned c = lo; c <= hi; ++c) bytes.set(c);
      ++j;
    }
    if (j >= pattern.size() || bytes.none()) return;
    if (j + 1 < pattern.size() && quantifier(pattern[j + 1]) && pattern[j + 1] != '+') return;
    bytes_ = bytes;
    has_bytes_ = true;
  }

  // True when the search may skip to the places next() names.
  bool active() const { return !prefix_.empty() || has_bytes_; }

  // The first place at or after `from` where a match could start; npos when
  // there is none.
  size_t next(const std::string& subject, size_t from) const {
    if (!prefix_.empty()) return subject.find(prefix_, from);
    for (size_t p = from; p < subject.size(); ++p)
      if (bytes_.test(static_cast<unsigned char>(subject[p]))) return p;
    return std::string::npos;
  }

 private:
  static bool ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  // Bytes that stand for themselves wherever they appear outside a class.
  static bool plain(char c) {
    return ascii_alnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '-' || c == ',' || c == ':' ||
           c == ';' || c == '=' || c == '@' || c == '#' || c == '%' || c == '&' || c == '<' ||
           c == '>' || c == '!' || c == '\'' || c == '"' || c == '~' || c == '/';
  }
  static bool quantifier(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

  std::string prefix_;
  std::bitset<256> bytes_;
  bool has_bytes_ = false;
};

struct EcmaPattern {
  std::regex re;
  StartFilter start;
  explicit EcmaPattern(const std::string& p) : re(p, std::regex::ECMAScript), start(p) {}
};

std::shared_ptr<const EcmaPattern> ecma_pattern(const std::string& pattern) {
  static PatternCache<EcmaPattern> cache;
  return cache.get(pattern, [](const std::string& p) -> std::shared_ptr<const EcmaPattern> {
    try {
      return std::make_shared<const EcmaPattern>(p);
    } catch (const std::regex_error&) {
      return nullptr;
    }
  });
}

using Pos = std::string::const_iterator;

// The leftmost match at or after `from`, as the engine's own search would
// find it, trying only the places the filter allows. `m` holds the match.
bool ecma_search(const EcmaPattern& pat, const std::string& subject, size_t from,
                 std::smatch& m) {
  const Pos begin = subject.begin();
  if (!pat.start.active()) {
    const auto flags = from > 0 ? std::regex_constants::match_prev_avail
                                : std::regex_constants::match_default;
    return std::regex_search(begin + static_cast<std::ptrdiff_t>(from), subject.end(), m, pat.re,
                             flags);
  }
  for (size_t p = pat.start.next(subject, from); p != std::string::npos;
       p = pat.start.next(subject, p + 1)) {
    auto flags = std::regex_constants::match_continuous;
    if (p > 0) flags |= std::regex_constants::match_prev_avail;
    if (std::regex_search(begin + static_cast<std::ptrdiff_t>(p), subject.end(), m, pat.re, flags))
      return true;
  }
  return false;
}

// Stack the recursive matcher may need for this work: measured at roughly
// 300 bytes per subject byte for ".*" and growing with the pattern's
// structure, so the pattern length scales the estimate generously.
// Builds with sanitizers pad every stack frame, several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kFrameGrowth = 4;
#else
constexpr double kFrameGrowth = 1;
#endif

size_t estimated_stack(const std::string& pattern, size_t subject_size) {
  const double per_byte = kFrameGrowth * (512.0 + 128.0 * static_cast<double>(pattern.size()));
  double bytes = per_byte * static_cast<double>(subject_size + 1);
  return bytes > 1e18 ? static_cast<size_t>(1e18) : static_cast<size_t>(bytes);
}

constexpr size_t kInlineStack = 256 * 1024;          // safe on any caller's stack
constexpr size_t kMaxHelperStack = 1024u * 1024 * 1024;  // reserved, touched only as used

template <class F>
struct StackJob {
  F* work;
  std::exception_ptr error;
  static void* run(void* self) {
    auto* job = static_cast<StackJob*>(self);
    try {
      (*job->work)();
    } catch (...) {
      job->error = std::current_exception();
    }
    return nullptr;
  }
};

// Runs the work where its stack need fits: inline, on a helper thread with a
// stack of its own, or not at all (false: the caller reports a failed match).
template <class F>
bool run_with_stack(size_t need, F work) {
  if (need <= kInlineStack) {
    work();
    return true;
  }
  if (need > kMaxHelperStack / 2) {
    log("regex: subject too long for the ECMAScript engine", kDebug);
    return false;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::max<size_t>(need * 2, 8u * 1024 * 1024));
  StackJob<F> job{&work, nullptr};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, &StackJob<F>::run, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    log("regex: cannot start a matcher thread", kDebug);
    return false;
  }
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
  return true;
}

// Runs a standard-library match under the stack guard; a runtime error of the
// engine (complexity, stack) counts as no match.
template <class F>
bool ecma_run(const std::string& pattern, const std::string& subject, F work) {
  try {
    return run_with_stack(estimated_stack(pattern, subject.size()), work);
  } catch (const std::regex_error&) {
    return false;
  }
}

// ------------------------------------------------------------ the operations

// Cuts the delimiters: `lead` bytes in front and `trail` bytes behind. False
// when the pattern is too short for that.
bool cut(const std::string& raw, size_t lead, size_t trail, std::string& out) {
  if (raw.size() < lead + trail) return false;
  out = raw.substr(lead, raw.size() - lead - trail);
  return true;
}

}  // namespace

bool regex_matches(const std::string& raw, const std::string& subject, bool use_icu) {
  std::string pattern;
  if (use_icu) {
    if (!cut(raw, 1, 2, pattern)) return false;
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/')
      pattern = pattern.substr(1, pattern.size() - 2);
    icu::UnicodeString text = decode(subject);
    IcuMatcher m = icu_matcher(pattern, text);
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    bool found = m->find(0, status);
    return U_SUCCESS(status) && found;
  }
  if (!cut(raw, 1, 1, pattern)) return false;
  std::shared_ptr<const EcmaPattern> re = ecma_pattern(pattern);
  if (!re) return false;
  if (re->start.active() && re->start.next(subject, 0) == std::string::npos) return false;
  bool found = false;
  if (!ecma_run(pattern, subject, [&] {
        std::smatch m;
        found = ecma_search(*re, subject, 0, m);
      }))
    return false;
  return found;
}

std::vector<std::string> regex_match_all(const std::string& raw, const std::string& subject,
                                         bool use_icu) {
  std::vector<std::string> out;
  std::string pattern;
  if (use_icu) {
    if (!cut(raw, 1, 2, pattern)) return out;
    icu::UnicodeString text = decode(subject);
    IcuMatcher m = icu_matcher(pattern, text);
    if (!m) return out;
    const int32_t groups = m->groupCount();
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) {
      for (int32_t g = 0; g <= groups; ++g) {
        icu::UnicodeString piece = m->group(g, status);
        if (U_FAILURE(status)) return {};
        out.push_back(encode(piece));
      }
    }
    if (U_FAILURE(status)) return {};
    return out;
  }
  if (!cut(raw, 1, 1, pattern)) return out;
  std::shared_ptr<const EcmaPattern> re = ecma_pattern(pattern);
  if (!re) return out;
  if (re->start.active() && re->start.next(subject, 0) == std::string::npos) return out;
  if (!ecma_run(pattern, subject, [&] {
        if (re->start.active()) {
          // A filtered pattern never matches empty: each search resumes
          // where the last match ended.
          std::smatch m;
          for (size_t from = 0; ecma_search(*re, subject, from, m);
               from = static_cast<size_t>(m[0].second - subject.begin()))
            out.push_back(m.str(0));
          return;
        }
        // The iterator resumes after an empty match by first trying a
        // non-empty one at the same place, then the next position.
        for (std::sregex_iterator it(subject.begin(), subject.end(), re->re), end; it != end; ++it)
          out.push_back(it->str(0));
      }))
    return {};
  return out;
}

std::string regex_replace_all(const std::string& raw, const std::string& replacement,
                              const std::string& subject, bool use_icu) {
  std::string pattern;
  if (use_icu) {
    if (!cut(raw, 1, 2, pattern)) return subject;
    icu::UnicodeString text = decode(subject);
    IcuMatcher m = icu_matcher(pattern, text);
    if (!m) return subject;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString replaced = m->replaceAll(decode(replacement), status);
    // A replacement text the engine rejects (a group that does not exist, a
    // trailing backslash) is the script's mistake: it raises with the
    // engine's reason instead of looking like a text without matches.
    if (U_FAILURE(status))
      throw QvlangInnerFunctionException(
          "RuntimeErrorException", "Invalid replacement text \"" + replacement + "\": " + u_errorName(status));
    return encode(replaced);
  }
  if (!cut(raw, 1, 1, pattern)) return subject;
  std::shared_ptr<const EcmaPattern> re = ecma_pattern(pattern);
  if (!re) return subject;
  std::string replaced;
  if (!ecma_run(pattern, subject, [&] { replaced = std::regex_replace(subject, re->re, replacement); }))
    return subject;
  return replaced;
}

Mixed qv_is_preg_match(const Mixed& args) {
  require_args(args, 3);
  return Mixed(regex_matches(arg_text(args, 0), arg_text(args, 1), arg(args, 2).truth()));
}

Mixed qv_preg_match_all(const Mixed& args) {
  require_args(args, 3);
  Mixed result;
  for (std::string& piece : regex_match_all(arg_text(args, 0), arg_text(args, 1), arg(args, 2).truth()))
    result.push(Mixed(std::move(piece)));
  return result;
}

Mixed qv_preg_replace_all(const Mixed& args) {
  require_args(args, 4);
  return Mixed(regex_replace_all(arg_text(args, 0), arg_text(args, 1), arg_text(args, 2),
                                 arg(args, 3).truth()));
}

const BuiltinTable& regex_builtins() {
  static const BuiltinTable table = {
      {"is_preg_match", qv_is_preg_match},
      {"preg_match_all", qv_preg_match_all},
      {"preg_replace_all", qv_preg_replace_all},
  };
  return table;
}

}  // namespace qv
