// The operator rules table: arity type and precedence of each operator.
#include "parser/operators.h"

namespace qv {

const std::map<std::string, OperatorRule, std::less<>>& operator_rules() {
  // The compound assignments share precedence 6 with ":", so their right
  // side is grouped first ($b -: 10 + 5 subtracts 15); "++" binds like "+"
  // while "--" binds like ":".
  static const std::map<std::string, OperatorRule, std::less<>> rules = {
      {"[]", {kBinary, 0}},
      {"!", {kPrefix, 1}},
      {"*", {kBinary, 2}},   {"/", {kBinary, 2}},   {"%", {kBinary, 2}},  {"**", {kBinary, 2}},
      {"=", {kBinary, 3}},   {".", {kBinary, 3}},   {",", {kBinary, 3}},  {"+", {kBinary, 3}},
      {"-", {kBinary, 3}},   {"++", {kPostfix, 3}},
      {">", {kBinary, 4}},   {"<", {kBinary, 4}},   {">=", {kBinary, 4}}, {"<=", {kBinary, 4}},
      {"==", {kBinary, 5}},  {"!==", {kBinary, 5}}, {"!=", {kBinary, 5}}, {"<>", {kBinary, 5}},
      {":", {kBinary, 6}},   {"+:", {kBinary, 6}},  {".:", {kBinary, 6}}, {"*:", {kBinary, 6}},
      {"/:", {kBinary, 6}},  {"%:", {kBinary, 6}},  {"-:", {kBinary, 6}}, {"--", {kPostfix, 6}},
      {"&&", {kBinary, 7}},
      {"|&", {kBinary, 8}},
      {"||", {kBinary, 9}},
      {"=>", {kBinary, 10}}, {">>", {kBinary, 10}}, {"<<", {kBinary, 10}},
  };
  return rules;
}

const OperatorRule* find_operator_rule(std::string_view text) {
  const auto& rules = operator_rules();
  auto it = rules.find(text);
  return it == rules.end() ? nullptr : &it->second;
}

}  // namespace qv
