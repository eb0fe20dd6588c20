// Variable names and numbers, the global table and the local table with its
// undo log (see var_tables.h).
#include "interp/var_tables.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <unordered_map>

#include "value/exceptions.h"

namespace qv {

namespace {
struct Interner {
  std::mutex lock;
  std::unordered_map<std::string_view, int> ids;  // views into names
  std::deque<std::string> names;                   // stable addresses
};

Interner& interner() {
  static auto* table = new Interner();  // never destroyed: threads may outlive main
  return *table;
}
}  // namespace

int intern_variable(std::string_view name) {
  Interner& in = interner();
  std::lock_guard<std::mutex> guard(in.lock);
  auto it = in.ids.find(name);
  if (it != in.ids.end()) return it->second;
  in.names.emplace_back(name);
  int id = static_cast<int>(in.names.size() - 1);
  in.ids.emplace(in.names.back(), id);
  return id;
}

const std::string& variable_name(int id) {
  Interner& in = interner();
  std::lock_guard<std::mutex> guard(in.lock);
  return in.names[static_cast<size_t>(id)];
}

int interned_count() {
  Interner& in = interner();
  std::lock_guard<std::mutex> guard(in.lock);
  return static_cast<int>(in.names.size());
}

// ---------------------------------------------------------------------------
// GlobalTable

GlobalTable& GlobalTable::operator=(const Mixed& table) {
  slots_.clear();
  count_ = 0;
  order_.clear();
  for (const Entry& e : table.items()) set(e.key, e.value);
  return *this;
}

Mixed GlobalTable::to_mixed() const {
  Mixed table;
  for (int id : order_) table.set(variable_name(id), slots_[id].value);
  return table;
}

Mixed& GlobalTable::slot(int id) {
  if (static_cast<size_t>(id) >= count_) {
    slots_.resize(static_cast<size_t>(id) + 1);
    count_ = slots_.size();
  }
  Slot& s = slots_[id];
  if (!s.defined) {
    s.defined = true;
    order_.push_back(id);
  }
  return s.value;
}

const Mixed& GlobalTable::get(std::string_view name) const {
  if (const Mixed* v = find(name)) return *v;
  throw InternalException{"Element not exist s: " + std::string(name)};
}

// ---------------------------------------------------------------------------
// LocalTable

void LocalTable::grow(int id) {
  // Growing in large steps keeps the table from moving often; a reference
  // into it is good only until the next new variable, as in any table.
  size_t want = std::max<size_t>({static_cast<size_t>(id) + 1, slots_.size() * 2, 64});
  slots_.resize(want);
  count_ = want;
}

void LocalTable::undo_to(size_t mark) noexcept {
  // Newest first, so a slot logged twice ends with its oldest state; the
  // entries are dropped together at the end.
  Logged* const first = log_.data() + mark;
  for (Logged* l = log_.data() + log_.size(); l != first;) restore(*--l);
  log_.drop_to(mark);
}

void LocalTable::UndoLog::grow() {
  const size_t want = std::max<size_t>(capacity_ * 2, 64);
  void* moved = std::realloc(static_cast<void*>(data_), want * sizeof(Logged));
  if (!moved) throw std::bad_alloc();
  data_ = static_cast<Logged*>(moved);
  capacity_ = want;
}

}  // namespace qv
