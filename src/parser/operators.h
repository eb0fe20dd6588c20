// The operator rules table: for every operator the parser groups, its arity
// type and its precedence. Operator grouping reads it while building the
// tree; the evaluator may read it too (it is filled once and never changed).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace qv {

// Arity types of an operator.
enum OperatorArity : int {
  kPostfix = 0,  // the operand stands before the operator ($i++)
  kPrefix = 1,   // the operand stands after it (!$a)
  kBinary = 2,   // one operand on each side
};

struct OperatorRule {
  int type;        // an OperatorArity
  int precedence;  // smaller binds tighter: "[]" is 0, "=>" ">>" "<<" are 10
};

// The 34 operators that have a rule, keyed by their text. Operators the
// tokenizer knows but that are missing here ("::", "?", "->", "..", the
// brackets) have no rule.
const std::map<std::string, OperatorRule, std::less<>>& operator_rules();

// The rule of one operator text, or nullptr when it has none.
const OperatorRule* find_operator_rule(std::string_view text);

}  // namespace qv
