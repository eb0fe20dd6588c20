// Language files: the directive on a script's second line, the checks of the
// file's lines and the two translation tables.
//
// The tables are process-wide and every run of a script (the main one, an
// include, a script thread, use_language_file) rebuilds them while other
// threads may be tokenizing or writing reports. Each rebuild fills a fresh
// table set and publishes it by swapping one shared pointer under a mutex;
// readers take a snapshot of the pointer, so a reader sees either the old or
// the new set whole, and the last rebuild wins for the whole process.
#include "value/language.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "io/console.h"
#include "io/source_file.h"
#include "value/exceptions.h"

namespace qv {

namespace {
constexpr std::string_view kDirective = "#language_file ";

std::mutex g_tables_lock;
std::shared_ptr<const LanguageTables> g_tables = std::make_shared<const LanguageTables>();

void publish(std::shared_ptr<const LanguageTables> tables) {
  std::lock_guard lock(g_tables_lock);
  g_tables = std::move(tables);
}

// The text after the first line feed up to the next one ("" for a single line).
std::string_view second_line(std::string_view text) {
  size_t start = text.find('\n');
  if (start == std::string_view::npos) return {};
  ++start;
  size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? end : end - start);
}

std::string directive_path(std::string_view line) {
  std::string path;
  for (size_t i = 0; i < line.size();) {
    if (line.substr(i, kDirective.size()) == kDirective) {
      i += kDirective.size();
    } else {
      path += line[i++];
    }
  }
  const char* blanks = " \t\n\r\v\f";
  size_t first = path.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return path.substr(first, path.find_last_not_of(blanks) - first + 1);
}

[[noreturn]] void file_error(const std::string& what, size_t line_no, const std::string& path) {
  throw QvLanguageFileException{"Language file error: " + what + " " + std::to_string(line_no) +
                                " in file " + path};
}

// Fills the tables from the file's lines, in order; the lines before a
// failing one stay in the tables.
void read_lines(const std::string& content, const std::string& path, LanguageTables& tables) {
  size_t line_no = 0;
  for (size_t start = 0; start < content.size();) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string_view line = std::string_view(content).substr(start, end - start);
    start = end + 1;
    ++line_no;
    // Exactly two parts: one "=", and a second part that is not empty.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq + 1 == line.size() ||
        line.find('=', eq + 1) != std::string_view::npos)
      file_error("invalid line", line_no, path);
    std::string canonical(line.substr(0, eq));
    std::string local(line.substr(eq + 1));
    if (tables.words.count(local)) file_error("duplicated 2nd part of line", line_no, path);
    // output holds exactly the canonical words stored so far.
    if (tables.output.count(canonical)) file_error("duplicated 1st part of line", line_no, path);
    tables.words[local] = canonical;
    tables.output[canonical] = local;
  }
}
}  // namespace

std::shared_ptr<const LanguageTables> current_language_tables() {
  std::lock_guard lock(g_tables_lock);
  return g_tables;
}

void apply_language_directive(const std::string& source) {
  auto tables = std::make_shared<LanguageTables>();
  const std::string_view line = second_line(source);
  if (line.substr(0, kDirective.size()) != kDirective) return publish(tables);
  const std::string path = directive_path(line);
  std::string content;
  try {
    content = read_source_file(path);
  } catch (const std::exception&) {
    console_write("Cannot access language file");
    return publish(tables);
  }
  try {
    read_lines(content, path, *tables);
  } catch (const QvLanguageFileException&) {
    publish(tables);
    throw;
  }
  publish(tables);
}

std::string translate_word(const std::string& word) {
  return current_language_tables()->word(word);
}

std::string translate_output(const std::string& text) {
  auto tables = current_language_tables();
  auto it = tables->output.find(text);
  return it == tables->output.end() ? text : it->second;
}

}  // namespace qv
