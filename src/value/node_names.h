// The words of the structure tree, each written once: the kinds of node the
// parser builds and the translator reads (a node's "type"), and the keys of
// their parts. Both sides name them through these constants, so a misspelt
// kind or key does not compile.
#pragma once

namespace qv {

// Node kinds: the value under a node's "type" key.
namespace kind {
inline constexpr char kArray[] = "array";
inline constexpr char kAssignment[] = "assignment";
inline constexpr char kBlock[] = "block";
inline constexpr char kBool[] = "bool";
inline constexpr char kClass[] = "class";
inline constexpr char kClassDef[] = "class_def";
inline constexpr char kComplexValue[] = "complex_value";
inline constexpr char kDefcat[] = "defcat";
inline constexpr char kExpr[] = "expr";
inline constexpr char kFor[] = "for";
inline constexpr char kForeach[] = "foreach";
inline constexpr char kFuncDef[] = "func_def";
inline constexpr char kFunctionCall[] = "function_call";
inline constexpr char kIfs[] = "ifs";
inline constexpr char kInlineBlock[] = "inline_block";
inline constexpr char kInlineIf[] = "inline_if";
inline constexpr char kMethod[] = "method";
inline constexpr char kMethodCall[] = "method_call";
inline constexpr char kNew[] = "new";
inline constexpr char kNull[] = "null";
inline constexpr char kNumber[] = "number";
inline constexpr char kOperator[] = "operator";
inline constexpr char kProperty[] = "property";
inline constexpr char kString[] = "string";
inline constexpr char kThrow[] = "throw";
inline constexpr char kTry[] = "try";
inline constexpr char kVar[] = "var";
inline constexpr char kVarGlobal[] = "var_global";
inline constexpr char kWhile[] = "while";
}  // namespace kind

// Node keys. A token in tree form keeps its text, kind and position under "name", "type", "l" and "c".
namespace key {
inline constexpr char kArgs[] = "args";
inline constexpr char kArr[] = "arr";
inline constexpr char kBody[] = "body";
inline constexpr char kBorrows[] = "borrows";
inline constexpr char kColumn[] = "c";
inline constexpr char kCatch[] = "catch";
inline constexpr char kCatchVar[] = "catch_var";
inline constexpr char kClass[] = "class";
inline constexpr char kCondition[] = "condition";
inline constexpr char kDeffin[] = "deffin";
inline constexpr char kElse[] = "else";
inline constexpr char kExceptionClass[] = "exception_class";
inline constexpr char kExpr[] = "expr";
inline constexpr char kExtends[] = "extends";
inline constexpr char kFinally[] = "finally";
inline constexpr char kIfs[] = "ifs";
inline constexpr char kIncrement[] = "increment";
inline constexpr char kIndexes[] = "indexes";
inline constexpr char kInit[] = "init";
inline constexpr char kKeyVar[] = "k";
inline constexpr char kLine[] = "l";
inline constexpr char kLeft[] = "left";
inline constexpr char kMethods[] = "methods";
inline constexpr char kModifiers[] = "modifiers";
inline constexpr char kName[] = "name";
inline constexpr char kObject[] = "object";
inline constexpr char kOperator[] = "operator";
inline constexpr char kOptPos[] = "opt_pos";
inline constexpr char kOrigin[] = "origin";
inline constexpr char kParams[] = "params";
inline constexpr char kProperties[] = "properties";
inline constexpr char kReturn[] = "return";
inline constexpr char kRight[] = "right";
inline constexpr char kTerminate[] = "terminate";
inline constexpr char kToken[] = "token";
inline constexpr char kType[] = "type";
inline constexpr char kValueVar[] = "v";
inline constexpr char kValue[] = "value";
inline constexpr char kValueIfFalse[] = "value_if_false";
inline constexpr char kValueIfTrue[] = "value_if_true";
}  // namespace key

}  // namespace qv
