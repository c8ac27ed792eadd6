#pragma once
// The process's allocator: tcmalloc, or glibc's in sanitizer builds.

namespace norvale::memory {

// Bounds what the allocator keeps for later reuse (once, at start-up).
void tuneAllocator();
// Hands the memory a long answer left free back to the system: the allocators keep it
// unless asked.
void giveBackFreeMemory();

}  // namespace norvale::memory
