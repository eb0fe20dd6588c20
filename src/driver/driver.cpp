// The driver: start-up, the run of one script (language step, tokens,
// structure, execution), the end-of-run wait and the top-level reports.
#include "driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "builtins/network_module.h"
#include "driver/builtin_set.h"
#include "driver/error_block.h"
#include "driver/session.h"
#include "front/tokenizer.h"
#include "interp/classes.h"
#include "interp/interpreter.h"
#include "interp/state.h"
#include "interp/threads.h"
#include "io/console.h"
#include "io/logger.h"
#include "io/source_file.h"
#include "parser/parser.h"
#include "value/dump.h"
#include "value/error_trail.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {

namespace {
constexpr const char* kDefaultScript = "test.qvc";

// Set once, before the first run, by enter_sandbox.
bool g_sandboxed = false;
}  // namespace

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

namespace {
// The line a thread writes when its script fails. A script exception gets
// the thread's own prefix; any other fault (an interpreter fault, a bare error
// text, a failure of the system) the line the driver would write for it. The
// report always ends its line, since the program goes on after it.
std::string failure_report() {
  std::string report;
  try {
    throw;
  } catch (const QuelvarException& e) {
    report = script_exception_report("ThreadExecutionException: ", e.object());
  } catch (...) {
    report = report_current_exception();
  }
  if (report.empty() || report.back() != '\n') report += '\n';
  return report;
}


// The way back from a script thread into the driver (see ScriptHost).
void run_thread_file(const std::string& path) { run_script(2, ArgTable{{0, path}}); }
void report_thread_failure() {
  std::string report = failure_report();
  console_write(report);
  write_error_block(report, nullptr);
}
}  // namespace

void start_up() {
  std::string first;
  {
    ArgTable args = get_arg_table();
    if (!args.count(0)) {
      args[0] = "";  // get_args then shows it
      set_arg_table(args);
    }
    first = args[0];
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
  // Once, before any script thread can read it.
  static std::once_flag host_once;
  std::call_once(host_once, [] { set_script_host(ScriptHost{run_thread_file, report_thread_failure}); });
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
  // The file comes from this run's own arguments: the argument table is
  // shared, and a script thread starting while its parent includes a file
  // would otherwise read the other run's file name and run that script.
  const auto named = args.find(0);
  std::string path = argc <= 1 ? kDefaultScript : named != args.end() ? named->second : "";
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
