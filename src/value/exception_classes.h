// The names of the built-in exception classes, each written once. Code that
// registers or raises one names it through these constants, so that a
// misspelt class name does not compile; builtin_exception_classes()
// (value/exceptions.h) gives their order and parents.
#pragma once

namespace qv::exception_class {

// The root of the hierarchy in builtin_exception_classes(), with "" as its parent. `inline
// constexpr` arrays give one definition shared by every translation unit. exception_object stores
// each name with a "^" in front, so these constants hold the bare names.
inline constexpr char kException[] = "Exception";
inline constexpr char kSyntaxError[] = "SyntaxErrorException";
inline constexpr char kOther[] = "OtherException";
// The parent of every row from kTypeError through the row just above kDivisionByZero in
// builtin_exception_classes(), and through kMath the grandparent of the four math errors.
inline constexpr char kRuntimeError[] = "RuntimeErrorException";
// The parent of kFileNotFound and kPermissionDenied.
inline constexpr char kIOError[] = "IOErrorException";
// The parent of the three thread rows that end the table.
inline constexpr char kThreading[] = "ThreadingException";
inline constexpr char kImport[] = "ImportException";
inline constexpr char kChatGPT[] = "ChatGPTException";
inline constexpr char kInternalCompiler[] = "InternalCompilerException";
inline constexpr char kTypeError[] = "TypeErrorException";
inline constexpr char kNullReference[] = "NullReferenceException";
inline constexpr char kIndexOutOfBounds[] = "IndexOutOfBoundsException";
inline constexpr char kUndefinedVariable[] = "UndefinedVariableException";
inline constexpr char kFunctionNotFound[] = "FunctionNotFoundException";
inline constexpr char kLanguageFile[] = "LanguageFileException";
// A child of kRuntimeError and the parent of kDivisionByZero, kNegativeSqrt, kInvalidLogarithm and
// kMathOverflow.
inline constexpr char kMath[] = "MathException";
inline constexpr char kOutOfMemory[] = "OutOfMemoryException";
inline constexpr char kClassNotFound[] = "ClassNotFoundException";
inline constexpr char kClassExist[] = "ClassExistException";
inline constexpr char kMethodNotFound[] = "MethodNotFoundException";
inline constexpr char kPropertyNotFound[] = "PropertyNotFoundException";
inline constexpr char kFunctionParamsCount[] = "FunctionParamsCountException";
inline constexpr char kRequest[] = "RequestException";
inline constexpr char kMysql[] = "MysqlException";
inline constexpr char kDivisionByZero[] = "DivisionByZeroException";
inline constexpr char kNegativeSqrt[] = "NegativeSqrtException";
inline constexpr char kInvalidLogarithm[] = "InvalidLogarithmException";
inline constexpr char kMathOverflow[] = "MathOverflowException";
inline constexpr char kFileNotFound[] = "FileNotFoundException";
inline constexpr char kPermissionDenied[] = "PermissionDeniedException";
inline constexpr char kThreadNotFound[] = "ThreadNotFoundException";
inline constexpr char kThreadTimeout[] = "ThreadTimeoutException";
inline constexpr char kThreadExecution[] = "ThreadExecutionException";

}  // namespace qv::exception_class
