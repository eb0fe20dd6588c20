// Writing the context block of an uncaught error (see error_block.h).
#include "driver/error_block.h"

#include <unistd.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "io/console.h"
#include "value/codepoint.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {

namespace {

// What the error says about itself: its kind, its message and the position
// it carries (unknown when it has none).
struct Heading {
  std::string kind;
  std::string message;
  TrailPosition position;
};

long long position_part(const Mixed& props, const char* key) {
  const Mixed* m = props.find(key);
  return m && m->is_number() ? static_cast<long long>(m->number()) : 0;
}

Heading script_exception_heading(const Mixed& object) {
  Heading h;
  const Mixed* props = object.is_array() ? object.find("properties") : nullptr;
  const Mixed* cls = object.is_array() ? object.find("class") : nullptr;
  std::string class_name = cls ? cls->to_string() : "";
  if (!class_name.empty() && class_name[0] == '^') class_name.erase(0, 1);
  if (!props || !props->is_array()) {
    h.kind = "uncaught value";
    h.message = object.is_array() ? "an array" : object.to_string();
    return h;
  }
  h.kind = class_name.empty() ? "uncaught exception" : "^" + class_name;
  if (const Mixed* msg = props->find("$msg")) h.message = msg->to_string();
  h.position.line = position_part(*props, "$line");
  h.position.column = position_part(*props, "$column");
  if (const Mixed* token = props->find("$token")) h.position.token = token->to_string();
  if (!h.position.known()) h.position = TrailPosition{};
  return h;
}

// A script exception speaks for itself; any other error is headed by its
// one-line report ("InternalError: ...", "QVlang compiler Error : ...").
Heading current_heading() {
  try {
    throw;
  } catch (const QuelvarException& e) {
    return script_exception_heading(e.object());
  } catch (...) {
    std::string report = report_current_exception();
    while (!report.empty() && report.back() == '\n') report.pop_back();
    return Heading{report, "", {}};
  }
}

// The explanation of an interpreter fault's own cryptic message.
std::string internal_fault_note() {
  try {
    throw;
  } catch (const InternalException& e) {
    return explain::internal_fault(e.message);
  } catch (...) {
    return "";
  }
}

// Line `line` (1-based) of the text, without its line end.
std::string_view source_line(const std::string& text, long long line) {
  size_t start = 0;
  for (long long n = 1; n < line; ++n) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return {};
    start = end + 1;
  }
  size_t end = text.find('\n', start);
  return std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The quoted line and the caret line under the token at `column` (a code
// point count from 1). Tabs before the token stay tabs, so the caret stands
// under the token whatever the tab width.
std::string quoted_line(const SourceFile& file, const TrailPosition& at) {
  const std::string_view line = source_line(file.text, at.line);
  if (line.empty()) return "";
  const std::string number = std::to_string(at.line);
  const std::string margin(number.size(), ' ');
  size_t byte = 0;
  const std::string pad = blanks_before_column(line, at.column, &byte);
  const size_t rest = static_cast<size_t>(cp_count(line.substr(byte)));
  size_t width = static_cast<size_t>(cp_count(at.token));
  if (width == 0) width = 1;
  if (rest > 0 && width > rest) width = rest;
  return "  " + number + " | " + std::string(line) + "\n" +  //
         "  " + margin + " | " + pad + std::string(width, '^') + "\n";
}

std::string place(const SourceFile* file, const TrailPosition& at) {
  std::string text = file ? file->name : "qvlang";
  if (at.known()) text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
  return text;
}

// The file holding a position recorded at `depth` (see error_trail.h).
const SourceFile* file_at(const ErrorTrail* trail, size_t depth, const SourceRef& script) {
  if (trail && depth < trail->frames.size() && trail->frames[depth].code) return trail->frames[depth].code.get();
  return script.get();
}

// The call lines, innermost first; a long chain keeps its ends.
std::vector<std::string> call_lines(const ErrorTrail& trail, const SourceRef& script) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < trail.frames.size(); ++i) {
    const TrailFrame& f = trail.frames[i];
    if (!f.site.known()) continue;  // the script the run started from
    const std::string where = place(file_at(&trail, i + 1, script), f.site);
    if (f.label.empty())
      lines.push_back("  in " + (f.code ? f.code->name : std::string("a script")) + ", included at " + where);
    else
      lines.push_back("  in " + f.label + ", called at " + where);
  }
  // A recursion repeats one line: a run of equal lines is written once.
  std::vector<std::string> runs;
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j] == lines[i]) ++j;
    runs.push_back(j - i > 1 ? lines[i] + " (" + std::to_string(j - i) + " times)" : lines[i]);
    i = j;
  }
  lines = std::move(runs);
  constexpr size_t kHead = 6, kTail = 5;
  if (lines.size() > kHead + kTail + 1) {
    const size_t left_out = lines.size() - kHead - kTail;
    std::vector<std::string> shortened(lines.begin(), lines.begin() + kHead);
    shortened.push_back("  ... " + std::to_string(left_out) + " more calls ...");
    shortened.insert(shortened.end(), lines.end() - kTail, lines.end());
    lines = std::move(shortened);
  }
  return lines;
}

}  // namespace

std::string error_block(const SourceRef& script) {
  Heading h = current_heading();
  const ErrorTrail* trail = current_trail();
  // The error's own position comes first; the trail's stands in for a
  // missing one.
  TrailPosition at = h.position;
  if (!at.known() && trail) at = trail->origin;
  const SourceFile* file = file_at(trail, at.depth, script);

  std::string block = place(file, at) + ": " + h.kind + (h.message.empty() ? "" : ": " + h.message) + "\n";
  if (file && at.known()) block += quoted_line(*file, at);
  std::string note = trail ? trail->note : "";
  if (note.empty()) note = internal_fault_note();
  // `else if` is another language's elif; here it is a statement of its own.
  if (note.empty() && at.token == translate_word("else"))
    note = explain::else_with_condition();
  if (!note.empty()) block += "  note: " + note + "\n";
  if (trail && !trail->suggestion.empty()) block += "  did you mean `" + trail->suggestion + "`?\n";
  if (trail)
    for (const std::string& line : call_lines(*trail, script)) block += line + "\n";
  return block;
}

void write_error_block(const std::string& report, const SourceRef& script) {
  const std::string block = error_block(script);
  if (!report.empty() && report.back() != '\n' && ::isatty(STDOUT_FILENO)) console_write("\n");
  // Under a lock, so that blocks of two failing threads do not mix.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  write_fully(STDERR_FILENO, block);
}

}  // namespace qv
