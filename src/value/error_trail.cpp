// The trail of an error on its way out, one per thread, and the spelling
// distance behind "did you mean".
#include "value/error_trail.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace qv {

namespace {
thread_local SourceRef t_source;
thread_local ErrorTrail t_trail;

// The trail of the error being handled now; a record for another error than
// the one the trail holds starts afresh.
ErrorTrail& trail_here() {
  std::exception_ptr now = std::current_exception();
  if (t_trail.error != now) {
    t_trail = ErrorTrail{};
    t_trail.error = std::move(now);
  }
  return t_trail;
}

// Edit distance (insert, delete, replace one character), with a swap of two
// neighbours counted as one step: the usual slips of typing.
size_t spelling_distance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// Runs a recording step; a failure inside it (no memory left) is dropped.
template <class F>
void quietly(F step) {
  try {
    step();
  } catch (...) {
  }
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

const SourceRef& current_source() { return t_source; }

SourceScope::SourceScope(SourceRef source) : saved_(std::move(t_source)) { t_source = std::move(source); }
SourceScope::~SourceScope() { t_source = std::move(saved_); }

TrailPosition node_position(const Mixed& node) {
  TrailPosition p;
  if (!node.is_array()) return p;
  const Mixed* l = node.find("l");
  const Mixed* c = node.find("c");
  if (l && c && l->is_number() && l->number() > 0) {
    p.line = static_cast<long long>(l->number());
    p.column = static_cast<long long>(c->number());
    if (const Mixed* t = node.find("token")) p.token = t->is_array() ? "" : t->to_string();
    return p;
  }
  for (const Entry& e : node.items()) {
    TrailPosition inner = node_position(e.value);
    if (inner.known()) return inner;
  }
  return p;
}

void trail_position(const Mixed& node) {
  quietly([&] {
    ErrorTrail& t = trail_here();
    if (t.origin.known()) return;
    TrailPosition p = node_position(node);
    if (!p.known()) return;
    p.depth = t.frames.size();
    t.origin = std::move(p);
  });
}

void trail_position(long long line, long long column, const std::string& token) {
  quietly([&] {
    ErrorTrail& t = trail_here();
    if (t.origin.known() || line <= 0) return;
    t.origin = TrailPosition{line, column, token, t.frames.size()};
  });
}

void trail_note(const std::string& text) {
  quietly([&] {
    ErrorTrail& t = trail_here();
    if (t.note.empty()) t.note = text;
  });
}

void trail_suggestion(const std::string& name) {
  quietly([&] {
    ErrorTrail& t = trail_here();
    if (t.suggestion.empty()) t.suggestion = name;
  });
}

void trail_frame(std::string label, SourceRef code, const Mixed& call_node) {
  quietly([&] {
    ErrorTrail& t = trail_here();
    TrailPosition site = node_position(call_node);
    t.frames.push_back(TrailFrame{std::move(label), std::move(code), std::move(site)});
  });
}

namespace {
// The position of the first part of `node` that names `name` (a call of
// that function or method), unknown when none does.
TrailPosition named_part_position(const Mixed& node, std::string_view name) {
  if (!node.is_array()) return {};
  for (const char* key : {"name", "token"})
    if (const Mixed* m = node.find(key); m && m->is_string() && m->stored_text() == name) {
      TrailPosition p = node_position(node);
      if (p.known()) return p;
    }
  for (const Entry& e : node.items()) {
    TrailPosition p = named_part_position(e.value, name);
    if (p.known()) return p;
  }
  return {};
}
}  // namespace

void trail_site(const Mixed& call_node) {
  quietly([&] {
    ErrorTrail& t = trail_here();
    // Sites are given innermost first, so the search starts past the frames
    // that had their turn (a deep recursion stays linear).
    for (; t.sited < t.frames.size(); ++t.sited) {
      TrailFrame& f = t.frames[t.sited];
      if (f.site.known()) continue;
      // Within a whole statement, the call itself is the site when it can
      // be found by its name ("@f", or the method of "^Class->@m").
      const size_t arrow = f.label.rfind("->");
      const std::string_view name =
          arrow == std::string::npos ? std::string_view(f.label) : std::string_view(f.label).substr(arrow + 2);
      TrailPosition at = name.empty() ? TrailPosition{} : named_part_position(call_node, name);
      f.site = at.known() ? std::move(at) : node_position(call_node);
      ++t.sited;
      return;
    }
  });
}

size_t trail_depth() {
  size_t depth = 0;
  quietly([&] { depth = trail_here().frames.size(); });
  return depth;
}

const ErrorTrail* current_trail() {
  std::exception_ptr now = std::current_exception();
  return now && t_trail.error == now ? &t_trail : nullptr;
}

ErrorTrail take_trail() { return std::exchange(t_trail, ErrorTrail{}); }
void put_trail(ErrorTrail trail) { t_trail = std::move(trail); }

std::string value_summary(const Mixed& value) {
  constexpr size_t kLongest = 40;
  auto shortened = [&](std::string text) {
    if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
    return text;
  };
  if (value.is_number()) return "the number " + value.to_string();
  if (value.is_bool()) return std::string("the boolean ") + (value.truth() ? "true" : "false");
  if (value.is_string()) return "the string \"" + shortened(value.to_string()) + "\"";
  // A class named in a call (`@new ^Point`) arrives as its token.
  if (const Mixed* type = value.find("type"); type && type->text_equals("class") && value.has("name"))
    return "the class " + value.find("name")->to_string();
  if (const Mixed* cls = value.find("class"); cls && value.has("properties"))
    return "an object of " + cls->to_string();
  return "an array of " + std::to_string(value.size()) + (value.size() == 1 ? " element" : " elements");
}

namespace explain {

std::string unclosed_text() { return "the text opened by this quote is never closed"; }

std::string incomplete_statement() {
  return "the statement is incomplete: an operand, an element or a closing bracket is missing "
         "(a statement ends with its line)";
}

std::string else_with_condition() { return "`else` takes no condition: write `elif` for another condition"; }

namespace {
std::string given_text(const Mixed& args) {
  std::string given;
  for (const Entry& e : args.items()) given += (given.empty() ? "" : ", ") + value_summary(e.value);
  return std::to_string(args.size()) + (args.size() == 1 ? " argument: " : " arguments: ") + given;
}
}  // namespace

std::string builtin_arguments(const std::string& name, const Mixed& args) {
  return name + " was given " + (args.size() == 0 ? "no arguments" : given_text(args));
}

std::string missing_argument(const std::string& name, size_t missing, const Mixed& args) {
  return name + " needs at least " + std::to_string(missing + 1) + " arguments but was given " +
         (args.size() == 0 ? "none" : given_text(args));
}

std::string not_an_object(const std::string& method, const Mixed& value) {
  return "the method " + method + " was called on " + value_summary(value) + ", not on an object";
}

std::string internal_fault(const std::string& message) {
  if (message == "Getting element of non-array object s.")
    return "a value that is not an array was used as an array or object";
  constexpr std::string_view kMissing = "Element not exist s: ";
  if (message.starts_with(kMissing)) {
    const std::string key = message.substr(kMissing.size());
    if (key.starts_with("$"))
      return "there is no " + key + " here: not a property of the object, nor a top-level variable reached by $" +
             key;
    return "an element the statement needs is missing (key " + key + ")";
  }
  return "";
}

}  // namespace explain

std::string closest_name(const std::string& name, const std::vector<std::string>& candidates) {
  std::string answer;
  quietly([&] {
    if (name.empty()) return;
    const std::string key = lower(name);
    std::string best;
    size_t best_distance = 0;
    for (const std::string& c : candidates) {
      if (c == name || c.empty() || c[0] != name[0]) continue;  // same sigil only
      const size_t d = spelling_distance(key, lower(c));
      if (best.empty() || d < best_distance) {
        best = c;
        best_distance = d;
      }
    }
    // One slip per three characters of the name (besides its sigil), at least
    // one: closer than that it is a misspelling, further it is another name.
    // A name changed in every character ($x for $t) is only another name.
    const size_t body = name.size() - 1;
    const size_t allowed = std::max<size_t>(1, body / 3);
    if (!best.empty() && best_distance <= allowed && best_distance < body) answer = best;
  });
  return answer;
}

}  // namespace qv
