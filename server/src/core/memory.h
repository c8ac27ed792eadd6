#pragma once
// The process's allocator: tcmalloc, or glibc's in sanitizer builds.

namespace norvale::memory {

// Bounds what the allocator keeps for later reuse (once, at start-up).
void tuneAllocator();
// Hands the memory a long answer left free back to the system: the allocators keep it
// unless asked.
void giveBackFreeMemory();
// Gives the calling thread's cache of freed blocks back to the common pool, for a thread
// that goes idle: the caches of all threads share one bound, so idle threads that kept
// theirs would leave the busy ones small caches and slow their every allocation.
void releaseThreadCache();

}  // namespace norvale::memory
