// The interactive session. An entry is one line, or, when that line is the
// header of a compound statement (if, for, a function or class definition,
// ...), the header and every line after it up to a blank line. Each entry is
// tokenized, parsed and run at the top level of the one runtime state of the
// session, so variables, functions, classes and included files stay known
// from one entry to the next; the value of an expression statement is shown
// as @print shows it. An error is reported as for a script and the session
// goes on; the end of the input or @exit ends it.
//
// On a terminal the lines come from the line editor (libedit's readline
// interface: editing keys and a history kept in ~/.qvlang_history).
// Otherwise they are read from standard input exactly as @input reads them,
// without prompts, so a piped session runs the same as a typed one (and
// @input inside an entry reads the line after it).
#include "driver/session.h"

#include <editline/readline.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "builtins/builtins.h"
#include "driver/driver.h"
#include "driver/dump.h"
#include "front/tokenizer.h"
#include "interp/interpreter.h"
#include "parser/parser.h"
#include "value/exceptions.h"

namespace qv {

namespace {
constexpr const char* kPrompt = "qv> ";
constexpr const char* kMorePrompt = "... ";
constexpr const char* kHistoryFile = "/.qvlang_history";
constexpr int kHistoryLines = 1000;

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// Where the session's lines come from: the line editor when both standard
// input and standard output are a terminal, plain standard input otherwise.
class LineReader {
 public:
  LineReader() : editing_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (!editing_) return;
    const char* home = std::getenv("HOME");
    if (home && *home) history_ = std::string(home) + kHistoryFile;
    using_history();
    stifle_history(kHistoryLines);
    if (!history_.empty()) read_history(history_.c_str());
  }
  ~LineReader() {
    if (editing_ && !history_.empty()) write_history(history_.c_str());
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line (without its line end); false at the end of the input.
  bool read(const char* prompt, std::string& line) {
    if (!editing_) return read_console_line(line);
    char* text = readline(prompt);
    if (!text) {
      console_write("\n");  // the prompt line stays open after Ctrl-D
      return false;
    }
    line = text;
    std::free(text);
    if (!is_blank(line)) add_history(line.c_str());
    return true;
  }

 private:
  bool editing_;
  std::string history_;
};

// Whether the line is the header of a block, so that its entry goes on up
// to a blank line. A line the tokenizer or the parser rejects opens nothing:
// running it reports the error.
bool opens_entry_block(const std::string& line) {
  try {
    for (const auto& [index, token_line] : tokenize(line + "\n"))
      if (!token_line.tokens.empty()) return opens_block(token_line);
  } catch (...) {
  }
  return false;
}

// The value of an expression statement, as @print shows it, on a line of its
// own. The empty array is what a call that returns nothing gives (@echo, a
// function without return value): it is not shown.
void show_value(const Mixed& value) {
  if (value.is_empty_array()) return;
  console_write(dump_value(value) + "\n");
}

// Runs one entry whose first line is line `first_line` of the session. The
// text is tokenized at its place in the session (after that many line ends
// less one), so that every position a report gives counts lines from the
// session's start, as the lines of one script.
void run_entry_text(const std::string& text, int first_line) {
  std::string source(static_cast<size_t>(first_line - 1), '\n');
  source += text;
  source += '\n';
  try {
    run_entry(parse_script(tokenize(source)), show_value);
  } catch (const ScriptExitException&) {
    throw;
  } catch (...) {
    // The report the driver writes for an error that ends a script; the
    // session goes on, so it always ends its line.
    std::string report = report_current_exception();
    if (report.empty() || report.back() != '\n') report += '\n';
    console_write(report);
  }
}
}  // namespace

int run_session() {
  int status = 0;
  // Parsing and running share the interpreter's large stack (see
  // run_source); the whole session stays on it.
  run_on_interpreter_stack([&] {
    LineReader reader;
    std::string line;
    int line_number = 0;
    bool more = true;  // false once the input has ended
    try {
      while (more && reader.read(kPrompt, line)) {
        ++line_number;
        if (is_blank(line)) continue;
        const int first_line = line_number;
        std::string entry = line;
        if (opens_entry_block(line)) {
          while ((more = reader.read(kMorePrompt, line)) && !is_blank(line)) {
            ++line_number;
            entry += '\n';
            entry += line;
          }
          ++line_number;  // the blank line that ended the block
        }
        run_entry_text(entry, first_line);
      }
    } catch (const ScriptExitException& e) {
      status = e.status;
    }
  });
  return status;
}

}  // namespace qv
