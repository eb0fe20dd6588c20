// Language files: finding the directive, the checks of the file's lines, the
// word and output translations, and how the tokenizer applies local words.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "front/tokenizer.h"
#include "value/exceptions.h"
#include "value/language.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class LanguageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("qv_language_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    apply_language_directive("");  // later tests run in the canonical language
    fs::remove_all(dir_);
  }
  // Writes a language file and returns a script text whose directive names it.
  std::string script_using(const std::string& content, const std::string& name = "lang.txt") {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return "# a script\n#language_file " + path(name) + "\n$x: 1\n";
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

std::string kinds_and_texts(const std::string& source) {
  std::string out;
  for (const auto& [index, line] : tokenize(source))
    for (const Token& t : line.tokens) out += t.type + "'" + t.token + "' ";
  return out;
}

TEST_F(LanguageFile, LocalWordsBecomeCanonical) {
  apply_language_directive(script_using(
      "if=wenn\ntrue=wahr\nname=nom\n^Point=^Punkt\nstatic=fest\nwhile=if\nQVError: =Fehler: \n"));
  EXPECT_EQ(translate_word("wenn"), "if");
  EXPECT_EQ(translate_word("unlisted"), "unlisted");
  EXPECT_EQ(translate_output("QVError: "), "Fehler: ");
  EXPECT_EQ(translate_output("QVError:"), "QVError:");  // looked up whole, nothing trimmed

  // Keywords, truth values and modifiers by their translation; a canonical
  // word still works unless it is itself listed as a local word ("if" here).
  EXPECT_EQ(kinds_and_texts("wenn wahr true fest if\n"),
            "keyword'if' spaces' ' bool'true' spaces' ' bool'true' spaces' ' modifier'static' "
            "spaces' ' keyword'while' ");
  // Names are translated without their sigil, classes with their caret; a
  // bare word stays as written.
  EXPECT_EQ(kinds_and_texts("$nom @nom @@nom ^Punkt ^Point nom $wenn\n"),
            "var'$name' spaces' ' function'@name' spaces' ' function_self'@@nom' spaces' ' "
            "class'^Point' spaces' ' class'^Point' spaces' ' string'nom' spaces' ' var'$if' ");
}

TEST_F(LanguageFile, DirectiveMustBeTheSecondLineExactly) {
  const std::string valid = script_using("if=wenn\n");
  for (const std::string& script :
       {"#language_file " + path("lang.txt") + "\n", "x\n #language_file " + path("lang.txt"),
        "x\n#language_file" + path("lang.txt"), "x\ny\n#language_file " + path("lang.txt")}) {
    apply_language_directive(valid);
    EXPECT_EQ(translate_word("wenn"), "if");
    apply_language_directive(script);  // ignored, and the tables are emptied
    EXPECT_EQ(translate_word("wenn"), "wenn") << script;
  }
  // The path is trimmed, and a repeated directive text inside it is removed.
  apply_language_directive("x\n#language_file \t" + path("lang.txt") + "#language_file  \r");
  EXPECT_EQ(translate_word("wenn"), "if");
  // A new run empties the tables: a script without a directive is canonical.
  apply_language_directive("x\n");
  EXPECT_EQ(translate_word("wenn"), "wenn");
}

TEST_F(LanguageFile, InvalidFilesNameTheLineAndKeepEarlierLines) {
  struct Row {
    const char* content;
    const char* error;  // followed by " in file <path>"
  };
  for (const Row& r : {
           Row{"a=b=c\n", "invalid line 1"},
           Row{"a=x\n\nc=d\n", "invalid line 2"},
           Row{"a=x\nc=\n", "invalid line 2"},
           Row{"a=x\nplain\n", "invalid line 2"},
           Row{"a=x\n=\n", "invalid line 2"},
           Row{"a=x\nb=x\n", "duplicated 2nd part of line 2"},
           Row{"a=x\na=y\n", "duplicated 1st part of line 2"},
           Row{"a=x\na=x\n", "duplicated 2nd part of line 2"},  // second part checked first
           Row{"a=x\nb=y\n\n", "invalid line 3"},
       }) {
    const std::string script = script_using(r.content);
    try {
      apply_language_directive(script);
      ADD_FAILURE() << "no error for " << r.content;
    } catch (const QvLanguageFileException& e) {
      EXPECT_EQ(e.message, "Language file error: " + std::string(r.error) + " in file " +
                               path("lang.txt"));
    }
    // The lines before the failing one stay.
    EXPECT_EQ(translate_word("x"), r.content[2] == 'x' ? "a" : "x") << r.content;
  }
  // Valid corner cases: an empty first part, spaces kept, no final line feed.
  apply_language_directive(script_using("=nichts\n a = b "));
  EXPECT_EQ(translate_word("nichts"), "");
  EXPECT_EQ(translate_word(" b "), " a ");
  EXPECT_EQ(translate_word("b"), "b");
  apply_language_directive(script_using(""));
  EXPECT_EQ(translate_word("nichts"), "nichts");
}

TEST_F(LanguageFile, MissingFileIsReportedAndLeavesTablesEmpty) {
  apply_language_directive(script_using("if=wenn\n"));
  ::testing::internal::CaptureStdout();
  apply_language_directive("x\n#language_file " + path("missing.txt") + "\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot access language file");
  EXPECT_EQ(translate_word("wenn"), "wenn");
}

// Script threads rebuild the tables while others tokenize and translate
// reports; every reader must see one complete table set.
TEST_F(LanguageFile, ThreadsRebuildWhileOthersRead) {
  const std::string german = script_using("if=wenn\nQVError: =Fehler: \n", "de.txt");
  const std::string french = script_using("if=si\nQVError: =Erreur : \n", "fr.txt");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) apply_language_directive(i % 2 ? german : french);
    stop = true;
  });
  std::thread reader([&] {
    while (!stop) {
      const std::string kinds = kinds_and_texts("wenn si if\n");
      // At most one of the two local words is a keyword at a time.
      EXPECT_TRUE(kinds == "keyword'if' spaces' ' string'si' spaces' ' keyword'if' " ||
                  kinds == "string'wenn' spaces' ' keyword'if' spaces' ' keyword'if' " ||
                  kinds == "string'wenn' spaces' ' string'si' spaces' ' keyword'if' ")
          << kinds;
      const std::string report = translate_output("QVError: ");
      EXPECT_TRUE(report == "Fehler: " || report == "Erreur : " || report == "QVError: ");
    }
  });
  writer.join();
  reader.join();
}

}  // namespace
}  // namespace qv
