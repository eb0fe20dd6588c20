// Script exceptions and the other error kinds the interpreter throws.
//
// A script exception is a Mixed object {"class": "^Name", "properties":
// {"$msg", "$token", "$line", "$column"}} travelling as QuelvarException; it
// is the only kind a script can catch. The other types mark faults of the
// interpreter or signals between its parts; main() turns each of them into a
// one-line report.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "value/mixed.h"

namespace qv {

// A script exception carrying its exception object (or any thrown value).
class QuelvarException {
 public:
  explicit QuelvarException(Mixed object) : object_(std::move(object)) {}
  virtual ~QuelvarException() = default;
  const Mixed& object() const { return object_; }
  Mixed& object() { return object_; }

 private:
  Mixed object_;
};

// Thrown by builtins; the builtin dispatcher re-raises it at the call.
class QvlangInnerFunctionException : public QuelvarException {
 public:
  QvlangInnerFunctionException(const std::string& class_name, const std::string& message);
  using QuelvarException::QuelvarException;
};

// An interpreter fault (a missing array key and the like).
struct InternalException {
  std::string message;
};

// An invalid language file.
struct QvLanguageFileException {
  std::string message;
};

// Internal signal between the builtin, user-function and method lookups.
struct QvLangFunctionNotFound {
  std::string message;
};

// Ends a script thread's script normally.
struct ThreadReturnException {
  std::string message;
};

// Ends the program with `status` once the run has ended as usual (threads
// joined, connections closed); on a script thread, ends only its script.
// Raised by @exit. No try catches it.
struct ScriptExitException {
  int status = 0;
};

// A bare error text ("Cannot plus", "not an array to push", ...), reported at
// the top level as "QVlang compiler Error : " + text.
struct BareTextException {
  std::string text;
};

// Builds an exception object without a position ("$token" "", line/column -1).
Mixed make_exception(const std::string& class_name, const std::string& message);
Mixed make_exception_at_token(const std::string& class_name, const std::string& message,
                              const Token& token);
// Positioned at a node with "l" and "c" (its "token", "l", "c" copied).
Mixed make_exception_at_node(const std::string& class_name, const std::string& message,
                             const Mixed& node);
// Positioned at a code-point offset of the source text.
Mixed make_exception_at_offset(const std::string& class_name, const std::string& message,
                               const std::string& token_text, long long offset,
                               const std::string& source);

// Shorthands that throw the object as a QuelvarException.
[[noreturn]] void throw_script_error(const std::string& class_name, const std::string& message);
[[noreturn]] void throw_script_error_at(const std::string& class_name,
                                        const std::string& message, const Mixed& node);
[[noreturn]] void throw_script_error_at(const std::string& class_name,
                                        const std::string& message, const Token& token);

// The built-in exception classes, in registration order: {name, parent}; the
// parent of the root class "Exception" is "".
struct ExceptionClassRow {
  const char* name;
  const char* parent;
};
const std::vector<ExceptionClassRow>& builtin_exception_classes();

}  // namespace qv
