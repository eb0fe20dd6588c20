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
// interface: editing keys and a history kept in ~/.qvlang_history; Ctrl-C
// drops the entry being typed).
// Otherwise they are read from standard input exactly as @input reads them,
// without prompts, so a piped session runs the same as a typed one (and
// @input inside an entry reads the line after it).
#include "driver/session.h"

#include <dlfcn.h>
#include <editline/readline.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "builtins/files_console_shell.h"
#include "driver/driver.h"
#include "front/tokenizer.h"
#include "interp/interpreter.h"
#include "io/console.h"
#include "parser/parser.h"
#include "value/dump.h"
#include "value/exceptions.h"

namespace qv {

namespace {
constexpr const char* kPrompt = "qv> ";
constexpr const char* kMorePrompt = "... ";
constexpr const char* kHistoryFile = "/.qvlang_history";
constexpr int kHistoryLines = 1000;

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// What reading a line gave.
enum class Read { kLine, kEnd, kCancelled };

// Set by Ctrl-C while the line editor waits for a line.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void note_interrupt(int) { g_interrupted = 1; }

// The line editor: libedit, through its readline interface. It is opened
// only when a session runs on a terminal; linked into the program, it and
// the libraries it needs would be loaded at the start of every script run.
// The declarations of its header give the types; nothing links to it.
constexpr const char* kEditLibrary = "libedit.so.2";

struct LineEditor {
  decltype(&::readline) readline = nullptr;
  decltype(&::add_history) add_history = nullptr;
  decltype(&::using_history) using_history = nullptr;
  decltype(&::stifle_history) stifle_history = nullptr;
  decltype(&::read_history) read_history = nullptr;
  decltype(&::write_history) write_history = nullptr;
  int* catch_signals = nullptr;  // rl_catch_signals

  // Whether the library and every name above were found.
  bool open() {
    void* lib = dlopen(kEditLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto find = [lib](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
      return slot != nullptr;
    };
    if (find(readline, "readline") && find(add_history, "add_history") &&
        find(using_history, "using_history") && find(stifle_history, "stifle_history") &&
        find(read_history, "read_history") && find(write_history, "write_history") &&
        find(catch_signals, "rl_catch_signals"))
      return true;
    dlclose(lib);
    return false;
  }
};

// Where the session's lines come from: on a terminal (standard input and
// standard output both), the line editor, or plain lines after a prompt when
// it cannot be opened; otherwise plain standard input, without prompts.
class LineReader {
 public:
  LineReader() : terminal_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (!terminal_ || !editor_.open()) return;
    editing_ = true;
    const char* home = std::getenv("HOME");
    if (home && *home) history_ = std::string(home) + kHistoryFile;
    editor_.using_history();
    editor_.stifle_history(kHistoryLines);
    if (!history_.empty()) editor_.read_history(history_.c_str());
    // Ctrl-C at the prompt drops the entry being typed (see read), instead
    // of the editor's default of ending the process.
    *editor_.catch_signals = 0;
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool on_terminal() const { return terminal_; }

  // The next line, without its line end, in `line`.
  Read read(const char* prompt, std::string& line) {
    if (!editing_) {
      if (terminal_) console_write(prompt);
      return read_console_line(line) ? Read::kLine : Read::kEnd;
    }
    // Only while the editor waits: Ctrl-C then interrupts its read, which
    // returns no line. While an entry runs, Ctrl-C stops the program as it
    // stops a script.
    struct sigaction on_interrupt {}, before {};
    on_interrupt.sa_handler = note_interrupt;
    sigemptyset(&on_interrupt.sa_mask);
    g_interrupted = 0;
    sigaction(SIGINT, &on_interrupt, &before);
    char* text = editor_.readline(prompt);
    sigaction(SIGINT, &before, nullptr);
    if (!text) {
      console_write("\n");  // the prompt line is still open
      return g_interrupted ? Read::kCancelled : Read::kEnd;
    }
    line = text;
    std::free(text);
    if (!is_blank(line)) {
      editor_.add_history(line.c_str());
      // Written at once, so that a session the system ends keeps it.
      if (!history_.empty()) editor_.write_history(history_.c_str());
    }
    return Read::kLine;
  }

 private:
  bool terminal_;
  bool editing_ = false;
  LineEditor editor_;
  std::string history_;
};

// Whether the line is the header of a block, so that its entry goes on up
// to a blank line. A line the tokenizer or the parser rejects opens nothing:
// running it reports the error.
bool opens_entry_block(const std::string& line) {
  bool opens = false;
  try {
    run_on_interpreter_stack([&] {
      for (const auto& [index, token_line] : tokenize(line + "\n")) {
        if (token_line.tokens.empty()) continue;
        opens = opens_block(token_line);
        return;
      }
    });
  } catch (...) {
  }
  return opens;
}

// The value of an expression statement, as @print shows it, on a line of its
// own. The empty array is what a builtin that returns nothing gives (@echo,
// @print): it is not shown.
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
  // Functions an entry defines keep its text as their file, for the lines
  // a later report quotes.
  auto file = std::make_shared<const SourceFile>(SourceFile{"<stdin>", source});
  SourceScope scope(file);
  try {
    // Tokens, structure and execution on the interpreter's large stack, as
    // for a script (see run_source).
    run_on_interpreter_stack([&] { run_entry(parse_script(tokenize(source)), show_value); });
  } catch (const ScriptExitException&) {
    throw;
  } catch (...) {
    try {
      trail_frame("", file, Mixed());  // the entry's own frame, as a script's
      throw;
    } catch (...) {
      write_uncaught_report(true, file);
    }
  }
}
}  // namespace

int run_session() {
  // Lines are read on this thread, the one that receives Ctrl-C.
  LineReader reader;
  if (reader.on_terminal())
    console_write(std::string("qvlang ") + kVersion +
                  " interactive session: a block ends at a blank line; Ctrl-D or @exit ends.\n");
  std::string line;
  int line_number = 0;
  try {
    while (true) {
      const Read first = reader.read(kPrompt, line);
      if (first == Read::kEnd) break;
      if (first == Read::kCancelled) continue;
      ++line_number;
      if (is_blank(line)) continue;
      const int first_line = line_number;
      std::string entry = line;
      Read next = Read::kLine;
      if (opens_entry_block(line)) {
        while ((next = reader.read(kMorePrompt, line)) == Read::kLine) {
          ++line_number;
          if (is_blank(line)) break;
          entry += '\n';
          entry += line;
        }
      }
      // Ctrl-C inside a block drops the whole entry; the end of the
      // input inside one runs it and ends the session.
      if (next == Read::kCancelled) continue;
      run_entry_text(entry, first_line);
      if (next == Read::kEnd) break;
    }
  } catch (const ScriptExitException& e) {
    return e.status;
  }
  return 0;
}

}  // namespace qv
