// The system calls behind the memory unit: allocator thresholds, huge-page
// advice and the mapping of large array storage. The reasons are in memory.h.
#include "value/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace qv {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;

size_t whole_huge_pages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

// Scripts often grow one large value step by step (a text built with .:),
// so a block of the same size is freed and allocated again on every step.
// With the allocator's default thresholds such blocks are returned to the
// system and faulted back in each time, which costs far more than copying
// them; keeping them in the process makes that loop twenty times faster.
void tune_allocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // A new thread arena starts with this much usable memory (see
    // advise_huge_pages_for_arena); it is only reserved until touched.
    mallopt(M_TOP_PAD, 32 << 20);
  });
}

// Scripts that build many arrays touch a lot of fresh memory, and on a
// virtual machine every first touch of a 4 KB page is an expensive fault (in
// a loop filling a 400 x 400 grid they were a third of the run). A thread's
// allocator arena is one 64 MB aligned reservation whose first 32 MB are made
// usable at once (the top pad set above); asking for huge pages there lets
// the kernel back it 2 MB at a time. The probe must come from a fresh arena:
// its first block lies a few kilobytes past the reservation's start. Anything
// else (the main heap, a reused arena) is left as it is. The address
// checkers bring their own allocator, so their builds skip this.
void advise_huge_pages_for_arena() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  constexpr uintptr_t kReservation = uintptr_t{64} << 20;
  constexpr int kCollapse = 25;  // MADV_COLLAPSE, Linux 6.1 on
  void* probe = std::malloc(64);
  if (!probe) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const uintptr_t base = at & ~(kReservation - 1);
  if (at - base > (uintptr_t{64} << 10)) return;
  madvise(reinterpret_cast<void*>(base), kReservation, MADV_HUGEPAGE);
  // The first 2 MB already has the arena's own header in small pages, so the
  // kernel would fill the rest of it a small page at a time: a fault per
  // 4 KB for the first blocks of every script. Collapsing it into one huge
  // page now saves those (kernels without the request refuse it; nothing
  // changes then).
  madvise(reinterpret_cast<void*>(base), uintptr_t{2} << 20, kCollapse);
#endif
}

void* allocate_slots(size_t bytes, size_t map_from) {
  if (bytes < map_from) return ::operator new(bytes);
  // Map a huge page more than needed, then unmap the ends so that the block
  // starts on a huge-page boundary.
  const size_t len = whole_huge_pages(bytes);
  void* raw = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(raw);
  char* const start = first + (whole_huge_pages(reinterpret_cast<uintptr_t>(first)) - reinterpret_cast<uintptr_t>(first));
  char* const end = first + len + kHugePage;
  if (start > first) ::munmap(first, static_cast<size_t>(start - first));
  if (end > start + len) ::munmap(start + len, static_cast<size_t>(end - (start + len)));
  ::madvise(start, len, MADV_HUGEPAGE);
  return start;
}

void free_slots(void* p, size_t bytes, size_t map_from) noexcept {
  if (bytes < map_from) {
    ::operator delete(p);
    return;
  }
  ::munmap(p, whole_huge_pages(bytes));
}

void* grow_slots(void* p, size_t used, size_t old_bytes, size_t new_bytes, size_t map_from) {
  void* const target = allocate_slots(new_bytes, map_from);
  if (p && old_bytes >= map_from) {
    // Both blocks are mapped: the old pages move into the new place, which
    // keeps its huge-page alignment; the rest of it stays untouched.
    void* moved = ::mremap(p, whole_huge_pages(old_bytes), whole_huge_pages(new_bytes),
                           MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved != MAP_FAILED) {
      ::madvise(moved, whole_huge_pages(new_bytes), MADV_HUGEPAGE);
      return moved;
    }
  }
  if (used) std::memcpy(target, p, used);
  if (p) free_slots(p, old_bytes, map_from);
  return target;
}

}  // namespace qv
