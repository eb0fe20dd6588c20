// The static check behind `qvlang --check`: it reads a script's token lines
// and the tree the parser builds from them, runs nothing, and names the
// mistakes that would stop the script or, worse, let it run silently wrong.
//
// The check works in two steps. check_script looks at one script on its own:
// syntax errors, the shape of its lines (indentation, headers and bodies,
// brackets) and of its statements and expressions; it also gathers the
// script's facts (what it defines, assigns, reads, calls and includes).
// check_names then looks across files: with the facts of the script and of
// the files it includes by a literal path, it reports calls of functions and
// reads of variables that nothing could have defined.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qv {

// Every mistake the check can report. Their texts (severity, message, hint)
// are in one table in check.cpp, read through check_text.
enum class CheckKind {
  kSyntaxError,          // the tokenizer or the parser refuses the script
  kCannotRead,           // the file named on the command line cannot be read
  kMissingInclude,       // a literal include path names no readable file
  kIndentNotFour,        // leading blank that is not a whole number of levels
  kMixedIndent,          // tabs and spaces mixed in indentation
  kIndentUnderStatement, // a line indented below a line that opens no block
  kIndentTooDeep,        // a body indented more than one level below its header
  kEmptyBody,            // a header with no line indented below it
  kElseIf,               // `else if`: no else branch, a statement of its own
  kElseWithWords,        // `else` followed by anything else
  kStrayBranch,          // elif/else/catch/finally/deffin without its opener
  kUnclosedBracket,      // "(" or "[" never closed on its line
  kDiscardedComparison,  // `$x = 5` as a statement: a comparison thrown away
  kBareWord,             // a bare word as a statement: a string thrown away
  kDiscardedValue,       // any other statement whose value is thrown away
  kStringInequality,     // `!=` against a string literal
  kStringOrdering,       // `<`, `>`, `<=`, `>=` against a string literal
  kEqualsInSum,          // `=` grouped with `+`, `-` or `.` without brackets
  kUnreachable,          // a statement after return/throw/break/continue
  kUndefinedFunction,    // a call of a function defined nowhere
  kUnassignedVariable,   // a variable read but assigned nowhere it could come from
  kTopLevelInFunction,   // a function reads a variable only the top level assigns
};

struct CheckText {
  bool error;           // "error" or "warning"
  const char* message;  // "{}" stands for the finding's subject
  const char* hint;     // one line; "{}" as in the message
};
const CheckText& check_text(CheckKind kind);

// One reported mistake at a line and column of the script (line 0: the file
// as a whole). subject fills the "{}" of the texts; hint, when set, replaces
// the table's hint.
struct Finding {
  CheckKind kind;
  int32_t line = 0;
  int32_t column = 0;
  std::string subject;
  std::string hint;
};

// A name used at a place in the script.
struct NameUse {
  std::string name;
  int32_t line = 0;
  int32_t column = 0;
  bool in_function = false;  // inside a function or method body
};

// What a script defines and uses, as far as its text shows.
struct ScriptFacts {
  std::set<std::string> functions;         // user functions defined ("@name")
  std::set<std::string> top_assigned;      // variables assigned at the top level
  std::set<std::string> function_assigned; // assigned inside functions and
                                           // methods, parameters, properties
  std::vector<NameUse> reads;              // first read of each variable per scope
  std::vector<NameUse> global_reads;       // first read of each `$$name` (as "$name")
  std::vector<NameUse> calls;              // first call of each function name
  std::vector<NameUse> includes;           // literal include paths
  bool dynamic_include = false;            // an include whose path is computed
  bool thread_script = false;              // a script started by thread_start
};

struct CheckedScript {
  std::vector<Finding> findings;
  bool parsed = false;  // the facts are complete only for a parsed script
  ScriptFacts facts;
};

// Checks one script's text (its language directive already applied).
CheckedScript check_script(const std::string& source);

// The name findings of a parsed script, given the facts of every file it
// includes by a literal path (directly or through those files).
std::vector<Finding> check_names(const ScriptFacts& script,
                                 const std::vector<const ScriptFacts*>& included);

// The physical lines of a source text, line 1 first.
std::vector<std::string> source_lines(const std::string& source);

// A text with its "{}" replaced by the subject.
std::string fill_subject(const char* text, const std::string& subject);

}  // namespace qv
