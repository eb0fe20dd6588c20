// The driver: start-up, the run of one script (language step, tokens,
// structure, execution), the end-of-run wait and the top-level reports.
#include "driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "builtins/builtins.h"
#include "driver/dump.h"
#include "driver/error_block.h"
#include "driver/logger.h"
#include "front/language.h"
#include "front/tokenizer.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "parser/parser.h"
#include "value/error_trail.h"
#include "value/exceptions.h"

namespace qv {

namespace {
constexpr const char* kVersion = "1.0.8";
constexpr const char* kDefaultScript = "test.qvc";

std::shared_mutex g_args_lock;
ArgTable g_args;
// Set once, before the first run, by enter_sandbox.
bool g_sandboxed = false;
}  // namespace

void write_fully(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the console is gone; nothing sensible to do
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void console_write(const std::string& text) {
  // A pipe takes a long text in several writes; the lock keeps another
  // thread's output from landing between them.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  write_fully(STDOUT_FILENO, text);
}

std::string read_source_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string raw;
  try {
    raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    return "";  // a directory or an unreadable file reads as empty
  }
  if (in.bad()) return "";
  // Text mode: a CR LF pair reads as one LF.
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

ArgTable get_arg_table() {
  std::shared_lock lock(g_args_lock);
  return g_args;
}

void set_arg_table(const ArgTable& table) {
  std::unique_lock lock(g_args_lock);
  g_args = table;
}

void start_up() {
  std::string first;
  {
    std::unique_lock lock(g_args_lock);
    first = g_args[0];  // enters "" when absent
  }
  // Only the command line has options: a script thread named "-v" or "-h"
  // is a file like any other and must not end the whole program.
  const bool options = is_main_thread();
  if (options && first == "-v") {
    console_write(std::string(kVersion) + "\n");
    std::_Exit(0);
  }
  if (options && first == "-h") {
    console_write("Usage: qvlang <source_file.qvc>\n");
    std::_Exit(0);
  }
  register_builtins();
  register_exception_classes();
  build_operator_tables();
  // The console needs no code-page switch here: output is UTF-8 bytes.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

int run_script(int argc, const ArgTable& args) {
  log("main() starting...", kDebug);
  set_arg_table(args);
  start_up();
  std::string path = argc <= 1 ? kDefaultScript : get_arg_table()[0];
  std::string source;
  try {
    source = read_source_file(path);
  } catch (const std::exception&) {
    console_write("Cannot read input file.\n");
    write_fully(STDERR_FILENO, "qvlang: cannot read " + (path.empty() ? "the script" : path) +
                                   ": no such file or directory\n");
    return 1;
  }
  // The text is kept for the lines quoted when an error leaves it; the
  // functions it defines remember it as their file.
  auto file = std::make_shared<const SourceFile>(SourceFile{path, source});
  SourceScope scope(file);
  try {
    return run_source(std::move(source));
  } catch (...) {
    trail_frame("", file, Mixed());
    throw;
  }
}

int run_source(std::string source) {
  if (!g_sandboxed) {
    try {
      apply_language_directive(source);
    } catch (const QvLanguageFileException& e) {
      console_write("LanguageFileError: " + e.message);
      return 1;
    }
  }
  source += "\n";
  // Tokens, structure and execution all run on the interpreter's large
  // stack: the parser recurses once per bracket group and per indented
  // block, and a deeply nested script must meet the parser's own nesting
  // limit, not the end of the main thread's stack.
  run_on_interpreter_stack([&] {
    TokenLines tokens = tokenize(source);
    log("tokens: ", kDebug);
    dump_tokens_if_enabled(tokens, kDebug);
    Mixed structure = parse_script(tokens);
    if (log_enabled(kDebug)) log("structure: " + dump_value(structure), kDebug);
    run_structure(structure);
  });
  return 0;
}

void enter_sandbox() {
  g_sandboxed = true;
  sandbox_builtins();
}

void wait_for_threads() {
  join_script_threads();
  close_all_connections();
}

std::string script_exception_report(const std::string& prefix, const Mixed& object) {
  const Mixed* props = object.find("properties");
  if (!props) return prefix + translate_output(object.to_string());
  auto part = [&](const char* key) {
    const Mixed* m = props->find(key);
    return m ? m->to_string() : std::string();
  };
  return translate_output(prefix) + translate_output(part("$msg")) + " [" +
         translate_output("token: ") + part("$token") + translate_output(" at line ") +
         part("$line") + translate_output(" column ") + part("$column") + "]\n";
}

std::string report_current_exception() {
  try {
    throw;
  } catch (const QuelvarException& e) {
    return script_exception_report("QVError: ", e.object());
  } catch (const InternalException& e) {
    return "InternalError: " + e.message;
  } catch (const BareTextException& e) {
    return "QVlang compiler Error : " + e.text;
  } catch (const QvLanguageFileException& e) {
    return "LanguageFileError: " + e.message;
  } catch (const QvLangFunctionNotFound& e) {
    return "InternalError: " + e.message;
  } catch (const ThreadReturnException&) {
    return "InternalError: thread_return outside a script thread";
  } catch (const std::bad_alloc&) {
    return "InternalError: out of memory";
  } catch (const std::exception& e) {
    return std::string("InternalError: ") + e.what();
  } catch (...) {
    return "InternalError: unknown error";
  }
}

int run_main(int argc, char** argv) {
  remember_main_thread();
  // A write past the process's file-size limit then fails with an error the
  // file builtins report, instead of a signal that ends the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Values stay on one thread at a time until a script starts a thread.
  use_single_thread_counts();
  ArgTable args;
  for (int i = 1; i < argc; ++i) args[i - 1] = argv[i];
  int status;
  try {
    status = run_script(argc, args);
  } catch (...) {
    const std::string report = report_current_exception();
    console_write(report);
    write_error_block(report, nullptr);
    std::_Exit(1);  // threads still running must not keep the process alive
  }
  wait_for_threads();
  return status;
}

}  // namespace qv
