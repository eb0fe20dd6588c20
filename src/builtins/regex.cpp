// The regular-expression builtins: a yes/no test, the list of all matches and
// the replacement of all matches, each with a choice of two engines: ICU's
// (Unicode-aware, on decoded text) or an ECMAScript-grammar engine (PCRE2,
// on the bytes of the text).
//
// Patterns are written with delimiters that are cut off without being looked
// at: for ICU one leading and two trailing bytes ("/x+/u"), for ECMAScript one
// of each ("/x+/"). A pattern an engine rejects, or one too short to cut,
// gives false, an empty list or the unchanged subject; it never raises.
//
// Every match runs under a bound on its work and memory (a pattern that
// backtracks without end, a subject of millions of bytes): past it the
// builtin raises RuntimeErrorException naming the pattern. The bounds are
// settable through the environment.
//
// Compiled patterns are cached per engine (script threads call these
// builtins concurrently, so the cache is locked; a compiled pattern is only
// read once built, which both engines allow from several threads).
#define PCRE2_CODE_UNIT_WIDTH 8
#include "builtins/regex.h"

#include <pcre2.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "builtins/builtin_support.h"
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

// ---------------------------------------------------------------- limits

// A match that needs more work or memory than its bound raises this, naming
// the pattern as the script wrote it and the variable that sets the bound,
// instead of holding the script for minutes.
[[noreturn]] void throw_over_limit(const std::string& raw, const char* variable) {
  constexpr size_t kShown = 200;
  const std::string shown = raw.size() > kShown ? raw.substr(0, kShown) + "..." : raw;
  throw QvlangInnerFunctionException(
      "RuntimeErrorException",
      "The regular expression " + shown + " needs more work than a match may take (" + variable + ")");
}

// ---------------------------------------------------------------- ICU

// ICU's matcher counts its work in steps of roughly a millisecond each and
// keeps its backtracking on a heap stack of bounded size; past either bound
// the match fails with its own status, which raises.
constexpr const char kTimeLimitVar[] = "QVLANG_REGEX_TIME_LIMIT";
constexpr uint64_t kDefaultTimeLimit = 5000;
constexpr int32_t kIcuStackLimit = 64 << 20;

// Raises for a match that ran past its bounds; other failures are left to the
// caller, which treats them as before.
void check_icu_limits(UErrorCode status, const std::string& raw) {
  if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
    throw_over_limit(raw, kTimeLimitVar);
}

// replaceAll stops at a match that ran past its bounds without saying so: it
// returns what it replaced so far. The matcher keeps the failure, and the
// next search reports it. A replacement whose last search reached the end
// of the subject cannot have stopped early, which spares the usual case that
// extra search.
UErrorCode deferred_failure(icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  if (!matcher.hitEnd()) matcher.find(status);
  return status;
}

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
  static const int32_t time_limit =
      static_cast<int32_t>(std::min<uint64_t>(env_limit(kTimeLimitVar, kDefaultTimeLimit), INT32_MAX));
  if (U_SUCCESS(status)) m.matcher->setTimeLimit(time_limit, status);
  if (U_SUCCESS(status)) m.matcher->setStackLimit(kIcuStackLimit, status);
  if (U_FAILURE(status)) m.matcher.reset();
  return m;
}

// ---------------------------------------------------------------- ECMAScript

// The ECMAScript engine is PCRE2 on bytes (no UTF mode), set to read the
// ECMAScript grammar's way where the two differ: "$" only at the very end of
// the subject, "." matching neither LF nor CR, and \xhh and \uhhhh as
// ECMAScript writes them. A back-reference to a group that took no part fails,
// as it always has here. Patterns are compiled to machine code where the
// platform allows, which leaves ordinary searches several times faster than
// the backtracking matcher this engine replaced; the matcher keeps its
// backtracking on the heap, never one stack frame per subject byte, and every
// match runs under a limit on its work.
struct EcmaPattern {
  pcre2_code* code;
  explicit EcmaPattern(pcre2_code* c) : code(c) {}
  EcmaPattern(const EcmaPattern&) = delete;
  EcmaPattern& operator=(const EcmaPattern&) = delete;
  ~EcmaPattern() { pcre2_code_free(code); }
};

std::shared_ptr<const EcmaPattern> ecma_pattern(const std::string& pattern) {
  static PatternCache<EcmaPattern> cache;
  return cache.get(pattern, [](const std::string& p) -> std::shared_ptr<const EcmaPattern> {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context) return nullptr;
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                                     PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX, &error, &offset,
                                     context.get());
    if (!code) return nullptr;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without it, the interpreter runs
    return std::make_shared<const EcmaPattern>(code);
  });
}

// The most work one match may do, in the matcher's own steps: enough for any
// ordinary pattern on a long subject, reached within a second or so by one
// that backtracks without end.
constexpr const char kMatchLimitVar[] = "QVLANG_REGEX_MATCH_LIMIT";
constexpr uint64_t kDefaultMatchLimit = 10'000'000;
// Memory for the matcher's backtracking: the compiled matcher's own stack
// (address space reserved up front, memory taken only as it grows) or, where
// patterns cannot be compiled to machine code, heap. A group repeated once
// per byte of a subject of some millions of bytes still fits; past them the
// match fails like one past its work limit.
constexpr size_t kJitStackMax = 256u << 20;
constexpr uint32_t kHeapLimitKib = 256u << 10;

// What a thread needs to run matches: the match context carrying the limits,
// the compiled matcher's stack and room for the results. Made once per
// thread and reused, so a match allocates nothing.
class EcmaMatcher {
 public:
  static EcmaMatcher& of_this_thread() {
    static thread_local EcmaMatcher matcher;
    return matcher;
  }
  EcmaMatcher(const EcmaMatcher&) = delete;
  EcmaMatcher& operator=(const EcmaMatcher&) = delete;
  ~EcmaMatcher() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
  }

  // Searches the subject from byte `from`; true with ovector() filled on a
  // match. A match past the limits raises, naming the pattern as written.
  bool search(const EcmaPattern& re, const std::string& raw, const std::string& subject,
              size_t from, uint32_t options) {
    uint32_t groups = 0;
    pcre2_pattern_info(re.code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const uint32_t pairs = groups + 1;
    pattern_pairs_ = pairs;
    if (pairs > pairs_) {
      pcre2_match_data_free(data_);
      data_ = pcre2_match_data_create(pairs, nullptr);
      pairs_ = data_ ? pairs : 0;
    }
    if (!context_ || !data_) throw_over_limit(raw, kMatchLimitVar);
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const int rc = pcre2_match(re.code, text, subject.size(), from, options, data_, context_);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
        rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
        rc == PCRE2_ERROR_NOMEMORY)
      throw_over_limit(raw, kMatchLimitVar);
    return false;  // no other failure can come from a subject of bytes
  }

  const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(data_); }
  // The whole match and the groups of the pattern last searched for.
  uint32_t pairs() const { return pattern_pairs_; }

 private:
  EcmaMatcher() {
    context_ = pcre2_match_context_create(nullptr);
    if (!context_) return;
    static const uint64_t limit = env_limit(kMatchLimitVar, kDefaultMatchLimit);
    pcre2_set_match_limit(context_, static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)));
    pcre2_set_heap_limit(context_, kHeapLimitKib);
    stack_ = pcre2_jit_stack_create(32u << 10, kJitStackMax, nullptr);
    if (stack_) pcre2_jit_stack_assign(context_, nullptr, stack_);
  }

  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  uint32_t pairs_ = 0;  // room in data_
  uint32_t pattern_pairs_ = 0;
};

// Calls found(start, end) for each successive match, as the ECMAScript
// iterator finds them: after an empty match, a non-empty one at the same
// place is tried first, then the search goes on from the next byte.
template <class Found>
void ecma_each(const EcmaPattern& re, const std::string& raw, const std::string& subject,
               Found found) {
  EcmaMatcher& m = EcmaMatcher::of_this_thread();
  size_t from = 0;
  bool after_empty = false;
  while (from <= subject.size()) {
    bool hit;
    if (after_empty) {
      hit = m.search(re, raw, subject, from, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
      if (!hit) {
        if (++from > subject.size()) return;
        hit = m.search(re, raw, subject, from, 0);
      }
    } else {
      hit = m.search(re, raw, subject, from, 0);
    }
    if (!hit) return;
    const PCRE2_SIZE* ov = m.ovector();
    found(static_cast<size_t>(ov[0]), static_cast<size_t>(ov[1]));
    after_empty = ov[0] == ov[1];
    from = ov[1];
  }
}

// The replacement text for one match in the ECMAScript format: "$&" the
// match, "$1".."$99" a group (two digits taken when both are there; nothing
// for a group that took no part or does not exist), "$`" the text between
// the previous match and this one, "$'" the rest of the subject, "$$" one
// "$"; any other "$" stands for itself.
void append_ecma_format(std::string& out, const std::string& format, const std::string& subject,
                        size_t previous_end, const PCRE2_SIZE* ov, uint32_t pairs) {
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '$' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    const char next = format[i + 1];
    if (next == '$') {
      out += '$';
    } else if (next == '&') {
      out.append(subject, ov[0], ov[1] - ov[0]);
    } else if (next == '`') {
      out.append(subject, previous_end, ov[0] - previous_end);
    } else if (next == '\'') {
      out.append(subject, ov[1], std::string::npos);
    } else if (next >= '0' && next <= '9') {
      uint32_t group = static_cast<uint32_t>(next - '0');
      if (i + 2 < format.size() && format[i + 2] >= '0' && format[i + 2] <= '9') {
        group = group * 10 + static_cast<uint32_t>(format[i + 2] - '0');
        ++i;
      }
      if (group < pairs && ov[2 * group] != PCRE2_UNSET)
        out.append(subject, ov[2 * group], ov[2 * group + 1] - ov[2 * group]);
    } else {
      out += '$';
      continue;  // the next character is read as itself
    }
    ++i;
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
    check_icu_limits(status, raw);
    return U_SUCCESS(status) && found;
  }
  if (!cut(raw, 1, 1, pattern)) return false;
  std::shared_ptr<const EcmaPattern> re = ecma_pattern(pattern);
  if (!re) return false;
  return EcmaMatcher::of_this_thread().search(*re, raw, subject, 0, 0);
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
    check_icu_limits(status, raw);
    if (U_FAILURE(status)) return {};
    return out;
  }
  if (!cut(raw, 1, 1, pattern)) return out;
  std::shared_ptr<const EcmaPattern> re = ecma_pattern(pattern);
  if (!re) return out;
  ecma_each(*re, raw, subject,
            [&](size_t start, size_t end) { out.push_back(subject.substr(start, end - start)); });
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
    check_icu_limits(U_SUCCESS(status) ? deferred_failure(*m.matcher) : status, raw);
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
  size_t previous_end = 0;
  const EcmaMatcher& m = EcmaMatcher::of_this_thread();
  ecma_each(*re, raw, subject, [&](size_t start, size_t end) {
    replaced.append(subject, previous_end, start - previous_end);
    append_ecma_format(replaced, replacement, subject, previous_end, m.ovector(), m.pairs());
    previous_end = end;
  });
  replaced.append(subject, previous_end, std::string::npos);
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
