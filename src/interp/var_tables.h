// The variable tables of a runtime state: variables live in slots numbered
// by their name, so that a running script reaches a variable by an index
// instead of a search by name.
//
// Every variable name a script mentions is given a number once, when the
// script is translated (intern_variable); the number is the same in every
// thread. A table holds one slot per number, grown on demand.
//
// The global table also remembers the order in which its variables were
// first assigned, so that it can be handed out as an ordinary ordered Mixed
// table (a script thread starts with a copy of the main thread's globals).
//
// The local table carries the language's scope rule: a call sees its
// caller's locals and every change it makes to them is undone when it
// returns. Instead of copying the table at each call, the table keeps an undo
// log: the first time a call changes a slot, the slot's previous state goes
// onto the log, and leaving the call puts back everything logged since it
// started. A call therefore costs nothing for the locals it does not touch,
// however many its caller holds, and the rule is kept exactly: after the
// call every slot is as it was before.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/mixed.h"

namespace qv {

// The number of a variable name ("$x"); the same name always gets the same
// number. Safe to call from any thread.
int intern_variable(std::string_view name);
// The name of a number given by intern_variable.
const std::string& variable_name(int id);
// How many names have a number so far (numbers run from 0).
int interned_count();

class GlobalTable {
 public:
  GlobalTable() = default;
  // A table holding the variables of an ordered name -> value table.
  GlobalTable(const Mixed& table) { *this = table; }
  GlobalTable& operator=(const Mixed& table);
  // The variables as an ordered name -> value table, in the order of their
  // first assignment.
  Mixed to_mixed() const;
  operator Mixed() const { return to_mixed(); }

  // The variable's value, nullptr when it is not defined.
  const Mixed* find(int id) const {
    return static_cast<size_t>(id) < count_ && slots_[id].defined ? &slots_[id].value : nullptr;
  }
  Mixed* find(int id) {
    return static_cast<size_t>(id) < count_ && slots_[id].defined ? &slots_[id].value : nullptr;
  }
  // Stores the value, defining the variable when it is new.
  void set(int id, Mixed&& value) {
    if (static_cast<size_t>(id) < count_ && slots_[id].defined)
      slots_[id].value = std::move(value);
    else
      slot(id) = std::move(value);
  }
  void set(int id, const Mixed& value) {
    if (static_cast<size_t>(id) < count_ && slots_[id].defined)
      slots_[id].value = value;
    else
      set(id, Mixed(value));  // copied before the table may grow
  }
  // The variable's slot, defined (holding an empty value) when it was not.
  Mixed& slot(int id);

  // By name, for callers outside the interpreter's hot paths.
  const Mixed* find(std::string_view name) const { return find(intern_variable(name)); }
  void set(std::string_view name, const Mixed& value) { set(intern_variable(name), value); }
  // The value; InternalException "Element not exist s: " + name when missing.
  const Mixed& get(std::string_view name) const;

 private:
  struct Slot {
    Mixed value;
    bool defined = false;
  };
  std::vector<Slot> slots_;
  size_t count_ = 0;        // slots_.size(), kept apart for the hot tests
  std::vector<int> order_;  // ids in the order of their definition
};

class LocalTable {
 public:
  const Mixed* find(int id) const {
    return static_cast<size_t>(id) < count_ && slots_[id].defined ? &slots_[id].value : nullptr;
  }
  // The variable's value for changing it in place, nullptr when it is not
  // defined. Its state before the change is logged (for the running call).
  [[gnu::always_inline]] Mixed* find_for_change(int id) {
    if (static_cast<size_t>(id) >= count_ || !slots_[id].defined) return nullptr;
    Slot& s = slots_[id];
    if (s.frame != frame_) log_copy(id);
    return &s.value;
  }
  // Stores the value (the slot's previous state is logged first).
  void set(int id, Mixed&& value) {
    if (static_cast<size_t>(id) >= count_) [[unlikely]]
      grow(id);
    Slot& s = slots_[id];
    if (s.frame != frame_) log_move(id);
    s.value = std::move(value);
    s.defined = true;
  }
  // A slot the running call has set already is copied into directly;
  // otherwise the value is copied first (logging moves the slot's value,
  // and the table may grow).
  void set(int id, const Mixed& value) {
    if (static_cast<size_t>(id) < count_ && slots_[id].frame == frame_ && slots_[id].defined) {
      slots_[id].value = value;
      return;
    }
    set(id, Mixed(value));
  }

  // set() of a value that does not live in this table (a property of the
  // object a method runs on): copied straight into the slot.
  void bind(int id, const Mixed& value) {
    if (static_cast<size_t>(id) >= count_) grow(id);
    Slot& s = slots_[id];
    if (s.frame != frame_) log_move(id);
    s.value = value;
    s.defined = true;
  }

  // The variable's value, moved out when the running call set it (the
  // frame's undo puts the slot back anyway), else copied; empty when the
  // variable is not defined. For reading back values just before the call
  // ends.
  Mixed take(int id) {
    Mixed out;
    take_into(id, out);
    return out;
  }
  // take() into `out`, replacing what it holds.
  void take_into(int id, Mixed& out) {
    if (static_cast<size_t>(id) >= count_ || !slots_[id].defined) {
      out = Mixed();
      return;
    }
    Slot& s = slots_[id];
    if (s.frame == frame_ && frame_ != 0)
      out = std::move(s.value);
    else
      out = s.value;
  }

  // The value of a variable that the call `frame` has changed (so its state
  // before is logged for that call) and no call running inside it has: a
  // change made to it in place belongs to that call, and undoing the calls
  // inside it leaves the value where it is. nullptr otherwise.
  Mixed* find_changed_by(int id, uint64_t frame) {
    if (static_cast<size_t>(id) >= count_) return nullptr;
    Slot& s = slots_[id];
    return s.defined && s.frame == frame ? &s.value : nullptr;
  }

  // A method's properties as locals of its call, bound after its
  // parameters. Their slots' earlier states are kept on a stack of their
  // own rather than on the log, so that when the method returns each final
  // value is taken out and its slot put back in one step (take_back), in
  // the order they were bound. Whatever has not been taken back is put back
  // when this ends (the method raised an exception). It lives inside the
  // call's Frame and ends before it.
  class BoundProperties {
   public:
    explicit BoundProperties(LocalTable& t) : t_(t), mark_(t.held_.size()) {}
    ~BoundProperties() { put_back(); }
    BoundProperties(const BoundProperties&) = delete;
    BoundProperties& operator=(const BoundProperties&) = delete;
    // Copies the value into the variable's slot, its state before kept.
    // A property named like a parameter replaces the parameter's value.
    void bind(int id, const Mixed& value) {
      if (static_cast<size_t>(id) >= t_.count_) [[unlikely]]
        t_.grow(id);
      Slot& s = t_.slots_[id];
      if (s.defined)
        t_.held_.emplace_back(id, s.frame, std::move(s.value));
      else
        t_.held_.emplace_back(id, s.frame);
      s.value = value;
      s.defined = true;
      s.frame = t_.frame_;
    }
    // bind() of the values of n slots of a keyed array, slot i to the
    // variable numbered ids[i] (all different; the highest is `top`): the
    // table and the stack are made big enough once for all of them.
    void bind_slots(const int* ids, const KeyedSlot* from, size_t n, int top) {
      if (static_cast<size_t>(top) >= t_.count_) [[unlikely]]
        t_.grow(top);
      t_.held_.reserve_more(n);
      Slot* const slots = t_.slots_.data();
      const uint64_t frame = t_.frame_;
      for (size_t i = 0; i < n; ++i) {
        Slot& s = slots[ids[i]];
        if (s.defined)
          t_.held_.emplace_reserved(ids[i], s.frame, std::move(s.value));
        else
          t_.held_.emplace_reserved(ids[i], s.frame);
        s.value = from[i].value;
        s.defined = true;
        s.frame = frame;
      }
    }
    // How many are bound.
    size_t size() const { return t_.held_.size() - mark_; }
    // The next bound variable's final value moved into `out`, its slot put
    // back as it was before it was bound. Called once for each, in order.
    void take_back(Mixed& out) {
      Logged& l = t_.held_.data()[mark_ + taken_++];
      out = std::move(t_.slots_[l.id].value);
      t_.restore(l);
    }
    // take_back() of every bound variable not taken back yet, in order,
    // into the values of the slots `to` (as many).
    void take_back_into(KeyedSlot* to) {
      Logged* l = t_.held_.data() + mark_ + taken_;
      const size_t n = size() - taken_;
      Slot* const slots = t_.slots_.data();
      for (size_t i = 0; i < n; ++i, ++l) {
        to[i].value = std::move(slots[l->id].value);
        t_.restore(*l);
      }
      taken_ += n;
    }
    // Puts back every slot not taken back yet, and forgets them all.
    void put_back() noexcept {
      Logged* const first = t_.held_.data() + mark_ + taken_;
      for (Logged* l = t_.held_.data() + t_.held_.size(); l != first;) t_.restore(*--l);
      t_.held_.drop_to(mark_);
      taken_ = 0;
    }

   private:
    LocalTable& t_;
    size_t mark_;
    size_t taken_ = 0;
  };

  // One call: while it lives, changes are logged; when it ends they are
  // undone, however the call ends.
  class Frame {
   public:
    explicit Frame(LocalTable& t) : t_(t), saved_frame_(t.frame_), mark_(t.log_.size()) {
      t.frame_ = ++t.frames_started_;
    }
    ~Frame() {
      // A call that changed nothing (it bound no parameter and set no
      // variable) has nothing to undo; one that changed one slot (a call of
      // one parameter that sets nothing else) puts it back here.
      const size_t logged = t_.log_.size() - mark_;
      if (logged == 1) {
        t_.restore(t_.log_.back());
        t_.log_.drop_to(mark_);
      } else if (logged != 0) {
        t_.undo_to(mark_);
      }
      t_.frame_ = saved_frame_;
    }
    // The call this one runs inside (0: none).
    uint64_t outer() const { return saved_frame_; }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    LocalTable& t_;
    uint64_t saved_frame_;
    size_t mark_;
  };

 private:
  // A slot that holds no variable keeps a number (the cheapest value to
  // overwrite, log and put back); its value is never read.
  struct Slot {
    Mixed value{0.0};
    bool defined = false;
    uint64_t frame = 0;  // the call whose change is logged for this slot
  };
  struct Logged {
    // Built in place on the log (one move of the value, no temporary). The
    // state of a slot that held no variable keeps no value.
    Logged(int i, uint64_t f) : id(i), defined(false), frame(f), value(0.0) {}
    Logged(int i, uint64_t f, Mixed&& v) : id(i), defined(true), frame(f), value(std::move(v)) {}
    Logged(int i, uint64_t f, const Mixed& v) : id(i), defined(true), frame(f), value(v) {}
    int id;
    bool defined;
    uint64_t frame;
    Mixed value;
  };
  // The log: a stack of entries. Putting an entry back (restore) leaves it
  // holding no block (its value moved out, or a number), so the entries of
  // a frame that is undone are dropped by lowering the top, without a
  // destructor call for each. Entries move as bytes when the stack grows (a
  // value holds nothing that points into itself).
  class UndoLog {
   public:
    UndoLog() = default;
    ~UndoLog() {
      for (size_t i = 0; i < size_; ++i) data_[i].~Logged();
      std::free(data_);
    }
    // A runtime state is moved as a whole (a fresh state replacing an old
    // one), so the log moves with its table.
    UndoLog(UndoLog&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
      o.data_ = nullptr;
      o.size_ = o.capacity_ = 0;
    }
    UndoLog& operator=(UndoLog&& o) noexcept {
      UndoLog taken(std::move(o));
      std::swap(data_, taken.data_);
      std::swap(size_, taken.size_);
      std::swap(capacity_, taken.capacity_);
      return *this;
    }
    size_t size() const { return size_; }
    Logged* data() { return data_; }
    Logged& back() { return data_[size_ - 1]; }
    template <class... A>
    void emplace_back(A&&... a) {
      if (size_ == capacity_) [[unlikely]]
        grow();
      new (data_ + size_) Logged(std::forward<A>(a)...);
      ++size_;
    }
    // Room for n more entries, so that emplace_reserved needs no check.
    void reserve_more(size_t n) {
      while (capacity_ - size_ < n) [[unlikely]]
        grow();
    }
    template <class... A>
    void emplace_reserved(A&&... a) {
      new (data_ + size_) Logged(std::forward<A>(a)...);
      ++size_;
    }
    // Drops the entries from `mark` up, every one of them put back already.
    void drop_to(size_t mark) { size_ = mark; }

   private:
    void grow();
    Logged* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };

  void grow(int id);
  // Logs the slot's state, moving its value out.
  void log_move(int id) {
    Slot& s = slots_[id];
    if (s.defined)
      log_.emplace_back(id, s.frame, std::move(s.value));
    else
      log_.emplace_back(id, s.frame);
    s.frame = frame_;
  }
  // Logs the slot's state, keeping its value.
  [[gnu::noinline]] void log_copy(int id) {
    Slot& s = slots_[id];
    if (s.defined)
      log_.emplace_back(id, s.frame, s.value);
    else
      log_.emplace_back(id, s.frame);
    s.frame = frame_;
  }
  // Puts a slot back into its logged state.
  void restore(Logged& l) noexcept {
    Slot& s = slots_[l.id];
    // A slot that held no variable lets go of what the call stored in it
    // (a number holds nothing).
    if (l.defined)
      s.value = std::move(l.value);
    else if (!s.value.is_number())
      s.value = Mixed(0.0);
    s.defined = l.defined;
    s.frame = l.frame;
  }
  // Restores every slot logged since `mark` and drops their entries.
  void undo_to(size_t mark) noexcept;

  std::vector<Slot> slots_;
  size_t count_ = 0;  // slots_.size()
  UndoLog log_;
  UndoLog held_;  // the earlier states of bound properties (BoundProperties)
  uint64_t frame_ = 0;  // the running call (0: none)
  uint64_t frames_started_ = 0;
};

}  // namespace qv
