#include "core/memory.h"

#include <malloc.h>

#include <cstddef>

// tcmalloc's, when the program is linked with it (sanitizer builds are not).
extern "C" int MallocExtension_SetNumericProperty(const char* name, size_t value) __attribute__((weak));
extern "C" void MallocExtension_ReleaseFreeMemory() __attribute__((weak));
extern "C" void MallocExtension_MarkThreadIdle() __attribute__((weak));

namespace norvale::memory {

void tuneAllocator() {
  if (MallocExtension_SetNumericProperty) {
    // Each request thread keeps a cache of freed blocks; by default they may hold 32 MB
    // between them, which a server of a few dozen threads would keep resident for good.
    MallocExtension_SetNumericProperty("tcmalloc.max_total_thread_cache_bytes", 4 << 20);
    return;
  }
  // glibc: memory of long answers goes back to the system once they are sent: blocks of
  // 256 KiB and more are mapped on their own and unmapped when freed (a fixed threshold,
  // which glibc would otherwise raise after the first large free and then keep such
  // blocks), and the workers share few arenas, so that what one frees another reuses.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_ARENA_MAX, 4);
}

void giveBackFreeMemory() {
  if (MallocExtension_ReleaseFreeMemory)
    MallocExtension_ReleaseFreeMemory();
  else
    malloc_trim(0);
}

void releaseThreadCache() {
  if (MallocExtension_MarkThreadIdle) MallocExtension_MarkThreadIdle();
}

}  // namespace norvale::memory
