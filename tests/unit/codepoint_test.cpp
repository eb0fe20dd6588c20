// Code-point helpers: counting and cutting by code point, the character
// classes, line/column lookup and the handling of broken UTF-8.
#include <gtest/gtest.h>

#include "value/codepoint.h"

namespace qv {
namespace {

TEST(CodePoint, CountAndCut) {
  const std::string t = "añb€c😀";  // 1-, 2-, 3- and 4-byte characters
  EXPECT_EQ(cp_count(t), 6);
  EXPECT_EQ(cp_count(""), 0);
  EXPECT_EQ(cp_char_at(t, 1), "ñ");
  EXPECT_EQ(cp_char_at(t, 5), "😀");
  EXPECT_EQ(cp_char_at(t, 6), "");
  EXPECT_EQ(cp_char_at(t, -1), "");

  struct Row { long long start, count; const char* want; };
  for (const Row& r : {Row{1, 3, "ñb€"}, Row{-4, 2, "añ"}, Row{3, -1, "€c😀"},
                       Row{4, 100, "c😀"}, Row{6, 1, ""}, Row{9, -1, ""}, Row{2, 0, ""}})
    EXPECT_EQ(cp_substr(t, r.start, r.count), r.want) << r.start << "," << r.count;

  EXPECT_EQ(count_occurrences("aaaa", "aa"), 2);  // non-overlapping
  EXPECT_EQ(count_occurrences("ñxñyñ", "ñ"), 3);
  EXPECT_EQ(count_occurrences("abc", "d"), 0);
  EXPECT_EQ(count_occurrences("abc", ""), 0);
}

TEST(CodePoint, CharacterClasses) {
  struct Row { const char* ch; bool letter, word, digit; };
  for (const Row& r : {Row{"a", true, true, false}, Row{"Z", true, true, false},
                       Row{"ж", true, true, false}, Row{"中", true, true, false},
                       Row{"7", false, true, true}, Row{"٣", false, true, false},  // category N
                       Row{"_", false, true, false}, Row{"-", false, false, false},
                       Row{"€", false, false, false}, Row{"ab", false, false, false},
                       Row{"", false, false, false}, Row{"12", false, false, false}}) {
    EXPECT_EQ(is_letter(r.ch), r.letter) << r.ch;
    EXPECT_EQ(is_word_char(r.ch), r.word) << r.ch;
    EXPECT_EQ(is_digit_char(r.ch), r.digit) << r.ch;
  }
}

TEST(CodePoint, LineColumn) {
  struct Row { const char* src; long long pos; int line, col; };
  for (const Row& r : {Row{"ab\ncd", 0, 1, 1}, Row{"ab\ncd", 2, 1, 3}, Row{"ab\ncd", 3, 2, 1},
                       Row{"ab\ncd", 5, 2, 3}, Row{"ab\ncd", 6, -1, -1},
                       Row{"ab\n", 3, -1, -1},  // a final line feed starts no line
                       Row{"ñé\nx", 3, 2, 1}, Row{"a\n\nb", 2, 2, 1}, Row{"a\n\nb", 3, 3, 1},
                       Row{"ab", -1, -1, -1}}) {
    LineColumn lc = line_column_of(r.src, r.pos);
    EXPECT_EQ(lc.line, r.line) << r.src << "@" << r.pos;
    EXPECT_EQ(lc.column, r.col) << r.src << "@" << r.pos;
  }
}

TEST(CodePoint, BrokenUtf8IsOneCodePointPerBadByteAndRoundTrips) {
  // A stray continuation byte, a truncated 3-byte sequence, an overlong form,
  // an encoded surrogate and a byte that never occurs in UTF-8.
  const std::string bad = std::string("a\x80") + "b\xE2\x82" + "c\xC0\xAF" + "\xED\xA0\x80" + "\xFF";
  EXPECT_EQ(cp_count(bad), 12);
  EXPECT_EQ(encode_utf8(decode_utf8(bad)), bad);
  EXPECT_EQ(cp_char_at(bad, 1), "\x80");
  EXPECT_EQ(cp_substr(bad, 2, 3), "b\xE2\x82");
  EXPECT_FALSE(is_letter(decode_utf8("\xFF")[0]));
  DecodedText d(bad);
  EXPECT_EQ(d.size(), 12u);
  EXPECT_EQ(d.slice(bad, 3, 5), "\xE2\x82");
}

}  // namespace
}  // namespace qv
