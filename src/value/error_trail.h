// The trail of an error on its way out: where it happened, in which file,
// and the chain of calls it left, gathered while the error unwinds.
//
// Nothing here runs while a script works normally. The places that know a
// part of the story (a call, an include, a block running a statement, a
// builtin) catch whatever passes, add their part and throw it on; the block
// written for an uncaught error (driver/error_block.h) reads it. A trail
// belongs to one exception in flight: it remembers which one, and the first
// record made for another exception starts a fresh trail, so an error that a
// script catches leaves nothing behind that could be mistaken for the next.
//
// Positions have a depth, the number of frames recorded before them: a
// position lies in the code of the frame at that depth (the innermost frame
// recorded after it), or in the outermost script when there is none.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "value/mixed.h"

namespace qv {

// A script's name and text, kept for the lines quoted in error reports.
struct SourceFile {
  std::string name;
  std::string text;
};
using SourceRef = std::shared_ptr<const SourceFile>;

// The file whose code the current thread translates now; functions and
// methods defined while it is current keep it as their file.
const SourceRef& current_source();
// Makes `source` current for its lifetime (one run of a script file).
class SourceScope {
 public:
  explicit SourceScope(SourceRef source);
  ~SourceScope();
  SourceScope(const SourceScope&) = delete;
  SourceScope& operator=(const SourceScope&) = delete;

 private:
  SourceRef saved_;
};

struct TrailPosition {
  long long line = 0;  // 1-based; 0 when unknown
  long long column = 0;
  std::string token;
  size_t depth = 0;
  bool known() const { return line > 0; }
};

struct TrailFrame {
  std::string label;   // "@name", "^Class->name", "include"
  SourceRef code;      // the file holding the code the frame ran
  TrailPosition site;  // where it was called from (unknown for a script thread)
};

struct ErrorTrail {
  std::exception_ptr error;
  TrailPosition origin;         // where it happened, when the error itself does not say
  std::string note;             // a plain explanation of a cryptic message
  std::string suggestion;       // the closest defined name, for a name not found
  std::vector<TrailFrame> frames;  // innermost first
  size_t sited = 0;                // frames before this one have had their site
};

// Recording; each must be called while the error is being handled. None
// of them throws: a failure to record (no memory left) leaves the trail
// short, never replaces the error. The innermost position (the first
// recorded) stays.
void trail_position(const Mixed& node);
void trail_position(long long line, long long column, const std::string& token);
// The first note and the first suggestion stay.
void trail_note(const std::string& text);
void trail_suggestion(const std::string& name);
// A call, an include or a method call that the error leaves.
void trail_frame(std::string label, SourceRef code, const Mixed& call_node);
// Gives the innermost frame without a call site this one (an include learns
// where it was called one level further out).
void trail_site(const Mixed& call_node);
// How many frames the trail holds (for "was anything recorded inside?").
size_t trail_depth();

// The trail of the error being handled, or nullptr when nothing was recorded
// for it.
const ErrorTrail* current_trail();
// Hands the trail to another thread (the interpreter's large-stack worker
// runs a script for the thread that waits for it).
ErrorTrail take_trail();
void put_trail(ErrorTrail trail);

// The position of a structure node or token in tree form: its own "l" and
// "c", else those of the first part that has them; unknown when none has.
TrailPosition node_position(const Mixed& node);

// Throws `error` with `line`, `column` and `token` recorded as where it
// happened (for errors whose own position is missing or wrong), and `note`
// as its explanation.
template <class E>
[[noreturn]] void throw_noting_position(E error, long long line, long long column,
                                        const std::string& token, const std::string& note) {
  try {
    throw std::move(error);
  } catch (...) {
    trail_position(line, column, token);
    trail_note(note);
    throw;
  }
}

// Throws `error` with `suggestion` recorded as the name probably meant.
template <class E>
[[noreturn]] void throw_suggesting(E error, const std::string& suggestion) {
  try {
    throw std::move(error);
  } catch (...) {
    if (!suggestion.empty()) trail_suggestion(suggestion);
    throw;
  }
}

// A short description of a value for explanations: "the number 5", "the
// string \"abc\"", "an array of 3 elements".
std::string value_summary(const Mixed& value);

// The texts of the explanations (the block's "note:" line), in one place.
namespace explain {
std::string unclosed_text();
std::string incomplete_statement();
std::string else_with_condition();
// What a builtin was given, and, when it read argument `missing` (0-based)
// that the call did not give, how many it needs.
std::string builtin_arguments(const std::string& name, const Mixed& args);
std::string missing_argument(const std::string& name, size_t missing, const Mixed& args);
std::string not_an_object(const std::string& method, const Mixed& value);
// The interpreter's own cryptic messages; "" for any other.
std::string internal_fault(const std::string& message);
}  // namespace explain

// The name among `candidates` closest to `name` in spelling, or "" when none
// is close enough to be a likely misspelling.
std::string closest_name(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace qv
