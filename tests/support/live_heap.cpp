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
// The sanitizer runtime's count; declared here, as g++ ships the runtime without clang's header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#define GV_COUNTED_HEAP 1
#include <errno.h>
#include <unistd.h>

#include <atomic>
#endif

size_t LiveHeapBytes() {
#ifdef GV_ASAN_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

#ifdef GV_COUNTED_HEAP
// Without the sanitizer the process's allocation functions are these: each hands the call to the
// C library's own and counts the blocks it returns and takes back. A block's size is left out on
// purpose: the C library may hand a request a few bytes more than it asked for, depending on
// what was freed before.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<long long> g_blocks{0};
void* Counted(void* block) {
    if (block) g_blocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}
}  // namespace

extern "C" {
void* malloc(size_t size) { return Counted(__libc_malloc(size)); }
void free(void* block) {
    if (block) g_blocks.fetch_sub(1, std::memory_order_relaxed);
    __libc_free(block);
}
void* calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }
void* realloc(void* block, size_t size) {
    if (!block) return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    return __libc_realloc(block, size);  // one block before and after (the old one stays on failure)
}
void* reallocarray(void* block, size_t count, size_t size) {
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}
void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = __libc_memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = Counted(block);
    return 0;
}
void* valloc(size_t size) { return Counted(__libc_memalign(static_cast<size_t>(getpagesize()), size)); }
void* pvalloc(size_t size) {
    const size_t page = static_cast<size_t>(getpagesize());
    return Counted(__libc_memalign(page, (size + page - 1) / page * page));
}
}
#endif

size_t LiveHeapHeld() {
#ifdef GV_ASAN_HEAP
    return __sanitizer_get_current_allocated_bytes();
#elif defined(GV_COUNTED_HEAP)
    return static_cast<size_t>(g_blocks.load(std::memory_order_relaxed));
#else
    return LiveHeapBytes();
#endif
}

const char* LiveHeapHeldUnit() {
#if defined(GV_ASAN_HEAP) || !defined(GV_COUNTED_HEAP)
    return "bytes";
#else
    return "blocks";
#endif
}
