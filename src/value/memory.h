// The interpreter's dealings with the system's memory, in one place: how
// the allocator is tuned, where huge pages are asked for, and how the large
// blocks of array storage are mapped.
//
// Why any of this is here
// -----------------------
// A script that builds large values touches a lot of fresh memory, and on a
// virtual machine every first touch of a 4 KB page is an expensive fault.
// Three things keep those faults and the allocator's own churn in check:
//
//   * tune_allocator(): the allocator keeps large freed blocks instead of
//     giving them back at once, so a value grown step by step (a text built
//     with .:, a list built by pushes) does not fault its memory in again
//     on every step; and a new thread arena starts with a large usable top.
//   * advise_huge_pages_for_arena(): the interpreter's worker thread asks
//     for huge pages over its fresh allocator arena, so the small blocks of
//     many small arrays are backed 2 MB at a time.
//   * allocate_slots()/free_slots() (through SlotAllocator): the storage of
//     a large array is mapped on its own, aligned to and advised for huge
//     pages; smaller storage comes from the ordinary heap.
//
// Nothing here changes what a program computes; each call only changes how
// the memory behind it is obtained, and each gives up quietly where the
// system refuses (an older kernel, the address checkers' own allocator).
#pragma once

#include <cstddef>

namespace qv {

// Sets the allocator's thresholds for the interpreter (once per process).
void tune_allocator();

// Asks for huge pages over the calling thread's allocator arena when that
// arena is fresh; a no-op anywhere else.
void advise_huge_pages_for_arena();

// Memory for array storage. A list of a million elements grows by doubling
// through blocks of tens of megabytes, and the kernel fills each new block one
// small page at a time, a fault per 4 KB: for a script that builds a large
// list that was as much time as the building itself. Blocks of map_from bytes
// or more are therefore mapped on their own and marked for huge pages (a
// fault per 2 MB); smaller ones come from the ordinary heap.
//
// A key index is read at random places, so from a few megabytes on, every
// lookup would also miss the address translation cache with small pages:
// index blocks are mapped from 2 MB on.
inline constexpr size_t kSlotsMapFrom = size_t{8} << 20;
inline constexpr size_t kIndexMapFrom = size_t{2} << 20;
void* allocate_slots(size_t bytes, size_t map_from);
void free_slots(void* p, size_t bytes, size_t map_from) noexcept;

// Moves a block of slots to a larger one (old_bytes < new_bytes): the first
// used bytes move, as bytes, so only for elements that may be moved that
// way. A mapped block is moved by remapping its pages instead of copying
// them, so growing a list of millions of elements never holds the old block
// and a copy of it at once, and costs no copying.
void* grow_slots(void* p, size_t used, size_t old_bytes, size_t new_bytes, size_t map_from);

// The allocator of the vectors behind arrays (see allocate_slots).
template <class T, size_t MapFrom = kSlotsMapFrom>
struct SlotAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = SlotAllocator<U, MapFrom>;
  };
  SlotAllocator() = default;
  template <class U>
  SlotAllocator(const SlotAllocator<U, MapFrom>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_slots(n * sizeof(T), MapFrom)); }
  void deallocate(T* p, size_t n) noexcept { free_slots(p, n * sizeof(T), MapFrom); }
  friend bool operator==(const SlotAllocator&, const SlotAllocator&) { return true; }
};

}  // namespace qv
