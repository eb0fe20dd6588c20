// Placeholder until language files land.
#include "front/language.h"

namespace qv {

void apply_language_directive(const std::string&) {}
std::string translate_word(const std::string& word) { return word; }
std::string translate_output(const std::string& text) { return text; }

}  // namespace qv
