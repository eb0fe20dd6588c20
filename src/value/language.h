// Language files: local keywords and local message texts for a script.
//
// A language file lists lines "canonical=local". Applying a script's
// directive rebuilds two process-wide tables: words (local -> canonical),
// which the tokenizer uses to turn local words into canonical ones, and output
// (canonical -> local), which the error reports use to show local wording.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace qv {

// One complete pair of translation tables. A published set is never changed;
// a new run of the language step publishes a new set, so a reader holding a
// snapshot needs no lock.
struct LanguageTables {
  std::map<std::string, std::string> words;   // local word -> canonical word
  std::map<std::string, std::string> output;  // canonical text -> local text

  const std::string& word(const std::string& w) const {
    auto it = words.find(w);
    return it == words.end() ? w : it->second;
  }
};

// The tables in force now (the last run of the language step wins).
std::shared_ptr<const LanguageTables> current_language_tables();

// Reads the script's language directive (second line "#language_file path")
// and rebuilds the translation tables; throws QvLanguageFileException.
void apply_language_directive(const std::string& source);
// The canonical word for a local word (identity when not listed).
std::string translate_word(const std::string& word);
// The local text for an output text (identity when not listed).
std::string translate_output(const std::string& text);

}  // namespace qv
