// Building script exception objects and the table of built-in exception
// classes.
#include "value/exceptions.h"

#include "value/exception_classes.h"

namespace qv {

namespace {
// Every builder below ends here, so each object has the same shape. The "^" is added here, so
// callers pass bare class names. Token, line and column arrive as Mixed, so they can be values
// copied from a node as well as numbers.
Mixed exception_object(const std::string& class_name, const std::string& message, Mixed token,
                       Mixed line, Mixed column) {
  Mixed props;
  props.set("$msg", Mixed(message));
  props.set("$token", std::move(token));
  props.set("$line", std::move(line));
  props.set("$column", std::move(column));
  Mixed obj;
  obj.set("class", Mixed("^" + class_name));
  obj.set("properties", std::move(props));
  return obj;
}
}  // namespace

// Built through make_exception, so it carries no position: "$token" is "", and line and column are
// -1.
QvlangInnerFunctionException::QvlangInnerFunctionException(const std::string& class_name,
                                                           const std::string& message)
    : QuelvarException(make_exception(class_name, message)) {}

Mixed make_exception(const std::string& class_name, const std::string& message) {
  return exception_object(class_name, message, Mixed(""), Mixed(-1), Mixed(-1));
}

Mixed make_exception_at_token(const std::string& class_name, const std::string& message,
                              const Token& token) {
  return exception_object(class_name, message, Mixed(token.token), Mixed(token.line),
                          Mixed(token.column));
}

// Both "l" and "c" are needed. A node with only one of them gets no position at all, rather than a
// real line paired with a -1 column.
Mixed make_exception_at_node(const std::string& class_name, const std::string& message,
                             const Mixed& node) {
  if (node.has("l") && node.has("c"))
    return exception_object(class_name, message, node.get("token"), node.get("l"), node.get("c"));
  return make_exception(class_name, message);
}

Mixed make_exception_at_offset(const std::string& class_name, const std::string& message,
                               const std::string& token_text, long long offset,
                               const std::string& source) {
  // Walk the lines, counting code points; each line counts one more for its
  // line end.
  long long before = 0;
  long long line_no = 0;
  size_t i = 0;
  const size_t n = source.size();
  while (true) {
    long long cps = 0;
    size_t j = i;
    while (j < n && source[j] != '\n') {
      // Bytes of the form 10xxxxxx are UTF-8 continuation bytes, so a multi-byte character counts
      // as one code point.
      if ((static_cast<unsigned char>(source[j]) & 0xC0) != 0x80) ++cps;
      ++j;
    }
    // A negative offset never matches a line, so it falls through to the unpositioned result
    // below.
    if (offset < before + cps + 1 && offset >= 0)
      return exception_object(class_name, message, Mixed(token_text), Mixed(line_no + 1),
                              Mixed(offset - before + 1));
    before += cps + 1;
    ++line_no;
    // For "ab\n", the scan stops after the first line, so offset 3 finds no line.
    if (j + 1 >= n) break;  // a final line feed starts no further line
    i = j + 1;
  }
  return exception_object(class_name, message, Mixed(token_text), Mixed(-1), Mixed(-1));
}

// The object has no position: "$token" is "", and line and column are -1.
void throw_script_error(const std::string& class_name, const std::string& message) {
  throw QuelvarException(make_exception(class_name, message));
}

void throw_script_error_at(const std::string& class_name, const std::string& message,
                           const Mixed& node) {
  throw QuelvarException(make_exception_at_node(class_name, message, node));
}

void throw_script_error_at(const std::string& class_name, const std::string& message,
                           const Token& token) {
  throw QuelvarException(make_exception_at_token(class_name, message, token));
}

const std::vector<ExceptionClassRow>& builtin_exception_classes() {
  // A function-local static is built once, on the first call, and C++ makes that first
  // initialization thread-safe. Every parent row comes before its children, so the rows can be
  // registered top to bottom.
  static const std::vector<ExceptionClassRow> rows = {
      {exception_class::kException, ""},
      {exception_class::kSyntaxError, exception_class::kException},
      {exception_class::kOther, exception_class::kException},
      {exception_class::kRuntimeError, exception_class::kException},
      {exception_class::kIOError, exception_class::kException},
      {exception_class::kThreading, exception_class::kException},
      {exception_class::kImport, exception_class::kException},
      {exception_class::kChatGPT, exception_class::kException},
      {exception_class::kInternalCompiler, exception_class::kException},
      {exception_class::kTypeError, exception_class::kRuntimeError},
      {exception_class::kNullReference, exception_class::kRuntimeError},
      {exception_class::kIndexOutOfBounds, exception_class::kRuntimeError},
      {exception_class::kUndefinedVariable, exception_class::kRuntimeError},
      {exception_class::kFunctionNotFound, exception_class::kRuntimeError},
      {exception_class::kLanguageFile, exception_class::kRuntimeError},
      {exception_class::kMath, exception_class::kRuntimeError},
      {exception_class::kOutOfMemory, exception_class::kRuntimeError},
      {exception_class::kClassNotFound, exception_class::kRuntimeError},
      {exception_class::kClassExist, exception_class::kRuntimeError},
      {exception_class::kMethodNotFound, exception_class::kRuntimeError},
      {exception_class::kPropertyNotFound, exception_class::kRuntimeError},
      {exception_class::kFunctionParamsCount, exception_class::kRuntimeError},
      {exception_class::kRequest, exception_class::kRuntimeError},
      {exception_class::kMysql, exception_class::kRuntimeError},
      {exception_class::kDivisionByZero, exception_class::kMath},
      {exception_class::kNegativeSqrt, exception_class::kMath},
      {exception_class::kInvalidLogarithm, exception_class::kMath},
      {exception_class::kMathOverflow, exception_class::kMath},
      {exception_class::kFileNotFound, exception_class::kIOError},
      {exception_class::kPermissionDenied, exception_class::kIOError},
      {exception_class::kThreadNotFound, exception_class::kThreading},
      {exception_class::kThreadTimeout, exception_class::kThreading},
      {exception_class::kThreadExecution, exception_class::kThreading},
  };
  // The table lives until the program ends, so callers may keep the reference.
  return rows;
}

}  // namespace qv
