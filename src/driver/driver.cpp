// The driver: start-up, the run of one script (language step, tokens,
// structure, execution), the end-of-run wait and the top-level reports.
#include "driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>

#include "builtins/builtins.h"
#include "driver/dump.h"
#include "driver/error_block.h"
#include "driver/logger.h"
#include "driver/session.h"
#include "front/language.h"
#include "front/tokenizer.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "parser/parser.h"
#include "value/error_trail.h"
#include "value/exceptions.h"

namespace qv {

namespace {
constexpr const char* kDefaultScript = "test.qvc";

std::shared_mutex g_args_lock;
ArgTable g_args;
// Set once, before the first run, by enter_sandbox.
bool g_sandboxed = false;
}  // namespace

namespace {
// Standard output refused a write: the script's output is lost from here on,
// so the run ends now rather than going on as if it had been written. A
// reader that went away (a broken pipe, `qvlang s.qvc | head -1`) ends the
// run quietly, as the signal for it would when it is not ignored; any other
// failure (a full disk, an I/O error) is said once on standard error and
// ends the run with status 1. Called with the console lock held, so no other
// thread writes or reports meanwhile.
[[noreturn]] void end_on_lost_output(int error) {
  if (error == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(1);  // only when the signal is blocked
  }
  const std::string message =
      "qvlang: cannot write to standard output: " + std::system_category().message(error) + "\n";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
  std::_Exit(1);
}
}  // namespace

int write_fully(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

namespace {
// Script text as a text-mode read gives it: a CR LF pair reads as one LF.
std::string text_mode(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}
}  // namespace

void console_write(const std::string& text) {
  // A pipe takes a long text in several writes; the lock keeps another
  // thread's output from landing between them.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (int error = write_fully(STDOUT_FILENO, text)) end_on_lost_output(error);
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
  return text_mode(raw);
}

namespace {
// The script of a run: a directory or a file that cannot be opened for
// reading is a script that cannot be read, not an empty one (other readers of
// files keep read_source_file's own rules).
std::string read_script_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ::access(path.c_str(), R_OK) != 0))
    throw std::runtime_error("cannot read " + path);
  return read_source_file(path);
}
}  // namespace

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

namespace {
// The first steps of every run: the argument table, then start_up.
void begin_run(const ArgTable& args) {
  log("main() starting...", kDebug);
  set_arg_table(args);
  start_up();
}
}  // namespace

int run_script(int argc, const ArgTable& args) {
  begin_run(args);
  std::string path = argc <= 1 ? kDefaultScript : get_arg_table()[0];
  std::string source;
  try {
    source = read_script_file(path);
  } catch (const std::exception&) {
    console_write("Cannot read input file.\n");
    write_fully(STDERR_FILENO, "qvlang: cannot read " + (path.empty() ? "the script" : path) +
                                   ": no such file or directory\n");
    return 1;
  }
  return run_named_source(path, std::move(source));
}

int run_named_source(const std::string& name, std::string source) {
  // The text is kept for the lines quoted when an error leaves it; the
  // functions it defines remember it as their file.
  auto file = std::make_shared<const SourceFile>(SourceFile{name, source});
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

void write_uncaught_report(bool goes_on, const SourceRef& script) {
  std::string report = report_current_exception();
  if (goes_on && (report.empty() || report.back() != '\n')) report += '\n';
  console_write(report);
  write_error_block(report, script);
}

namespace {
// The argument table of a launch whose script is not a file: its name where
// a script path would stand, then the arguments from argv[first] on.
ArgTable named_args(const char* name, int first, int argc, char** argv) {
  ArgTable args{{0, name}};
  for (int i = first; i < argc; ++i) args[i - first + 1] = argv[i];
  return args;
}

int run_launch(Launch launch, int argc, char** argv) {
  switch (launch) {
    case Launch::kCode:
      begin_run(named_args("-e", 3, argc, argv));
      return run_named_source("-e", argv[2]);
    case Launch::kStdin: {
      begin_run(named_args("<stdin>", 2, argc, argv));
      std::string raw(std::istreambuf_iterator<char>(std::cin), {});
      return run_named_source("<stdin>", text_mode(raw));
    }
    case Launch::kSession:
      begin_run(named_args("<stdin>", 2, argc, argv));
      return run_session();
    case Launch::kScriptFile: break;
  }
  ArgTable args;
  for (int i = 1; i < argc; ++i) args[i - 1] = argv[i];
  return run_script(argc, args);
}
}  // namespace

int run_main(Launch launch, int argc, char** argv) {
  remember_main_thread();
  // A write past the process's file-size limit then fails with an error the
  // file builtins report, instead of a signal that ends the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Values stay on one thread at a time until a script starts a thread.
  use_single_thread_counts();
  int status;
  try {
    status = run_launch(launch, argc, argv);
  } catch (const ScriptExitException& e) {
    status = e.status;  // @exit: the run ends as usual, with its status
  } catch (...) {
    write_uncaught_report(false);
    std::_Exit(1);  // threads still running must not keep the process alive
  }
  wait_for_threads();
  return status;
}

std::string help_text() {
  return std::string("Usage: qvlang [script.qvc [arguments...]]\n") +
         "       qvlang -e CODE [arguments...]\n"
         "       qvlang - [arguments...]\n"
         "       qvlang -i [arguments...]\n"
         "       qvlang --check FILE...\n"
         "\n"
         "Runs a Quelvar script: the named file, or test.qvc in the working directory\n"
         "when none is named. The arguments are the script's (@get_args).\n"
         "\n"
         "Options (only as the first argument; anything else is a script path):\n"
         "  -e CODE          run CODE as the script, named -e\n"
         "  -                read the script from standard input, named <stdin>\n"
         "  -i               interactive session: each statement runs as it is entered,\n"
         "                   a block header continues up to a blank line, values of\n"
         "                   expressions are shown; ends at the end of input or @exit\n"
         "  --check FILE...  check scripts without running them\n"
         "  -v, --version    print the version (" + kVersion + ")\n"
         "  -h               print the one-line usage\n"
         "  --help           print this help\n"
         "\n"
         "Environment:\n"
         "  HOME                   the interactive session keeps its history in\n"
         "                         $HOME/.qvlang_history (on a terminal)\n"
         "  QVLANG_NETWORK_MODULE  the network module (HTTP and MySQL builtins) to load\n"
         "                         instead of the one installed beside qvlang\n"
         "  QVLANG_HTTP_CONNECT_TIMEOUT  seconds an HTTP call waits for a connection (10)\n"
         "  QVLANG_HTTP_TIMEOUT    seconds one whole HTTP transfer may take (10 for\n"
         "                         @fetch_url, 300 for @call_restapi)\n"
         "  QVLANG_HTTP_MAX_BYTES  the largest HTTP response body kept (268435456)\n"
         "  QVLANG_REGEX_TIME_LIMIT   work bound of one Unicode-engine match (5000)\n"
         "  QVLANG_REGEX_MATCH_LIMIT  work bound of one ECMAScript-engine match\n"
         "                         (10000000)\n"
         "\n"
         "Exit status: 0 after a completed run, the status given to @exit, 1 when the\n"
         "script cannot be read or an error ends it, 2 for a wrong command line.\n";
}

}  // namespace qv
