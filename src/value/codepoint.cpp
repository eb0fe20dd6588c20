// Code-point operations: one UTF-8 decoder step that every helper walks with,
// the tokenizer's character classes (ICU property tables) and line/column
// lookup.
#include "value/codepoint.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qv {

namespace {
// Bytes below 0x80 never escape, since next_code_point returns them as they are, so escapes lie
// only in 0xDC80..0xDCFF, the range append_utf8 turns back into a byte.
constexpr char32_t kEscapeBase = 0xDC00;  // a bad byte b decodes to 0xDC00 + b

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

// Requires i < text.size(), since byte(i) is read unchecked; i always advances by at least one, so
// callers' loops end.
char32_t next_code_point(std::string_view text, size_t& i) {
  const size_t n = text.size();
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Length and the allowed range of the second byte (which rules out
  // overlong forms, surrogates and code points above U+10FFFF).
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp = 0;
  // Lead bytes 0xC0, 0xC1 and 0xF5..0xFF match no branch and leave len 0, so each escapes as a
  // single byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  // Only the second byte is range-checked; later bytes just need continuation form. A cut-off
  // sequence fails the length test: "\xE2\x82" at the end escapes 0xE2, then the next call escapes
  // 0x82.
  bool ok = len != 0 && i + len <= n && byte(i + 1) >= lo && byte(i + 1) <= hi;
  for (size_t k = 2; ok && k < len; ++k) ok = is_continuation(byte(i + k));
  if (!ok) {
    ++i;
    return kEscapeBase + b0;
  }
  // Six payload bits per continuation byte: "\xC3\xA9" gives (0x03 << 6) | 0x29 = 0xE9.
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  i += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp >= 0xD800 && cp <= 0xDFFF) {
    // Only escaped bad bytes reach here from decoding; give back the byte.
    if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF)
      out += static_cast<char>(cp - kEscapeBase);
    else
      out += "\xEF\xBF\xBD";  // U+FFFD
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";
  }
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // Code points never outnumber bytes, so the reserve is enough.
  for (size_t i = 0; i < text.size();) out += next_code_point(text, i);
  return out;
}

std::string encode_utf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) append_utf8(out, cp);
  return out;
}

DecodedText::DecodedText(std::string_view text) {
  cps.reserve(text.size());
  offsets.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    // The offset is taken before decoding, so offsets[k] is where cps[k] starts; the final push
    // lets slice use to == size().
    offsets.push_back(i);
    cps += next_code_point(text, i);
  }
  offsets.push_back(text.size());
}

long long cp_count(std::string_view text) {
  long long count = 0;
  // Counts decoder steps, so each invalid byte counts as one code point.
  for (size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

std::string blanks_before_column(std::string_view line, long long column, size_t* byte) {
  std::string out;
  size_t i = 0;
  // One blank per code point before the column, stopping at the line's end: "\tab" with column 3
  // gives "\t " and byte 2.
  for (long long c = 1; c < column && i < line.size(); ++c) {
    out += line[i] == '\t' ? '\t' : ' ';
    next_code_point(line, i);
  }
  if (byte) *byte = i;
  return out;
}

std::string cp_char_at(std::string_view text, long long index) {
  // cp_substr would clamp a negative start to 0, so it is refused here.
  return index < 0 ? std::string() : cp_substr(text, index, 1);
}

std::string cp_substr(std::string_view text, long long start, long long count) {
  if (start < 0) start = 0;
  size_t i = 0;
  for (long long k = 0; k < start && i < text.size(); ++k) next_code_point(text, i);
  if (i >= text.size()) return "";
  const size_t from = i;
  // A negative count returns the rest even though the loop below would also reach the end.
  if (count < 0) return std::string(text.substr(from));
  for (long long k = 0; k < count && i < text.size(); ++k) next_code_point(text, i);
  return std::string(text.substr(from, i - from));
}

long long count_occurrences(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  long long count = 0;
  // The search resumes past each match, so "aa" occurs twice in "aaaa", not three times.
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

bool is_letter(char32_t cp) {
  if (cp < 0x80) return (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z');
  // The ICU category mask covers every letter category; the ASCII branch spares the lookup.
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_L_MASK) != 0;
}

bool is_word_char(char32_t cp) {
  if (cp < 0x80) return is_letter(cp) || is_ascii_digit(cp) || cp == U'_';
  return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

namespace {
// The single code point of ch, or nothing when ch is empty or longer.
bool single_code_point(std::string_view ch, char32_t& cp) {
  if (ch.empty()) return false;
  size_t i = 0;
  // A lone invalid byte decodes to its escape, which lies in the surrogate range and is neither a
  // letter nor a number.
  cp = next_code_point(ch, i);
  return i == ch.size();
}
}  // namespace

bool is_letter(std::string_view ch) {
  char32_t cp;
  return single_code_point(ch, cp) && is_letter(cp);
}

bool is_word_char(std::string_view ch) {
  char32_t cp;
  return single_code_point(ch, cp) && is_word_char(cp);
}

bool is_digit_char(std::string_view ch) { return ch.size() == 1 && is_ascii_digit(ch[0]); }

LineIndex::LineIndex(std::u32string_view cps) {
  starts_.push_back(0);
  // "a\nb" gives starts {0, 2} and end_ 4; "a\n" gives starts {0} and end_ 2.
  for (size_t i = 0; i < cps.size(); ++i)
    if (cps[i] == U'\n' && i + 1 < cps.size()) starts_.push_back(static_cast<long long>(i + 1));
  const long long n = static_cast<long long>(cps.size());
  // Every line covers its line feed; a last line without one covers the
  // position just past the end instead.
  end_ = (n > 0 && cps.back() == U'\n') ? n : n + 1;
}

LineColumn LineIndex::at(long long position) const {
  if (position < 0 || position >= end_) return {};
  auto it = std::upper_bound(starts_.begin(), starts_.end(), position) - 1;
  return {static_cast<int32_t>(it - starts_.begin() + 1),
          static_cast<int32_t>(position - *it + 1)};
}

LineColumn line_column_of(std::string_view source, long long position) {
  // The position counts code points, not bytes; the whole source is decoded and indexed on every
  // call.
  return LineIndex(decode_utf8(source)).at(position);
}

}  // namespace qv
