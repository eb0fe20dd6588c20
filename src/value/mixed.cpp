// Mixed: construction, conversions, the shared entry store and the keyed
// operations on arrays. The design notes are in mixed.h.
#include "value/mixed.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "value/exceptions.h"

namespace qv {

// ---------------------------------------------------------------------------
// number formatting

std::string format_number(double v) {
  // Integral values of moderate size: the fixed form has only zeros after the
  // point, so print the integer directly.
  if (v > -1e15 && v < 1e15) {
    const long long i = static_cast<long long>(v);
    if (static_cast<double>(i) == v) {
      if (i == 0 && std::signbit(v)) return "-0";
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, i);
      return std::string(buf, r.ptr);
    }
  }
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  std::string s(buf, r.ptr);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

// ---------------------------------------------------------------------------
// ArrayStore

namespace {
constexpr uint32_t kEmptyCell = 0xffffffffu;

// Keys are short texts ("name", "key123"), so the hash reads eight bytes at
// a time and is inlined. A multiply carries each byte only towards the high
// bits, so the end folds the high half down and mixes once more: the index
// masks the low bits, and keys that differ in one digit must spread there.
inline uint32_t hash_key(std::string_view k) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = k.size() * kMul;
  const char* p = k.data();
  size_t n = k.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    h = (h ^ chunk) * kMul;
  }
  if (n > 0) {
    // The last 1-7 bytes as one little-endian word, zero above them, read
    // with fixed-size loads (a copy of n bytes would be a library call):
    // two overlapping 4-byte reads, or three single bytes.
    uint64_t chunk;
    if (n >= 4) {
      uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      chunk = low | (uint64_t{high} << (8 * (n - 4)));
    } else {
      const auto byte = [p](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
      chunk = byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
    }
    h = (h ^ chunk) * kMul;
  }
  h ^= h >> 32;
  h *= kMul;
  return static_cast<uint32_t>(h ^ (h >> 29));
}

// Whether an index of the given cells may hold that many keys: up to four
// fifths full. A lookup in a large array waits mostly for its index cell to
// come from memory, and a smaller index keeps more of its cells in the
// cache; the longer runs of taken cells cost little, since a probe reads the
// hash bits in the cell and sixteen cells share a cache line.
inline bool index_fits(size_t keys, size_t cells) { return keys * 5 + 2 <= cells * 4; }

// The cells of an index for the given number of slots: the smallest power of
// two that may hold them.
size_t index_cells_for(size_t keys) {
  size_t cap = 16;
  while (!index_fits(keys, cap)) cap <<= 1;
  return cap;
}

// The key of position n ("0", "17"), written into a buffer of its own so
// that it is copied once, into the entry.
struct PositionKey {
  explicit PositionKey(long long n) : end(std::to_chars(buf, buf + sizeof buf, n).ptr) {}
  operator std::string_view() const { return std::string_view(buf, static_cast<size_t>(end - buf)); }
  char buf[24];
  char* end;
};

// Reads a key written the way push writes positions ("0", "17": digits, no
// sign, no leading zero). False for any other key.
inline bool canonical_position(std::string_view k, size_t& out) {
  if (k.empty() || k.size() > 10 || (k[0] == '0' && k.size() > 1)) return false;
  size_t v = 0;
  for (char c : k) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  out = v;
  return true;
}
}  // namespace

ValueList::ValueList(const ValueList& o) : form_(o.form_) {
  reserve(o.size_);
  if (packed()) {
    if (o.size_) std::memcpy(data_, o.data_, o.size_ * element_size());
    size_ = o.size_;
    return;
  }
  const auto* from = static_cast<const Mixed*>(o.data_);
  for (; size_ < o.size_; ++size_) new (static_cast<Mixed*>(data_) + size_) Mixed(from[size_]);
}

ValueList::~ValueList() {
  if (packed())
    forget_beside();
  else
    for (size_t i = 0; i < size_; ++i) static_cast<Mixed*>(data_)[i].~Mixed();
  if (data_) free_slots(data_, capacity_ * element_size(), kSlotsMapFrom);
}

// Only from a packed form: to doubles, or to values.
void ValueList::repack(Form form) {
  forget_beside();
  ValueList other;
  other.form_ = form;
  other.reserve(capacity_);
  for (; other.size_ < size_; ++other.size_) {
    const double v = number_at(other.size_);
    if (form == Form::kValues)
      new (static_cast<Mixed*>(other.data_) + other.size_) Mixed(v);
    else
      static_cast<double*>(other.data_)[other.size_] = v;
  }
  swap(other);
}

const Mixed* ValueList::values_beside() const {
  // One thread at a time: the list may change form where it lies.
  if (g_single_thread_counts.load(std::memory_order_relaxed)) {
    const_cast<ValueList*>(this)->widen();
    return static_cast<const Mixed*>(data_);
  }
  if (Mixed* made = beside_.load(std::memory_order_acquire)) return made;
  auto* fresh = static_cast<Mixed*>(std::malloc(std::max<size_t>(size_, 1) * sizeof(Mixed)));
  if (!fresh) throw std::bad_alloc();
  for (size_t i = 0; i < size_; ++i) new (fresh + i) Mixed(number_at(i));
  // Two readers may make it at once: the first one stored is the one kept.
  Mixed* expected = nullptr;
  if (beside_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    return fresh;
  std::free(fresh);
  return expected;
}

// Numbers hold no block, so the copy goes without destroying its values.
void ValueList::drop_beside() noexcept {
  std::free(beside_.exchange(nullptr, std::memory_order_relaxed));
}

ArrayStore::ArrayStore(const ArrayStore& o) : SharedBlock(), list(o.list), values(o.values) {
  if (list) {
    live = values.size();
    return;
  }
  slots.reserve(o.live);
  for (const KeyedSlot& e : o.slots)
    if (e.live) slots.emplace_back(e.key, e.value);
  live = slots.size();
  if (!o.index.empty() && o.live == o.slots.size()) {
    // No dead slots, so every slot keeps its number and the index holds.
    index = o.index;
    index_used = o.index_used;
  } else if (!o.index.empty() || slots.size() > kIndexThreshold) {
    rebuild_index();
  }
}

int32_t ArrayStore::find_slot(std::string_view key) const {
  if (list) {
    size_t i;
    if (canonical_position(key, i) && i < values.size()) return static_cast<int32_t>(i);
    return -1;
  }
  if (index.empty()) {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].live && keys_equal(slots[i].key, key)) return static_cast<int32_t>(i);
    return -1;
  }
  const uint32_t hash = hash_key(key);
  const uint32_t mask = static_cast<uint32_t>(index.size() - 1);
  const uint32_t bits = hash & ~mask;
  for (uint32_t h = hash & mask;; h = (h + 1) & mask) {
    const uint32_t cell = index[h];
    const uint32_t slot = cell & mask;
    if (slot == mask) return -1;
    if ((cell & ~mask) == bits && slot != mask - 1 && keys_equal(slots[slot].key, key))
      return static_cast<int32_t>(slot);
  }
}

// Takes the first free cell from the key's home on: the key is not in the
// index, so a deleted cell on its way may be reused.
void ArrayStore::index_insert(uint32_t slot, uint32_t hash) {
  const uint32_t mask = static_cast<uint32_t>(index.size() - 1);
  uint32_t h = hash & mask;
  while ((index[h] & mask) < mask - 1) h = (h + 1) & mask;
  if ((index[h] & mask) == mask) ++index_used;
  index[h] = (hash & ~mask) | slot;
}

// The keys go into the index in slot order, each to a cell at random: in a
// large index every insertion would wait for its cell to come from memory.
// So each key is hashed kAhead slots before its turn and its home cell
// fetched then, and the fetches overlap.
void ArrayStore::rebuild_index() {
  index.assign(index_cells_for(slots.size()), kEmptyCell);
  index_used = 0;
  const size_t n = slots.size();
  const uint32_t mask = static_cast<uint32_t>(index.size() - 1);
  constexpr size_t kAhead = 16;
  uint32_t ahead[kAhead];
  auto look_ahead = [&](size_t i) {
    if (!slots[i].live) return;
    ahead[i % kAhead] = hash_key(slots[i].key);
    __builtin_prefetch(&index[ahead[i % kAhead] & mask], 1);
  };
  for (size_t i = 0; i < n && i < kAhead; ++i) look_ahead(i);
  for (size_t i = 0; i < n; ++i) {
    if (slots[i].live) index_insert(static_cast<uint32_t>(i), ahead[i % kAhead]);
    if (i + kAhead < n) look_ahead(i + kAhead);
  }
}

// The one conversion between the forms: every value gets its position's
// key text, written once, into its slot.
void ArrayStore::become_keyed() {
  Slots keyed;
  keyed.reserve(values.size() + 1);
  for (size_t i = 0; i < values.size(); ++i)
    keyed.emplace_back(std::string_view(PositionKey(static_cast<long long>(i))), std::move(values[i]));
  Values().swap(values);
  slots = std::move(keyed);
  list = false;
  if (slots.size() > kIndexThreshold) rebuild_index();
}

void ArrayStore::append(std::string_view key, Mixed&& value) {
  if (list) {
    size_t i;
    if (canonical_position(key, i) && i == values.size()) {
      values.push_back(std::move(value));
      ++live;
      return;
    }
    become_keyed();
  }
  slots.emplace_back(key, std::move(value));
  ++live;
  if (index.empty()) {
    if (slots.size() > kIndexThreshold) rebuild_index();
    return;
  }
  // The cells in use (deleted ones too) and the slot numbers must both fit.
  if (!index_fits(std::max(index_used + 1, slots.size()), index.size())) {
    rebuild_index();
    return;
  }
  index_insert(static_cast<uint32_t>(slots.size() - 1), hash_key(slots.back().key));
}

void ArrayStore::kill(int32_t slot) {
  if (list) {
    // A list stays a list when its last element goes; any other erase
    // leaves a hole, so the keys no longer follow the positions.
    if (static_cast<size_t>(slot) + 1 == values.size()) {
      values.pop_back();
      --live;
      return;
    }
    become_keyed();
  }
  if (!index.empty()) {
    const uint32_t mask = static_cast<uint32_t>(index.size() - 1);
    for (uint32_t h = hash_key(slots[slot].key) & mask;; h = (h + 1) & mask) {
      if ((index[h] & mask) == static_cast<uint32_t>(slot)) {
        index[h] = mask - 1;
        break;
      }
      if ((index[h] & mask) == mask) break;
    }
  }
  slots[slot].live = false;
  slots[slot].value = Mixed();
  slots[slot].key.clear();
  --live;
  // Dead slots at the end can go at once; the index never refers to them.
  while (!slots.empty() && !slots.back().live) slots.pop_back();
  if (slots.size() > 16 && slots.size() - live > live) compact();
}

void ArrayStore::compact() {
  Slots kept;
  kept.reserve(live);
  for (KeyedSlot& e : slots)
    if (e.live) kept.push_back(std::move(e));
  slots = std::move(kept);
  if (!index.empty() || slots.size() > kIndexThreshold) rebuild_index();
}

// ---------------------------------------------------------------------------
// construction, release, the plain assignments

double text_number(std::string_view text) {
  if (text.empty()) return 0.0;
  // Up to 15 digits, perhaps after a minus sign, make an integer below 2^53:
  // exact as a double, so the same as strtod's reading. A first character
  // that cannot open a number (a letter outside "inf"/"nan", punctuation)
  // reads as 0. Anything else goes to strtod.
  const unsigned char first = static_cast<unsigned char>(text[0]);
  size_t i = first == '-' ? 1 : 0;
  if (text.size() - i <= 15 && text.size() > i) {
    long long v = 0;
    size_t j = i;
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) v = v * 10 + (text[j] - '0');
    if (j == text.size()) return i ? -static_cast<double>(v) : static_cast<double>(v);
  }
  const bool may_open = (first >= '0' && first <= '9') || first == '-' || first == '+' ||
                        first == '.' || first == ' ' || (first >= '\t' && first <= '\r') ||
                        first == 'i' || first == 'I' || first == 'n' || first == 'N';
  if (!may_open) return 0.0;
  return std::strtod(std::string(text).c_str(), nullptr);
}

Mixed Mixed::from_strings(const std::vector<std::string>& list) {
  Mixed m;
  for (const std::string& s : list) m.push(Mixed(s));
  m.set_truth(m.next_index() > 0);
  return m;
}

// Deleting a store destroys its elements, and an element holding the last
// reference to an array deletes that array's store in turn: one set of stack
// frames per level of nesting, so a value nested millions of levels deep (a
// script builds one with a short loop) would exhaust the stack. Up to a fixed
// depth deletion recurses as usual; deeper stores are set aside on a list of
// this thread's and deleted one after another by the outermost deletion.
namespace {
constexpr int kMaxDeleteDepth = 64;
constinit thread_local int t_delete_depth = 0;
constinit thread_local ArrayStore* t_set_aside = nullptr;
}  // namespace

std::atomic<bool> g_single_thread_counts{false};

void use_single_thread_counts() { g_single_thread_counts.store(true, std::memory_order_relaxed); }

void use_shared_counts() {
  if (g_single_thread_counts.load(std::memory_order_relaxed))
    g_single_thread_counts.store(false, std::memory_order_relaxed);
}

void Mixed::delete_store(ArrayStore* store) noexcept {
  if (t_delete_depth >= kMaxDeleteDepth) {
    store->set_aside = t_set_aside;
    t_set_aside = store;
    return;
  }
  ++t_delete_depth;
  delete store;
  if (t_delete_depth == 1) {
    while (ArrayStore* next = t_set_aside) {
      t_set_aside = next->set_aside;
      delete next;
    }
  }
  --t_delete_depth;
}

double Mixed::number_of_other() const {
  if (tag() == 's') return text_number(string_text());
  return tag() == 'b' && bits_ ? 1.0 : 0.0;
}

TextBlock* TextBlock::make(std::string_view text, size_t capacity) {
  if (capacity > UINT32_MAX - 1) throw std::bad_alloc();
  void* p = std::malloc(sizeof(TextBlock) + capacity + 1);
  if (!p) throw std::bad_alloc();
  TextBlock* block = new (p) TextBlock();
  block->size = static_cast<uint32_t>(text.size());
  block->capacity = static_cast<uint32_t>(capacity);
  if (!text.empty()) std::memcpy(block->data(), text.data(), text.size());
  block->data()[text.size()] = '\0';
  return block;
}

void TextBlock::free_block(TextBlock* block) noexcept {
  block->~TextBlock();
  std::free(block);
}

void Mixed::free_block(SharedBlock* block, bool array) noexcept {
  if (array)
    delete_store(static_cast<ArrayStore*>(block));
  else
    TextBlock::free_block(static_cast<TextBlock*>(block));
}

void Mixed::set_store(ArrayStore* store) noexcept {
  shared_ = store;
  head_ = store ? head_ | kCountedBit : head_ & ~kCountedBit;
}

void Mixed::release() noexcept {
  if (!is_array()) return;
  drop_block();
  set_store(nullptr);
}

void Mixed::detach() {
  ArrayStore* store = store_ptr();
  if (!store) {
    set_store(new ArrayStore());
    return;
  }
  if (store->refs.load(std::memory_order_acquire) == 1) return;
  ArrayStore* copy = new ArrayStore(*store);
  release();
  set_store(copy);
}

void Mixed::assign_string(std::string_view t) {
  Mixed fresh(t);  // first: t may be this value's own text
  fresh.set_next_index(next_index());
  *this = std::move(fresh);
}

void Mixed::append_text(std::string_view piece) {
  if (tag() != 's') {
    assign_string(text() + std::string(piece));
    return;
  }
  const std::string_view old = string_text();
  const size_t size = old.size() + piece.size();
  const uint64_t next = head_ & uint64_t{0xffffffff};
  if (size <= kInlineMax) {
    // Both texts lie in the payload or are short: the joined one still fits.
    char joined[kInlineMax];
    std::memcpy(joined, old.data(), old.size());
    if (!piece.empty()) std::memcpy(joined + old.size(), piece.data(), piece.size());
    init_string(std::string_view(joined, size));
    head_ |= next;
    return;
  }
  if (head_ & kCountedBit) {
    auto* block = static_cast<TextBlock*>(shared_);
    if (block->capacity >= size && block->refs.load(std::memory_order_acquire) == 1) {
      // memmove: the piece may be a part of this very text.
      std::memmove(block->data() + block->size, piece.data(), piece.size());
      block->size = static_cast<uint32_t>(size);
      block->data()[size] = '\0';
      set_truth(text_truth(block->view()));
      return;
    }
  }
  // A new block with room to grow, so that a text built piece by piece is
  // copied a logarithmic number of times.
  TextBlock* grown = TextBlock::make(old, std::max(size, 2 * old.size()));
  std::memcpy(grown->data() + old.size(), piece.data(), piece.size());
  grown->size = static_cast<uint32_t>(size);
  grown->data()[size] = '\0';
  drop_block();
  shared_ = grown;
  head_ = make_head('s', text_truth(grown->view())) | kCountedBit | next;
}

void Mixed::assign_int(long long v) {
  const int32_t next = next_index();
  replace_number(static_cast<double>(v));
  set_next_index(next);
}

// ---------------------------------------------------------------------------
// fields and conversions

std::string Mixed::text() const {
  if (tag() != 'n') return std::string(stored_text());
  return format_number(number_);
}

bool Mixed::text_equals(std::string_view s) const {
  if (tag() != 'n') return stored_text() == s;
  return format_number(number_) == s;
}

std::string Mixed::to_string() const {
  switch (tag()) {
    case 'n': return format_number(number_);
    case 's': return std::string(string_text());
    case 'b': return truth() ? "true" : "false";
    default: return size() > 0 ? "array" : "";
  }
}

namespace {
// The decimal integer at the start of s (white space and a sign allowed);
// false when there is none or it leaves the 32-bit range.
bool leading_int32(std::string_view s, long long& out) {
  const std::string text(s);
  const char* p = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = v;
  return true;
}
}  // namespace

int32_t Mixed::to_int() const {
  switch (tag()) {
    case 'n': {
      double t = std::trunc(number_);
      if (std::isnan(t) || t < static_cast<double>(INT32_MIN) || t > static_cast<double>(INT32_MAX))
        return INT32_MIN;
      return static_cast<int32_t>(t);
    }
    case 's': {
      long long v = 0;
      if (leading_int32(string_text(), v)) return static_cast<int32_t>(v);
      return string_text().empty() ? 0 : 1;
    }
    case 'b': return truth() ? 1 : 0;
    default: return size() > 0 ? 1 : 0;
  }
}

// ---------------------------------------------------------------------------
// element access

const Mixed* Mixed::find(std::string_view key) const {
  if (!store_ptr()) return nullptr;
  int32_t s = store_ptr()->find_slot(key);
  return s < 0 ? nullptr : &store_ptr()->value_at(s);
}

Mixed* Mixed::find_mut(std::string_view key) {
  if (!store_ptr()) return nullptr;
  int32_t s = store_ptr()->find_slot(key);
  if (s < 0) return nullptr;
  if (store_ptr()->refs.load(std::memory_order_acquire) != 1) {
    detach();  // the copy keeps only live slots, so the slot number changes
    s = store_ptr()->find_slot(key);
  }
  return &store_ptr()->value_at(s);
}

const Mixed* Mixed::find_position_unlisted(long long i) const {
  const ArrayStore* s = store_ptr();
  if (!s) return nullptr;
  if (s->list) return static_cast<size_t>(i) < s->values.size() ? &s->values[i] : nullptr;
  return find(std::to_string(i));
}

Mixed* Mixed::find_position_mut(long long i) {
  if (!store_ptr()) return nullptr;
  if (!store_ptr()->list) return find_mut(std::to_string(i));
  if (static_cast<size_t>(i) >= store_ptr()->values.size()) return nullptr;
  // A copy of a list is a list with the same slots, so the position holds.
  if (store_ptr()->refs.load(std::memory_order_acquire) != 1) detach();
  return &store_ptr()->values[i];
}

void Mixed::replace_position(size_t i, Mixed&& value) {
  detach();  // a copy of a list is a list with the same positions
  store_ptr()->values.assign(i, std::move(value));
}

bool Mixed::has(std::string_view key) const { return tag() == 'a' && find(key) != nullptr; }

const Mixed& Mixed::get(std::string_view key) const {
  if (tag() != 'a') throw InternalException{"Getting element of non-array object s."};
  const Mixed* m = find(key);
  if (!m) throw InternalException{"Element not exist s: " + std::string(key)};
  return *m;
}

Mixed& Mixed::get(std::string_view key) {
  if (tag() != 'a') throw InternalException{"Getting element of non-array object s."};
  if (!find(key)) throw InternalException{"Element not exist s: " + std::string(key)};
  detach();
  return store_ptr()->value_at(store_ptr()->find_slot(key));
}

const Mixed& Mixed::get_unchecked(std::string_view key) const {
  const Mixed* m = find(key);
  if (!m) throw InternalException{"array does not have index: " + std::string(key)};
  return *m;
}

Mixed& Mixed::get_unchecked(std::string_view key) {
  if (!find(key)) throw InternalException{"array does not have index: " + std::string(key)};
  detach();
  return store_ptr()->value_at(store_ptr()->find_slot(key));
}

// ---------------------------------------------------------------------------
// modification

void Mixed::check_array_for_set() const {
  if (tag() != 'a') throw BareTextException{"not an array to push"};
}

bool Mixed::set_impl(std::string_view key, Mixed&& value) {
  check_array_for_set();
  detach();
  int32_t s = store_ptr()->find_slot(key);
  if (s >= 0) {
    ArrayStore& store = *store_ptr();
    if (store.list)
      store.values.assign(static_cast<size_t>(s), std::move(value));
    else
      store.slots[s].value = std::move(value);
    return true;
  }
  store_ptr()->append(key, std::move(value));
  return false;
}

bool Mixed::set(std::string_view key, const Mixed& value) {
  // Copy first: the value may live inside this very array.
  return set_impl(key, Mixed(value));
}

bool Mixed::set(std::string_view key, Mixed&& value) { return set_impl(key, std::move(value)); }

namespace {
// The decimal integer at the start of a key, 0 when it has none.
long long leading_key_number(std::string_view key) {
  size_t i = 0;
  bool neg = false;
  if (i < key.size() && (key[i] == '-' || key[i] == '+')) {
    neg = key[i] == '-';
    ++i;
  }
  if (i >= key.size() || key[i] < '0' || key[i] > '9') return 0;
  long long v = 0;
  for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    v = v * 10 + (key[i] - '0');
    if (v > INT32_MAX) {
      v = INT32_MAX;
      break;
    }
  }
  return neg ? -v : v;
}

int32_t next_index_after(int32_t next, long long n) {
  if (next < INT32_MAX) ++next;
  if (n >= next && n < INT32_MAX) next = static_cast<int32_t>(n + 1);
  return next;
}
}  // namespace

void Mixed::set_keyed(std::string_view key, Mixed value) {
  if (tag() != 'a') throw BareTextException{"not an array to push sV"};
  set_impl(key, std::move(value));
  set_next_index(next_index_after(next_index(), leading_key_number(key)));
}

void Mixed::set_keyed(long long key, Mixed value) {
  set_impl(PositionKey(key), std::move(value));
  set_next_index(next_index_after(next_index(), key));
}

void Mixed::set_moving(std::string_view key, Mixed value) {
  if (tag() != 'a') throw BareTextException{"not an array to push sV"};
  std::string k(key);  // key may point into the element being erased
  erase(k);
  set_keyed(k, std::move(value));
}

void Mixed::push(Mixed value) {
  check_array_for_set();
  detach();
  ArrayStore& s = *store_ptr();
  // The common case: a list whose next key is the next slot.
  if (s.list && static_cast<size_t>(next_index()) == s.values.size()) {
    s.values.push_back(std::move(value));
    ++s.live;
  } else {
    set_impl(PositionKey(next_index()), std::move(value));
  }
  if (next_index() < INT32_MAX) set_next_index(next_index() + 1);
}

bool Mixed::erase(std::string_view key) {
  if (!store_ptr()) return false;
  int32_t s = store_ptr()->find_slot(key);
  if (s < 0) return false;
  detach();
  store_ptr()->kill(store_ptr()->find_slot(key));
  return true;
}

void Mixed::reset_keys() {
  if (!store_ptr() || store_ptr()->live == 0) {
    set_next_index(0);
    return;
  }
  detach();
  ArrayStore& s = *store_ptr();
  if (!s.list) {
    ArrayStore::Values kept;
    kept.reserve(s.live);
    for (KeyedSlot& e : s.slots)
      if (e.live) kept.push_back(std::move(e.value));
    s.values = std::move(kept);
    ArrayStore::Slots().swap(s.slots);
    ArrayStore::Index().swap(s.index);
    s.index_used = 0;
    s.list = true;
  }
  set_next_index(static_cast<int32_t>(s.live));
}

void Mixed::clear() { release(); }

// ---------------------------------------------------------------------------
// tokens and nodes

bool Mixed::token_matches(const Token& t) const {
  if (const Mixed* a = find("0")) {
    const Mixed* b = find("1");
    return a->text_equals(t.token) && b && b->text_equals(t.type);
  }
  if (const Mixed* a = find("name")) {
    const Mixed* b = find("type");
    return a->text_equals(t.token) && b && b->text_equals(t.type);
  }
  return false;
}

std::string Mixed::node_name() const {
  if (find("body")) return "complex";
  if (const Mixed* n = find("name")) return n->to_string();
  if (const Mixed* n = find("0")) return n->to_string();
  return "";
}

std::string Mixed::node_type() const {
  if (const Mixed* n = find("type")) return n->to_string();
  if (const Mixed* n = find("1")) return n->to_string();
  return "";
}

Mixed from_token(const Token& t) {
  Mixed m;
  m.set("name", Mixed(t.token));
  m.set("type", Mixed(t.type));
  m.set("token", Mixed(t.token));
  m.set("l", Mixed(t.line));
  m.set("c", Mixed(t.column));
  m.set_next_index(4);
  m.set_truth(true);
  return m;
}

Mixed merge(const Mixed& a, const Mixed& b) {
  Mixed out;
  if (a.is_array())
    for (const Entry& e : a.items()) out.push(e.value);
  if (b.is_array())
    for (const Entry& e : b.items()) out.push(e.value);
  return out;
}

Mixed pop_last(Mixed& array) {
  if (array.is_array() && array.size() == 0) return Mixed();
  if (!array.is_array()) throw InternalException{"not an array to array_pop"};
  Mixed copy;
  std::string key;
  if (array.is_packed_list()) {
    // A list of bare numbers gives up its last number as it lies, and stays
    // a list of bare numbers.
    const size_t last = array.size() - 1;
    copy = Mixed(array.packed_number(last));
    key = std::to_string(last);
  } else {
    const Mixed::const_iterator last = array.last_entry();
    copy = last->value;
    key = last->key;
  }
  array.erase(key);
  array.set_next_index(array.next_index() - 1);
  return copy;
}

}  // namespace qv
