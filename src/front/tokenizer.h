// The tokenizer: script text -> logical lines of classified tokens with their
// indentation levels. It is the only place that looks at the characters of a
// script; local words of the script's language file become canonical here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "value/token.h"

namespace qv {

// Throws QuelvarException (SyntaxErrorException) on malformed input.
TokenLines tokenize(const std::string& source);
// Derives the operator first-character and by-length tables (start-up). Safe
// to call from any thread any number of times: the tables are built once.
void build_operator_tables();

// The operator list in its fixed order (with its repeated entries).
const std::vector<std::string>& operator_list();
// The distinct first characters of the operators, in list order.
const std::vector<std::string>& operator_first_characters();
// Length in code points (1, 2, 3) -> the distinct operators of that length.
const std::map<int, std::vector<std::string>>& operators_by_length();

}  // namespace qv
