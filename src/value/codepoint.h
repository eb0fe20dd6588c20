// Code-point operations on UTF-8 text: decoding, counting, cutting, the
// character classes of the tokenizer and source positions. Shared by the
// tokenizer and the string builtins, which both count in code points.
//
// Invalid UTF-8 never fails: each byte that does not start a well-formed
// sequence counts as one code point of its own. It is decoded to the lone
// surrogate U+DC80 + (byte - 0x80), which no well-formed text can contain, and
// encoded back to the same byte, so decoding and encoding are lossless and a
// slice of a broken text keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Decodes the code point starting at byte i and moves i past it.
char32_t next_code_point(std::string_view text, size_t& i);
// Appends the UTF-8 form of one code point (an escaped bad byte as that byte).
void append_utf8(std::string& out, char32_t cp);

std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view cps);

// A text decoded once, for callers that walk code-point positions: code point
// i is cps[i] and occupies the bytes [offsets[i], offsets[i + 1]) of the text.
struct DecodedText {
  std::u32string cps;
  std::vector<size_t> offsets;  // cps.size() + 1 entries

  explicit DecodedText(std::string_view text);
  size_t size() const { return cps.size(); }
  // The bytes of code points [from, to) of the original text.
  std::string_view slice(std::string_view text, size_t from, size_t to) const {
    return text.substr(offsets[from], offsets[to] - offsets[from]);
  }
};

// Number of code points.
long long cp_count(std::string_view text);
// The blanks that stand under a line up to `column` (code points counted
// from 1): a tab stays a tab, so what follows them lines up with that column
// however tabs are shown. `byte`, when given, receives where the column starts.
std::string blanks_before_column(std::string_view line, long long column, size_t* byte = nullptr);
// The code point at index i as UTF-8 text; "" when i is out of range.
std::string cp_char_at(std::string_view text, long long i);
// count code points from start; a negative start counts as 0, a negative
// count or one past the end runs to the end; "" when start is past the end.
std::string cp_substr(std::string_view text, long long start, long long count);
// Non-overlapping occurrences of part, left to right; 0 for an empty part
// (an empty part has no sensible count and must not loop).
long long count_occurrences(std::string_view text, std::string_view part);

// Character classes. A letter is an ASCII letter or any code point of Unicode
// category L; a word character also admits ASCII digits, "_" and category N.
bool is_letter(char32_t cp);
bool is_word_char(char32_t cp);
inline bool is_ascii_digit(char32_t cp) { return cp >= U'0' && cp <= U'9'; }
// The same tests on one code point given as UTF-8 text (false unless the
// text is exactly one code point).
bool is_letter(std::string_view ch);
bool is_word_char(std::string_view ch);
// True only for a single ASCII digit.
bool is_digit_char(std::string_view ch);

// A 1-based line and code-point column; -1/-1 when the position lies outside
// the text.
struct LineColumn {
  int32_t line = -1;
  int32_t column = -1;
};

// Line and column of code-point positions of one text. The text splits at
// every "\n" (a final "\n" starts no further line); a line covers its code
// points and its terminating line feed, the last line also one position past
// its end when it has no line feed.
class LineIndex {
 public:
  explicit LineIndex(std::u32string_view cps);
  LineColumn at(long long position) const;

 private:
  std::vector<long long> starts_;  // first position of each line
  long long end_ = 0;              // first position covered by no line
};

LineColumn line_column_of(std::string_view source, long long position);

}  // namespace qv
