#include "live_heap.h"

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GV_ASAN_HEAP 1
#endif
#endif
#if !defined(GV_ASAN_HEAP) && defined(__SANITIZE_ADDRESS__)
#define GV_ASAN_HEAP 1
#endif
#ifdef GV_ASAN_HEAP
#include <sanitizer/allocator_interface.h>
#endif

size_t LiveHeapBytes() {
#ifdef GV_ASAN_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}
