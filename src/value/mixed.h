// Mixed: the one dynamic value of the interpreter.
//
// Every script value (number, string, boolean, ordered array, object), every
// node of the parse tree, every exception object and the interpreter's own
// tables are Mixed values. A Mixed carries all of its fields at once:
//
//   tag         'n' number, 's' string, 'b' boolean, 'a' array (nothing else)
//   text        the string value; for a number its formatted text; "1"/"" for
//               a boolean; "" for an array
//   number      the number value; a string's numeric prefix; 1/0 for a boolean
//   truth       fixed when the value is built, never recomputed by changes
//   next_index  the key the next push() uses
//   entries     ordered (key, value) pairs, keys are byte strings (a list
//               stores its values only: see "Lists store no keys")
//
// Copy semantics and why copies are cheap
// ---------------------------------------
// The language gives values deep-copy semantics: assigning, passing, storing
// and returning a value never lets two holders see each other's changes.
// Doing that with real deep copies makes every function call that touches a
// large array O(n), so the entries live in a reference-counted ArrayStore that
// copies share. A copy of a Mixed only bumps the store's count (O(1)); the
// first mutation through a holder whose store is shared clones the store one
// level deep ("detach"), and the clone shares its element stores in turn. So a
// real copy happens only when one of two holders changes the array, and only
// along the path that changes. The count is atomic because a copy handed to a
// script thread may still share its store with the parent's value.
//
// Consequences for callers:
//   * Read through const references: the non-const accessors detach, which
//     costs a store copy when the store is shared.
//   * A reference returned by get() stays valid until the next change of
//     that array (as for any vector-backed container), and a view returned
//     by stored_text() until the next change of that value.
//
// Lists store no keys
// --------------------
// Most script arrays are lists: slot i holds key "i" (built by push or an
// array literal, or renumbered). While that holds, the store keeps only the
// values, one Mixed per element, and a key is found by reading it as a
// decimal index, with no hashing and no key text at all. The key text of an
// element is made when it is asked for: an iterator over a list carries the
// current position's text and counts it up in decimal as it moves. The first
// change that breaks the rule (a key other than the next position, an erase
// before the end) converts the store once to the keyed form, where every
// element is a slot of its key text and its value; reset_keys() turns it
// back into a list. Iteration shows both forms alike, as Entry views
// (key, value) that live as long as the iterator stands on them. A list of
// plain numbers goes one step further and keeps only their doubles (see
// ValueList).
//
// Key lookup in keyed arrays
// --------------------------
// Keyed slots keep insertion order in a vector. Small keyed arrays (parse-
// tree nodes of a few keys) are searched linearly; once such an array grows
// past kIndexThreshold slots an open-addressing hash index of slot numbers
// is built beside the vector, so lookups in large keyed arrays are O(1) too.
// Erasing leaves a dead slot (so later slots keep their numbers and the
// index stays valid); dead slots are squeezed out when they outnumber the
// live ones.
//
// Each cell of the index is four bytes: the slot number in the low bits and
// the key's hash bits above those in the rest. In a large array the entries
// lie far apart in memory, and reading an entry that turns out to hold
// another key costs a cache miss: with those hash bits at hand a probe passes
// such cells without touching their entries. The cells stay four bytes
// because a lookup in a large array costs mostly the miss on its index cell,
// and how often that misses depends on how big the index is.
//
// Number text, string number and the layout
// ------------------------------------------
// A number built by the number constructor has text format_number(number). The
// text is produced when it is read instead of at construction, because most
// numbers in a running script are never shown. Likewise a string's number (its
// numeric prefix) is worked out each time number() is asked, not when the
// string is built: most strings (keys, pieces of output) are never used as
// numbers. It is not cached, because a value inside a shared store may be read
// by several script threads at once.
//
// The layout: two words
// -----------------------
// A Mixed is 16 bytes: one word of small fields and one word of payload.
//
//   head     bits 0-31 the next index, 32-39 the tag, bit 40 the truth,
//            bit 41 "the payload points to a counted block", bit 42 "a
//            string's text lies in the payload", bits 43-46 that text's
//            length (0-8)
//   payload  'n' the double; 'b' 1 or 0 (its text "1" or ""); 's' up to
//            eight bytes of text in place, or a pointer to a counted
//            TextBlock; 'a' a pointer to its ArrayStore, or null when it
//            has no elements (an array's text is always "")
//
// So a number never keeps a text and a string never keeps a number: a
// number's text is formatted when it is read and a string's number worked
// out when it is asked for (most numbers are never shown, most strings never
// used as numbers; neither is cached, because a value inside a shared store
// may be read by several script threads at once). Every way of building a
// value, the plain assignments included, leaves fields that agree with its
// content: a string's number and truth are those of its text, a number's
// text and truth those of the number.
//
// Texts of up to eight bytes (keys, digits, words) live in the payload and
// cost no allocation. Longer texts live in a TextBlock that copies share by
// its count, like an ArrayStore, and that is changed in place only while one
// holder has it (appending to a text then grows its block, doubling). Both
// kinds of block open with the same count, and the counted bit of the head
// says whether the payload holds one: a copy is two words and, for a block,
// one count; only the last release of a block leaves the header.
#pragma once

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "value/memory.h"
#include "value/token.h"

namespace qv {

// On a lambda, after its parameters: its body is always written in where it
// is called (the standard attribute there would name the lambda's type).
#define QV_INLINE_BODY __attribute__((always_inline))

class Mixed;
struct ArrayStore;
struct KeyedSlot;

// The count that copies of a value share a block by: the first member of an
// ArrayStore and of a TextBlock, so that copying and dropping a value deals
// with either alike.
struct SharedBlock {
  std::atomic<int32_t> refs{1};
};

// The text of a string too long to lie in its value: its bytes follow the
// header, with a terminating zero byte beyond size. Made and freed only
// through make() and free_block().
struct TextBlock : SharedBlock {
  uint32_t size = 0;
  uint32_t capacity = 0;  // bytes that fit, the terminating zero not counted
  char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  std::string_view view() const noexcept { return std::string_view(data(), size); }
  // A block holding text, with room for capacity bytes (>= text.size()).
  static TextBlock* make(std::string_view text, size_t capacity);
  static void free_block(TextBlock* block) noexcept;
};

// One element of an array as iteration shows it: its key text and its value
// (defined below, with the iterators).
struct Entry;
struct MutEntry;
template <bool Mut>
class ElementCursor;

// Key equality that rules out other lengths before comparing bytes (the
// library's comparison of a string with a view compares bytes first). Keys
// are short: up to 16 bytes they are compared as two overlapping words of
// the largest size that fits (8, 4 or 2 bytes), without a call or a loop.
template <class Word>
[[gnu::always_inline]] inline bool ends_equal(const char* p, const char* q, size_t n) noexcept {
  Word p0, p1, q0, q1;
  std::memcpy(&p0, p, sizeof(Word));
  std::memcpy(&q0, q, sizeof(Word));
  std::memcpy(&p1, p + n - sizeof(Word), sizeof(Word));
  std::memcpy(&q1, q + n - sizeof(Word), sizeof(Word));
  return ((p0 ^ q0) | (p1 ^ q1)) == 0;
}
[[gnu::always_inline]] inline bool keys_equal(std::string_view a, std::string_view b) noexcept {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) return n <= 16 ? ends_equal<uint64_t>(p, q, n) : std::memcmp(p, q, n) == 0;
  if (n >= 4) return ends_equal<uint32_t>(p, q, n);
  if (n >= 2) return ends_equal<uint16_t>(p, q, n);
  return n == 0 || *p == *q;
}

// A key text made ready to be told apart from stored keys quickly: the
// methods' property names are compared with the same few keys on every
// call. Up to sixteen bytes it keeps the key as two words (the first eight
// bytes and the last eight, masked to the key's length when it is shorter),
// so that a test is a length check, one or two loads and a comparison.
//
// A stored key is a std::string, whose buffer always has room for at least
// fifteen characters and the terminating zero (its buffer within the object
// for short texts, at least sixteen bytes on the heap otherwise), so the
// first eight bytes can be loaded whatever its length; the bytes beyond the
// text are masked away.
class KeyProbe {
 public:
  KeyProbe() = default;
  explicit KeyProbe(std::string text) : text_(std::move(text)) {
    const size_t n = text_.size();
    if (n > 16) return;
    if (n <= 8) {
      std::memcpy(&first_, text_.data(), n);
      mask_ = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    } else {
      std::memcpy(&first_, text_.data(), 8);
      std::memcpy(&last_, text_.data() + n - 8, 8);
    }
  }
  [[gnu::always_inline]] bool matches(const std::string& key) const noexcept {
    const size_t n = text_.size();
    if (key.size() != n) return false;
    const char* p = key.data();
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (n <= 8) return ((w ^ first_) & mask_) == 0;
    if (n > 16) return std::memcmp(p, text_.data(), n) == 0;
    uint64_t v;
    std::memcpy(&v, p + n - 8, 8);
    return ((w ^ first_) | (v ^ last_)) == 0;
  }

 private:
  std::string text_;
  uint64_t first_ = 0, last_ = 0, mask_ = 0;
};

// Formats a number the one way the language knows: fixed notation with six
// decimals, trailing zeros and a trailing point removed ("2", "2.5", "-0").
std::string format_number(double v);

// The number a string reads as: the numeric prefix of its text, as strtod
// reads it (0 when there is none).
double text_number(std::string_view text);

// The truth of a string with this text: false when it is "", "0" or "false".
inline bool text_truth(std::string_view text) noexcept {
  const size_t n = text.size();
  if (n > 5) return true;  // the usual case, decided by the length alone
  const char* p = text.data();
  return !(n == 0 || (n == 1 && p[0] == '0') || (n == 5 && p[0] == 'f' && text == "false"));
}

class Mixed {
 public:
  // --- construction ------------------------------------------------------
  Mixed() noexcept : bits_(0) {}  // empty array
  Mixed(double v) noexcept : number_(v), head_(make_head('n', v > 0)) {}
  Mixed(int v) noexcept : Mixed(static_cast<double>(v)) {}
  Mixed(long v) noexcept : Mixed(static_cast<double>(v)) {}
  Mixed(long long v) noexcept : Mixed(static_cast<double>(v)) {}
  Mixed(unsigned v) noexcept : Mixed(static_cast<double>(v)) {}
  Mixed(unsigned long v) noexcept : Mixed(static_cast<double>(v)) {}
  Mixed(unsigned long long v) noexcept : Mixed(static_cast<double>(v)) {}
  Mixed(std::string_view t) { init_string(t); }
  Mixed(const std::string& t) : Mixed(std::string_view(t)) {}
  Mixed(const char* t) : Mixed(std::string_view(t)) {}
  Mixed(bool b) noexcept : bits_(b ? 1 : 0), head_(make_head('b', b)) {}
  // Array of strings keyed "0", "1", ...
  static Mixed from_strings(const std::vector<std::string>& list);
  // Marks a built array true or false (array literals, token lines).
  void set_truth(bool t) noexcept { head_ = (head_ & ~kTruthBit) | (t ? kTruthBit : 0); }

  inline Mixed(const Mixed& o) noexcept;
  inline Mixed(Mixed&& o) noexcept;
  inline Mixed& operator=(const Mixed& o) noexcept;
  inline Mixed& operator=(Mixed&& o) noexcept;
  inline ~Mixed();

  // The two plain assignments: like construction, but next_index is kept and
  // the entries are dropped. The fields agree with the content, as for a
  // constructed value (a string's number is its numeric prefix, its truth
  // that of its text; a number's text is its formatted form). The text may
  // be this value's own.
  void assign_string(std::string_view t);
  void assign_int(long long v);
  // `*this = Mixed(v)`, done where the value lies.
  void replace_number(double v) noexcept {
    drop_block();
    number_ = v;
    head_ = make_head('n', v > 0);
  }
  // Appends to the text, as `.` followed by the string assignment would: the
  // result is the string of the joined text, with next_index kept. A string's
  // text grows where it lies when no copy shares it. The piece may be a part
  // of this value's own text.
  void append_text(std::string_view piece);

  // --- fields ------------------------------------------------------------
  char tag() const noexcept { return static_cast<char>(head_ >> 32); }
  bool is_number() const noexcept { return tag() == 'n'; }
  bool is_string() const noexcept { return tag() == 's'; }
  bool is_bool() const noexcept { return tag() == 'b'; }
  bool is_array() const noexcept { return tag() == 'a'; }
  bool is_empty_array() const { return tag() == 'a' && size() == 0; }

  // The text field. For a number this is the
  // formatted number (produced on demand), so it is returned by value.
  std::string text() const;
  // The stored text without formatting: valid for strings, booleans and
  // arrays (a number has none: "" for it). Use it on hot paths where the tag
  // is known not to be 'n'. The view lasts as long as the value is neither
  // changed nor dropped (a short text lies in the value itself).
  std::string_view stored_text() const noexcept {
    switch (tag()) {
      case 's': return string_text();
      case 'b': return bits_ ? std::string_view("1", 1) : std::string_view();
      default: return std::string_view();
    }
  }
  bool text_equals(std::string_view s) const;
  // Whether both are strings whose texts lie in the values and are the same
  // bytes, told by their two words alone. False leaves it open: a text
  // built another way may still be equal (text_equals decides).
  bool same_short_string(const Mixed& o) const noexcept {
    return (head_ & kInlineBit) && head_ == o.head_ && bits_ == o.bits_;
  }

  // A number's own is read inline; the other kinds convert out of line.
  [[gnu::always_inline]] double number() const {
    if (is_number()) [[likely]] return number_;
    return number_of_other();
  }
  bool truth() const noexcept { return (head_ >> 40) & 1; }
  int32_t next_index() const noexcept { return static_cast<int32_t>(static_cast<uint32_t>(head_)); }
  void set_next_index(int32_t n) { head_ = (head_ & ~uint64_t{0xffffffff}) | static_cast<uint32_t>(n); }

  // --- conversions -------------------------------------------------------
  std::string to_string() const;
  int32_t to_int() const;

  // --- element access ----------------------------------------------------
  inline size_t size() const;
  bool has(std::string_view key) const;
  bool has(long long key) const { return has(std::to_string(key)); }

  // Read-only lookups: nullptr when missing (or not an array). Never detach.
  const Mixed* find(std::string_view key) const;
  // Writable lookup: nullptr when missing (or not an array), without
  // detaching in that case; detaches (one level) only when the element is
  // there. One key search unless the storage was shared.
  Mixed* find_mut(std::string_view key);
  // get(): not an array -> InternalException "Getting element of non-array
  // object s."; missing -> "Element not exist s: " + key.
  const Mixed& get(std::string_view key) const;
  Mixed& get(std::string_view key);
  const Mixed& get(long long key) const { return get(std::to_string(key)); }
  Mixed& get(long long key) { return get(std::to_string(key)); }
  // get_unchecked(): missing -> "array does not have index: " + key.
  Mixed& get_unchecked(std::string_view key);
  const Mixed& get_unchecked(std::string_view key) const;
  // Lookups by list position: the same as find()/find_mut() under the key
  // std::to_string(i) (i >= 0), but a list reads slot i straight away
  // instead of going through the key text.
  inline const Mixed* find_position(long long i) const;
  Mixed* find_position_mut(long long i);
  // A list that keeps bare numbers (see ValueList): its elements read as
  // numbers through packed_number(i) (i < size()) leave it in that form,
  // where a reference to an element would not.
  inline bool is_packed_list() const;
  inline double packed_number(size_t i) const;
  // Replaces the element at position i (< size()) of a list, the array made
  // its own first; a list of bare numbers stays so for a plain number.
  void replace_position(size_t i, Mixed&& value);

  // --- modification ------------------------------------------------------
  // set(): replace in place or append; next_index untouched. Returns true
  // when it replaced. Not an array: throws BareTextException "not an array to
  // push".
  bool set(std::string_view key, const Mixed& value);
  bool set(std::string_view key, Mixed&& value);
  // set_keyed(): set() and then the next_index rule.
  void set_keyed(std::string_view key, Mixed value);
  void set_keyed(long long key, Mixed value);
  // set_moving(): erase then set_keyed, so the key ends up last.
  void set_moving(std::string_view key, Mixed value);
  // push(): set() under next_index, then next_index + 1.
  void push(Mixed value);
  bool erase(std::string_view key);
  void reset_keys();
  void clear();

  // --- iteration (insertion order) ---------------------------------------
  using const_iterator = ElementCursor<false>;
  using iterator = ElementCursor<true>;
  struct ConstRange {
    const Mixed* m;
    const_iterator begin() const;
    const_iterator end() const;
  };
  struct MutRange {
    Mixed* m;
    iterator begin() const;
    iterator end() const;
  };
  ConstRange items() const { return ConstRange{this}; }
  // Detaches first: iterate this way only when changing the elements.
  inline MutRange items_mut();
  // f(key, value) on each element in order, as a loop over items() /
  // items_mut() would call it, for the loops that run on every call (an
  // object's properties): the form of the storage is looked at once, and
  // the keyed form is walked straight over its slots, with no cursor. f may
  // return false to stop; each_entry then returns false.
  // Give f's lambda QV_INLINE_BODY (after its parameters) to have its body
  // written into the loop rather than called at each element.
  template <class F>
  [[gnu::always_inline]] inline bool each_entry(F&& f) const;
  template <class F>
  [[gnu::always_inline]] inline bool each_entry_mut(F&& f);  // detaches first
  // First / last element, as an iterator standing on it: false when there
  // is none, and -> reaches the key and the value.
  inline const_iterator first_entry() const;
  inline const_iterator last_entry() const;
  // The value of the first / last element when that element has this key,
  // else nullptr: one look at an end of the storage, no search and no
  // iterator (objects keep "class" first and "properties" last).
  [[gnu::always_inline]] inline const Mixed* first_if_key(std::string_view key) const;
  [[gnu::always_inline]] inline const Mixed* last_if_key(std::string_view key) const;
  // The value of the last element, changeable in place (the array is made
  // its own first); nullptr when there is none.
  inline Mixed* last_value_mut();
  // The slots of an array of exactly n elements kept in the keyed form with
  // no dead slot, in order: for loops over a small array of known layout
  // (an object's properties) that would otherwise look at the form and the
  // liveness of every element. nullptr for anything else. The _mut form
  // makes the array its own first, so the values may be changed in place.
  [[gnu::always_inline]] inline const KeyedSlot* dense_slots(size_t n) const;
  [[gnu::always_inline]] inline KeyedSlot* dense_slots_mut(size_t n);

  // --- helpers over tokens and nodes --------------------------------------
  bool token_matches(const Token& t) const;
  std::string node_name() const;
  std::string node_type() const;

  // True when both values hold the same array store (for tests and benches).
  bool shares_storage_with(const Mixed& o) const {
    return is_array() && o.is_array() && shared_ && shared_ == o.shared_;
  }

 private:
  friend struct ArrayStore;
  friend class ValueList;

  // A value the number constructor could have built (next index 0, the
  // truth of its number): its double tells all of it.
  bool is_plain_number() const noexcept { return head_ == make_head('n', number_ > 0); }

  // number() of a string, a boolean or an array.
  [[gnu::noinline]] double number_of_other() const;
  // find_position() of anything but a list.
  const Mixed* find_position_unlisted(long long i) const;

  static constexpr uint64_t kTruthBit = uint64_t{1} << 40;
  static constexpr uint64_t kCountedBit = uint64_t{1} << 41;  // payload: a counted block
  static constexpr uint64_t kInlineBit = uint64_t{1} << 42;   // payload: a string's bytes
  static constexpr int kInlineSizeShift = 43;                 // their number, bits 43-46
  static constexpr size_t kInlineMax = sizeof(uint64_t);

  // The small fields as one word (next index 0). A value built with one
  // store of the word is copied with one load of it; built field by field,
  // the copy's wide load would have to wait for the narrow stores to land.
  static constexpr uint64_t make_head(char tag, bool truth) noexcept {
    return (uint64_t{static_cast<unsigned char>(tag)} << 32) | (truth ? kTruthBit : 0);
  }
  // Builds a string value (next index 0) from its text: in place when it
  // fits, in a block of its own otherwise.
  void init_string(std::string_view t) {
    const uint64_t head = make_head('s', text_truth(t));
    if (t.size() <= kInlineMax) {
      bits_ = 0;
      if (!t.empty()) std::memcpy(chars_, t.data(), t.size());
      head_ = head | kInlineBit | (uint64_t{t.size()} << kInlineSizeShift);
    } else {
      shared_ = TextBlock::make(t, t.size());
      head_ = head | kCountedBit;
    }
  }
  // A string's text, wherever it lies.
  std::string_view string_text() const noexcept {
    if (head_ & kInlineBit) return std::string_view(chars_, (head_ >> kInlineSizeShift) & 15);
    return static_cast<const TextBlock*>(shared_)->view();
  }
  // The array's store, null when it has no elements or is no array.
  // A const value reaches its store only as const: reading a store may not
  // change its form behind other readers (see ValueList).
  inline const ArrayStore* store_ptr() const noexcept;
  inline ArrayStore* store_ptr() noexcept;
  // Puts a store (counted for this holder, or null) into an array's payload.
  void set_store(ArrayStore* store) noexcept;
  void detach();               // make an array's store unique (allocating if none)
  void release() noexcept;     // drop an array's store
  // Lets go of the payload's block, if it holds one (the payload is then
  // left for the caller to overwrite).
  void drop_block() noexcept {
    if (head_ & kCountedBit) unref(shared_, is_array());
  }
  static inline void unref(SharedBlock* block, bool array) noexcept;
  static void free_block(SharedBlock* block, bool array) noexcept;
  // After a move out of this value: it no longer holds its block (an array
  // without elements, a string "").
  void forget_block() noexcept {
    head_ = (head_ & ~kCountedBit) | (is_string() ? kInlineBit : 0);
    bits_ = 0;
  }
  static void delete_store(ArrayStore* store) noexcept;
  void check_array_for_set() const;
  bool set_impl(std::string_view key, Mixed&& value);

  // The payload word: which member is alive follows from the head.
  union {
    double number_;        // 'n'
    uint64_t bits_;        // the word as such; a boolean's 1 or 0
    char chars_[kInlineMax];  // 's' with kInlineBit
    SharedBlock* shared_;  // 's' with kCountedBit: a TextBlock; 'a': the ArrayStore or null
  };
  // The small fields in one word (see the layout above). They are copied
  // together and written only as a whole word, so that no narrow store is
  // ever waiting when the word is read.
  uint64_t head_ = make_head('a', false);
};

// The layout the copy and move operations rely on: two words.
static_assert(sizeof(Mixed) == 2 * sizeof(uint64_t), "Mixed is its payload and its word of small fields");
static_assert(alignof(Mixed) == alignof(uint64_t));

// One element of a keyed array's storage: its key, its owned value, and
// whether it is still there (an erased element leaves a dead slot behind).
struct KeyedSlot {
  KeyedSlot(std::string&& k, Mixed&& v) noexcept : key(std::move(k)), value(std::move(v)) {}
  KeyedSlot(std::string_view k, Mixed&& v) : key(k), value(std::move(v)) {}
  KeyedSlot(const std::string& k, const Mixed& v) : key(k), value(v) {}
  std::string key;
  Mixed value;
  bool live = true;
};

// The values of a list, in order: a growable array that moves its values
// as bytes when it grows. A value holds nothing that points into itself, so
// its bytes may move; the storage of a large list then moves by remapping its
// pages (grow_slots) rather than by copying every value into a new block
// while the old one is still held.
//
// Lists of numbers keep bare numbers
// ----------------------------------
// Most lists of numbers hold plain numbers only: values built by the number
// constructor, with next index 0 and the truth of the number. Such a value
// is told entirely by its double, so while every value of a list is one, the
// list keeps the numbers alone ("packed"): as four-byte integers while all
// of them are whole numbers that fit (counters, small grid cells), as
// eight-byte doubles once one does not, instead of a value's sixteen bytes.
// A list starts packed when its first value is a plain number, and stays so
// as long as only plain numbers are added; the readers that know the form
// (number_at, the evaluator's element reads) read the number where it lies.
//
// Everything else about the list works on values: the first value of any
// other kind, and every writer that wants a value in place (data(), a
// non-const operator[]), turn the list into values once ("widen"); from then
// on it is an ordinary list. Writers only reach a store no other holder
// shares, so that change is theirs alone. A const reader that wants values
// widens the list where it lies as long as the program runs values on one
// thread at a time (see g_single_thread_counts); once threads may read the
// list together it must not change under them, so such a reader gets a
// copy of the values made beside the numbers, once, kept until the list
// next changes or goes.
class ValueList {
 public:
  // How the elements are kept: values, doubles, or whole numbers in four
  // bytes.
  enum class Form : uint8_t { kValues, kDoubles, kWholes };

  ValueList() = default;
  ValueList(const ValueList& o);
  ValueList(ValueList&& o) noexcept
      : data_(o.data_), size_(o.size_), capacity_(o.capacity_), form_(o.form_),
        beside_(o.beside_.exchange(nullptr, std::memory_order_relaxed)) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
    o.form_ = Form::kValues;
  }
  ValueList& operator=(ValueList&& o) noexcept {
    ValueList(std::move(o)).swap(*this);
    return *this;
  }
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList();
  void swap(ValueList& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    std::swap(form_, o.form_);
    Mixed* mine = beside_.load(std::memory_order_relaxed);
    beside_.store(o.beside_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    o.beside_.store(mine, std::memory_order_relaxed);
  }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // The list keeps bare numbers; number_at(i) reads one.
  bool packed() const noexcept { return form_ != Form::kValues; }
  double number_at(size_t i) const noexcept {
    if (form_ == Form::kWholes) return static_cast<const int32_t*>(data_)[i];
    return static_cast<const double*>(data_)[i];
  }

  Mixed* data() {
    if (packed()) [[unlikely]]
      widen();
    return static_cast<Mixed*>(data_);
  }
  const Mixed* data() const { return packed() ? values_beside() : static_cast<const Mixed*>(data_); }
  Mixed& operator[](size_t i) { return data()[i]; }
  const Mixed& operator[](size_t i) const { return data()[i]; }
  Mixed& front() { return data()[0]; }
  const Mixed& front() const { return data()[0]; }
  Mixed& back() { return data()[size_ - 1]; }
  const Mixed& back() const { return data()[size_ - 1]; }

  // The value must not be one of this list's own (growing moves them).
  void push_back(Mixed&& value) {
    if (packed() || size_ == 0) {
      if (value.is_plain_number()) {
        push_number(value.number_);
        return;
      }
      if (packed()) widen();
    }
    if (size_ == capacity_) reserve(capacity_ ? 2 * capacity_ : 4);
    new (static_cast<Mixed*>(data_) + size_) Mixed(std::move(value));
    ++size_;
  }
  // Replaces the value at i (i < size()), keeping the list packed when the
  // value is a plain number.
  void assign(size_t i, Mixed&& value) {
    if (packed() && value.is_plain_number()) {
      forget_beside();
      store_number(i, value.number_);
      return;
    }
    data()[i] = std::move(value);
  }
  void pop_back() noexcept {
    if (packed()) {
      forget_beside();
      --size_;
    } else {
      static_cast<Mixed*>(data_)[--size_].~Mixed();
    }
  }
  void reserve(size_t n) {
    if (n <= capacity_) return;
    const size_t width = element_size();
    if (n > SIZE_MAX / width) throw std::bad_alloc();
    data_ = grow_slots(data_, size_ * width, capacity_ * width, n * width, kSlotsMapFrom);
    capacity_ = n;
  }

 private:
  static size_t width_of(Form form) noexcept {
    return form == Form::kValues ? sizeof(Mixed) : form == Form::kDoubles ? sizeof(double) : sizeof(int32_t);
  }
  size_t element_size() const noexcept { return width_of(form_); }
  // A whole number that four bytes hold (not -0, whose sign they would lose).
  static bool is_whole(double v) noexcept {
    return v >= INT32_MIN && v <= INT32_MAX && static_cast<double>(static_cast<int32_t>(v)) == v &&
           !(v == 0 && std::signbit(v));
  }
  void push_number(double v) {
    if (!packed()) {
      // Empty: the block (if any) holds more numbers than values.
      const Form form = is_whole(v) ? Form::kWholes : Form::kDoubles;
      capacity_ = capacity_ * sizeof(Mixed) / width_of(form);
      form_ = form;
    }
    forget_beside();
    if (size_ == capacity_) reserve(capacity_ ? 2 * capacity_ : 4);
    store_number(size_, v);
    ++size_;
  }
  // Writes a number into slot i, turning whole numbers into doubles first
  // when it is not one.
  void store_number(size_t i, double v) {
    if (form_ == Form::kWholes) {
      if (is_whole(v)) [[likely]] {
        static_cast<int32_t*>(data_)[i] = static_cast<int32_t>(v);
        return;
      }
      repack(Form::kDoubles);
    }
    static_cast<double*>(data_)[i] = v;
  }
  // Keeps the elements in another form from now on (a new block).
  [[gnu::noinline]] void repack(Form form);
  void widen() { repack(Form::kValues); }
  // The values of a packed list for a const reader (see above).
  [[gnu::noinline]] const Mixed* values_beside() const;
  // Drops the copy of the values made for const readers, if any.
  void forget_beside() noexcept {
    if (beside_.load(std::memory_order_relaxed)) drop_beside();
  }
  void drop_beside() noexcept;

  void* data_ = nullptr;  // capacity_ elements of form_
  size_t size_ = 0;
  size_t capacity_ = 0;
  Form form_ = Form::kValues;
  // A packed list's values made for const readers while threads share it.
  mutable std::atomic<Mixed*> beside_{nullptr};
};

// Reference-counted element storage shared by copies of a Mixed, in one of
// two forms. The list form holds only values: position i has key "i". The
// keyed form holds KeyedSlots in insertion order. A store starts as a list
// and turns keyed once, at the first change that breaks the list rule; only
// reset_keys() makes it a list again.
struct ArrayStore : SharedBlock {
  using Values = ValueList;
  using Slots = std::vector<KeyedSlot, SlotAllocator<KeyedSlot>>;
  // A cell of an index of 2^k cells: the low k bits hold the slot number
  // (all ones: empty, all ones but the last: deleted), the bits above hold
  // the key's 32-bit hash less its low k bits, which give the key's home
  // cell. Slot numbers stay below four fifths of the cells, so they never
  // look like either mark, and the index never needs more than 2^32 cells.
  using Index = std::vector<uint32_t, SlotAllocator<uint32_t, kIndexMapFrom>>;
  static constexpr size_t kIndexThreshold = 8;
  bool list = true;              // the list form: values, no slots, no index
  Values values;                 // list form: the value of key "i" at i
  Slots slots;                   // keyed form: insertion order, dead slots too
  Index index;                   // keyed form: open addressing over slots
  size_t index_used = 0;         // cells of the index not empty (deleted too)
  size_t live = 0;               // elements (either form)
  ArrayStore* set_aside = nullptr;  // next store waiting to be deleted

  ArrayStore() = default;
  ArrayStore(const ArrayStore& o);  // copies live elements only

  // The slot (list: the position) holding key, -1 when there is none.
  int32_t find_slot(std::string_view key) const;
  const Mixed& value_at(int32_t slot) const { return list ? values[slot] : slots[slot].value; }
  Mixed& value_at(int32_t slot) { return list ? values[slot] : slots[slot].value; }
  void append(std::string_view key, Mixed&& value);
  void kill(int32_t slot);
  void rebuild_index();          // from the keys of the live slots
  void index_insert(uint32_t slot, uint32_t hash);
  void compact();
  void become_keyed();           // leave the list form (index if large)
};

// One element as iteration shows it. A list stores no keys, so the key text
// of a list element is made by the iterator and lives in it: an Entry (its
// key included) is valid only while the iterator stands on that element.
// Keep &e.value, which points into the array, never &e.
struct Entry {
  Entry(const std::string& k, const Mixed& v) : key(k), value(v) {}
  const std::string& key;
  const Mixed& value;
};
// The same through items_mut(), where the value may be changed in place.
struct MutEntry {
  MutEntry(const std::string& k, Mixed& v) : key(k), value(v) {}
  const std::string& key;
  Mixed& value;
};

// "9" -> "10", "129" -> "130": the next list position's key text from this
// one's, without formatting a number.
inline void count_up_decimal(std::string& text) {
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] != '9') {
      ++text[i];
      return;
    }
    text[i] = '0';
  }
  text.insert(text.begin(), '1');
}

// Walks an array's elements in order, over either form of its storage. For
// a list it keeps the current position's key text and moves it on by
// counting in decimal, so no number is formatted while walking. Stands for
// one element too (first_entry, last_entry): false once past the end.
template <bool Mut>
class ElementCursor {
  using Value = std::conditional_t<Mut, Mixed, const Mixed>;
  using Slot = std::conditional_t<Mut, KeyedSlot, const KeyedSlot>;
  using View = std::conditional_t<Mut, MutEntry, Entry>;

 public:
  ElementCursor() = default;
  // A list's values [v, end), v standing at this position.
  ElementCursor(Value* v, Value* end, size_t position) : v_(v), vend_(end) {
    if (v != end) set_position_text(position);
  }
  // Keyed slots [p, end), dead ones passed over.
  ElementCursor(Slot* p, Slot* end) : p_(p), end_(end) { skip(); }
  ElementCursor(const ElementCursor& o) : v_(o.v_), vend_(o.vend_), p_(o.p_), end_(o.end_), text_(o.text_) {}
  ElementCursor& operator=(const ElementCursor& o) {
    v_ = o.v_, vend_ = o.vend_, p_ = o.p_, end_ = o.end_, text_ = o.text_;
    view_.reset();
    return *this;
  }

  [[gnu::always_inline]] View& operator*() const {
    if (v_)
      view_.emplace(text_, *v_);
    else
      view_.emplace(p_->key, p_->value);
    return *view_;
  }
  View* operator->() const { return &**this; }
  [[gnu::always_inline]] ElementCursor& operator++() {
    if (v_) {
      ++v_;
      next_position_text();
    } else {
      ++p_;
      skip();
    }
    return *this;
  }
  bool operator==(const ElementCursor& o) const { return v_ == o.v_ && p_ == o.p_; }
  bool operator!=(const ElementCursor& o) const { return !(*this == o); }
  explicit operator bool() const { return v_ ? v_ != vend_ : p_ != end_; }

 private:
  void skip() { while (p_ != end_ && !p_->live) ++p_; }
  void set_position_text(size_t position) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, position);
    text_.assign(buf, r.ptr);
  }
  void next_position_text() { count_up_decimal(text_); }

  Value* v_ = nullptr;           // list form: the current value
  Value* vend_ = nullptr;
  Slot* p_ = nullptr;            // keyed form: the current slot
  Slot* end_ = nullptr;
  std::string text_;             // list form: the current key text
  mutable std::optional<View> view_;
};

// --- iteration and the ends of an array (inline: every loop over an array
// goes through them) ---------------------------------------------------------

// Both ranges walk the store of their array, in whichever form it is.
template <class Cursor, class Store>
[[gnu::always_inline]] inline Cursor cursor_at(Store* s, bool at_end) {
  if (!s) return Cursor();
  if (s->list) {
    auto* v = s->values.data();
    const size_t n = s->values.size();
    return at_end ? Cursor(v + n, v + n, n) : Cursor(v, v + n, 0);
  }
  auto* p = s->slots.data();
  const size_t n = s->slots.size();
  return Cursor(at_end ? p + n : p, p + n);
}

inline Mixed::const_iterator Mixed::ConstRange::begin() const {
  return cursor_at<const_iterator, const ArrayStore>(m->store_ptr(), false);
}

inline Mixed::const_iterator Mixed::ConstRange::end() const {
  return cursor_at<const_iterator, const ArrayStore>(m->store_ptr(), true);
}

Mixed::MutRange Mixed::items_mut() {
  if (ArrayStore* s = store_ptr(); s && s->refs.load(std::memory_order_acquire) != 1) detach();
  return MutRange{this};
}

inline Mixed::iterator Mixed::MutRange::begin() const {
  return cursor_at<iterator, ArrayStore>(m->store_ptr(), false);
}

inline Mixed::iterator Mixed::MutRange::end() const {
  return cursor_at<iterator, ArrayStore>(m->store_ptr(), true);
}

// One call of an each_entry function: true unless it returned false.
template <class F, class Value>
[[gnu::always_inline]] inline bool entry_goes_on(F& f, const std::string& key, Value& value) {
  if constexpr (std::is_void_v<decltype(f(key, value))>) {
    f(key, value);
    return true;
  } else {
    return static_cast<bool>(f(key, value));
  }
}

template <class Cursor, class Store, class F>
[[gnu::always_inline]] inline bool walk_entries(Store* s, F& f) {
  if (!s) return true;
  if (s->list) {
    for (Cursor c = cursor_at<Cursor, Store>(s, false); c; ++c)
      if (!entry_goes_on(f, c->key, c->value)) return false;
    return true;
  }
  for (auto& slot : s->slots)
    if (slot.live && !entry_goes_on(f, slot.key, slot.value)) return false;
  return true;
}

template <class F>
bool Mixed::each_entry(F&& f) const {
  return walk_entries<const_iterator, const ArrayStore>(store_ptr(), f);
}

template <class F>
bool Mixed::each_entry_mut(F&& f) {
  items_mut();
  return walk_entries<iterator, ArrayStore>(store_ptr(), f);
}

Mixed::const_iterator Mixed::first_entry() const { return items().begin(); }

Mixed::const_iterator Mixed::last_entry() const {
  // Dead slots never stay at the end of the keyed form.
  const ArrayStore* store = store_ptr();
  if (!store || store->live == 0) return const_iterator();
  const ArrayStore& s = *store;
  if (s.list) {
    const Mixed* v = s.values.data();
    const size_t n = s.values.size();
    return const_iterator(v + n - 1, v + n, n - 1);
  }
  const KeyedSlot* p = s.slots.data();
  return const_iterator(p + s.slots.size() - 1, p + s.slots.size());
}

const Mixed* Mixed::first_if_key(std::string_view key) const {
  const ArrayStore* store = store_ptr();
  if (!store || store->live == 0) return nullptr;
  const ArrayStore& s = *store;
  if (s.list) return s.find_slot(key) == 0 ? &s.values.front() : nullptr;
  for (const KeyedSlot& e : s.slots)
    if (e.live) return keys_equal(e.key, key) ? &e.value : nullptr;
  return nullptr;
}

const Mixed* Mixed::last_if_key(std::string_view key) const {
  const ArrayStore* store = store_ptr();
  if (!store || store->live == 0) return nullptr;
  const ArrayStore& s = *store;
  if (s.list)
    return s.find_slot(key) == static_cast<int32_t>(s.values.size() - 1) ? &s.values.back() : nullptr;
  const KeyedSlot& e = s.slots.back();  // dead slots never stay at the end
  return keys_equal(e.key, key) ? &e.value : nullptr;
}

Mixed* Mixed::last_value_mut() {
  ArrayStore* store = store_ptr();
  if (!store || store->live == 0) return nullptr;
  if (store->refs.load(std::memory_order_acquire) != 1) detach();
  ArrayStore& s = *store_ptr();
  return s.list ? &s.values.back() : &s.slots.back().value;  // no dead slot stays last
}

const KeyedSlot* Mixed::dense_slots(size_t n) const {
  const ArrayStore* s = store_ptr();
  if (!s || s->list || s->live != n || s->slots.size() != n) return nullptr;
  return s->slots.data();
}

KeyedSlot* Mixed::dense_slots_mut(size_t n) {
  if (!dense_slots(n)) return nullptr;
  items_mut();  // a copy keeps the order of the live slots, and all are live
  return store_ptr()->slots.data();
}

// --- reference counts ---------------------------------------------------------
// A store's count changes with every copy and drop of an array, and a locked
// read-modify-write costs tens of cycles where a plain add costs one. While a
// program runs values on one thread at a time (the interpreter's worker runs
// while the thread that started it waits), the counts are changed with plain
// loads and stores of the atomic; once values may be shared by threads
// running together, every change is a locked one for the rest of the run.
// The switch is made by the thread about to start such a thread, before it
// starts it, so no other thread is touching values at that moment. Until a
// program says otherwise (the interpreter's driver does at start-up), the
// counts are locked: libraries and tests that share values between threads
// need do nothing.
extern std::atomic<bool> g_single_thread_counts;
// Plain count changes from now on; only while no other thread touches values.
void use_single_thread_counts();
// Locked count changes from now on (before a second thread may touch values).
void use_shared_counts();

inline void add_ref(std::atomic<int32_t>& refs) noexcept {
  if (g_single_thread_counts.load(std::memory_order_relaxed))
    refs.store(refs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  else
    refs.fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference; true when it was the last.
inline bool drop_ref(std::atomic<int32_t>& refs) noexcept {
  if (g_single_thread_counts.load(std::memory_order_relaxed)) {
    const int32_t n = refs.load(std::memory_order_relaxed);
    if (n == 1) return true;
    refs.store(n - 1, std::memory_order_relaxed);
    return false;
  }
  return refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// --- inline copy, move and release ------------------------------------------
// A copy is the two words, and one more count when the payload is a block.
// The last holder of a block frees it out of line.

const ArrayStore* Mixed::store_ptr() const noexcept {
  return is_array() ? static_cast<const ArrayStore*>(shared_) : nullptr;
}

ArrayStore* Mixed::store_ptr() noexcept { return is_array() ? static_cast<ArrayStore*>(shared_) : nullptr; }

// A list's slot is read inline: it is the usual element read.
const Mixed* Mixed::find_position(long long i) const {
  if (const ArrayStore* s = store_ptr(); s && s->list && !s->values.packed()) [[likely]]
    return static_cast<size_t>(i) < s->values.size() ? &s->values[i] : nullptr;
  return find_position_unlisted(i);
}

bool Mixed::is_packed_list() const {
  const ArrayStore* s = store_ptr();
  return s && s->list && s->values.packed();
}

double Mixed::packed_number(size_t i) const { return store_ptr()->values.number_at(i); }

void Mixed::unref(SharedBlock* block, bool array) noexcept {
  if (drop_ref(block->refs)) free_block(block, array);
}

Mixed::Mixed(const Mixed& o) noexcept : bits_(o.bits_), head_(o.head_) {
  if (head_ & kCountedBit) add_ref(shared_->refs);
}

Mixed::Mixed(Mixed&& o) noexcept : bits_(o.bits_), head_(o.head_) {
  if (head_ & kCountedBit) o.forget_block();
}

// Both assignments take everything from o before letting go of this value's
// block: o may be an element of this value's store.
Mixed& Mixed::operator=(const Mixed& o) noexcept {
  if (o.head_ & kCountedBit) add_ref(o.shared_->refs);
  const uint64_t old_head = head_;
  SharedBlock* const old = shared_;
  bits_ = o.bits_;
  head_ = o.head_;
  if (old_head & kCountedBit) unref(old, static_cast<char>(old_head >> 32) == 'a');
  return *this;
}

Mixed& Mixed::operator=(Mixed&& o) noexcept {
  if (this == &o) return *this;
  const uint64_t old_head = head_;
  SharedBlock* const old = shared_;
  bits_ = o.bits_;
  head_ = o.head_;
  if (head_ & kCountedBit) o.forget_block();
  if (old_head & kCountedBit) unref(old, static_cast<char>(old_head >> 32) == 'a');
  return *this;
}

Mixed::~Mixed() { drop_block(); }

size_t Mixed::size() const {
  const ArrayStore* s = store_ptr();
  return s ? s->live : 0;
}

// The list position a value names as a key: true for a number that is an
// exact non-negative integer printed as plain digits (so not -0), whose key
// text is then std::to_string(out). Anything else keeps to the key text.
inline bool key_position(const Mixed& v, long long& out) {
  if (!v.is_number()) return false;
  const double d = v.number();
  if (!(d >= 0 && d < 1e15) || std::signbit(d)) return false;
  const long long n = static_cast<long long>(d);
  if (static_cast<double>(n) != d) return false;
  out = n;
  return true;
}

// Array built from tokens, in the shape the parser uses.
Mixed from_token(const Token& t);

// New array with copies of a's values then b's, keyed "0", "1", ...
Mixed merge(const Mixed& a, const Mixed& b);
// Removes and returns the last element (empty array when there is none).
Mixed pop_last(Mixed& array);

}  // namespace qv
