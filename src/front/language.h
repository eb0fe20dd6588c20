// Language files: local keywords and local message texts for a script.
#pragma once

#include <string>

namespace qv {

// Reads the script's language directive (second line "#language_file path")
// and rebuilds the translation tables; throws QvLanguageFileException.
void apply_language_directive(const std::string& source);
// The canonical word for a local word (identity when not listed).
std::string translate_word(const std::string& word);
// The local text for an output text (identity when not listed).
std::string translate_output(const std::string& text);

}  // namespace qv
