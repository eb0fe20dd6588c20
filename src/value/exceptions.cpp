// Building script exception objects and the table of built-in exception
// classes.
#include "value/exceptions.h"

namespace qv {

namespace {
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
      if ((static_cast<unsigned char>(source[j]) & 0xC0) != 0x80) ++cps;
      ++j;
    }
    if (offset < before + cps + 1 && offset >= 0)
      return exception_object(class_name, message, Mixed(token_text), Mixed(line_no + 1),
                              Mixed(offset - before + 1));
    before += cps + 1;
    ++line_no;
    if (j + 1 >= n) break;  // a final line feed starts no further line
    i = j + 1;
  }
  return exception_object(class_name, message, Mixed(token_text), Mixed(-1), Mixed(-1));
}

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
  static const std::vector<ExceptionClassRow> rows = {
      {"Exception", ""},
      {"SyntaxErrorException", "Exception"},
      {"OtherException", "Exception"},
      {"RuntimeErrorException", "Exception"},
      {"IOErrorException", "Exception"},
      {"ThreadingException", "Exception"},
      {"ImportException", "Exception"},
      {"ChatGPTException", "Exception"},
      {"InternalCompilerException", "Exception"},
      {"TypeErrorException", "RuntimeErrorException"},
      {"NullReferenceException", "RuntimeErrorException"},
      {"IndexOutOfBoundsException", "RuntimeErrorException"},
      {"UndefinedVariableException", "RuntimeErrorException"},
      {"FunctionNotFoundException", "RuntimeErrorException"},
      {"LanguageFileException", "RuntimeErrorException"},
      {"MathException", "RuntimeErrorException"},
      {"OutOfMemoryException", "RuntimeErrorException"},
      {"ClassNotFoundException", "RuntimeErrorException"},
      {"ClassExistException", "RuntimeErrorException"},
      {"MethodNotFoundException", "RuntimeErrorException"},
      {"PropertyNotFoundException", "RuntimeErrorException"},
      {"FunctionParamsCountException", "RuntimeErrorException"},
      {"RequestException", "RuntimeErrorException"},
      {"MysqlException", "RuntimeErrorException"},
      {"DivisionByZeroException", "MathException"},
      {"NegativeSqrtException", "MathException"},
      {"InvalidLogarithmException", "MathException"},
      {"MathOverflowException", "MathException"},
      {"FileNotFoundException", "IOErrorException"},
      {"PermissionDeniedException", "IOErrorException"},
      {"ThreadNotFoundException", "ThreadingException"},
      {"ThreadTimeoutException", "ThreadingException"},
      {"ThreadExecutionException", "ThreadingException"},
  };
  return rows;
}

}  // namespace qv
