// The --check command: reads each script and the files it includes by a
// literal path, has the static check look at them, and reports the findings
// on standard error, one block per finding in source order. Nothing is run:
// no builtin is called and no include is executed.
#include "driver/check.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>

#include "driver/builtin_set.h"
#include "driver/driver.h"
#include "front/tokenizer.h"
#include "interp/interpreter.h"
#include "io/source_file.h"
#include "parser/check.h"
#include "value/codepoint.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

// A script read for the check: its path as given and its text.
struct Source {
  std::string path;
  std::string text;
};

std::string render(const std::string& path, const std::vector<std::string>& lines,
                   const Finding& f) {
  const CheckText& text = check_text(f.kind);
  std::string out = path;
  if (f.line > 0) out += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
  out += text.error ? ": error: " : ": warning: ";
  out += fill_subject(text.message, f.subject) + "\n";
  if (f.line > 0 && static_cast<size_t>(f.line) <= lines.size()) {
    const std::string& line = lines[f.line - 1];
    out += line + "\n" + blanks_before_column(line, f.column) + "^" + "\n";
  }
  out += "hint: " + (f.hint.empty() ? fill_subject(text.hint, f.subject) : f.hint) + "\n";
  return out;
}

// Runs the check of one script's text, its language directive first.
CheckedScript check_text_of(const std::string& text) {
  CheckedScript checked;
  try {
    apply_language_directive(text);
  } catch (const QvLanguageFileException& e) {
    checked.findings.push_back(Finding{CheckKind::kSyntaxError, 2, 1, "LanguageFileError: " + e.message,
                                       "the language file named on the second line is invalid"});
    return checked;
  }
  // Deeply nested scripts need the interpreter's large stack to parse.
  run_on_interpreter_stack([&] { checked = check_script(text); });
  return checked;
}

// The file an include path names: as the running script would read it, from
// the working directory, or else beside the including file.
std::string resolve_include(const std::string& path, const std::string& from) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return path;
  fs::path beside = fs::path(from).parent_path() / path;
  if (fs::is_regular_file(beside, ec)) return beside.string();
  return "";
}

// The findings of one script: its own, and the name findings that need the
// files it includes.
std::vector<Finding> check_file(const Source& script) {
  CheckedScript main = check_text_of(script.text);
  std::vector<Finding> findings = main.findings;
  if (!main.parsed) return findings;
  // The files included by a literal path, directly or through each other,
  // each read once.
  std::deque<CheckedScript> included;
  std::error_code ec;
  std::set<std::string> seen{fs::weakly_canonical(script.path, ec).string()};
  bool complete = true;
  std::deque<std::pair<NameUse, std::string>> pending;  // include, includer
  for (const NameUse& use : main.facts.includes) pending.push_back({use, script.path});
  while (!pending.empty()) {
    auto [use, from] = pending.front();
    pending.pop_front();
    std::string path = resolve_include(use.name, from);
    std::string text;
    bool read = !path.empty();
    if (read) {
      try {
        text = read_source_file(path);
      } catch (const std::exception&) {
        read = false;
      }
    }
    if (!read) {
      if (from == script.path)
        findings.push_back(Finding{CheckKind::kMissingInclude, use.line, use.column, use.name, ""});
      complete = false;
      continue;
    }
    if (!seen.insert(fs::weakly_canonical(path, ec).string()).second) continue;
    included.push_back(check_text_of(text));
    if (!included.back().parsed) complete = false;
    for (const NameUse& next : included.back().facts.includes) pending.push_back({next, path});
  }
  // Without every included file's definitions, names cannot be judged.
  if (complete) {
    std::vector<const ScriptFacts*> facts;
    for (const CheckedScript& c : included) facts.push_back(&c.facts);
    std::vector<Finding> names = check_names(main.facts, facts);
    findings.insert(findings.end(), names.begin(), names.end());
  }
  return findings;
}

void write_error(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int run_check(const std::vector<std::string>& paths) {
  if (paths.empty()) {
    write_error("Usage: qvlang --check <source_file.qvc>...\n");
    return 1;
  }
  register_builtins();
  build_operator_tables();
  bool reported = false;
  for (const std::string& path : paths) {
    Source script{path, ""};
    std::vector<Finding> findings;
    try {
      script.text = read_source_file(path);
    } catch (const std::exception&) {
      findings.push_back(Finding{CheckKind::kCannotRead, 0, 0, "", ""});
    }
    if (findings.empty()) {
      try {
        findings = check_file(script);
      } catch (...) {
        // Whatever else stops the check of a file is reported as a run
        // would report it, and the other files are still checked.
        findings.push_back(Finding{CheckKind::kSyntaxError, 0, 0, report_current_exception(), ""});
      }
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::vector<std::string> lines = source_lines(script.text);
    std::string out;
    for (const Finding& f : findings) out += render(path, lines, f);
    write_error(out);
    reported = reported || !findings.empty();
  }
  return reported ? 1 : 0;
}

}  // namespace qv
