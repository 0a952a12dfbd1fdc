/*
 * Trims the C library's heap with malloc_trim on glibc, and skips it where a sanitizer's
 * allocator, detected through the GCC or Clang sanitizer macros, replaces malloc.
 */
#include "platform/FreedMemory.h"

// Any header of the C library says which library it is.
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVIK_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define HALVIK_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(HALVIK_OWN_ALLOCATOR)
#include <malloc.h>
#endif

void ReturnFreedMemoryToSystem()
{
#if defined(__GLIBC__) && !defined(HALVIK_OWN_ALLOCATOR)
    // The argument 0 asks glibc to keep no spare room at the top of the heap.
    malloc_trim(0);
#endif
}
