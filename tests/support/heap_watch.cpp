// Counting is lock-free and allocation-free, since it runs inside the
// allocator. The figures are the whole process's; the count of allocations
// is also kept for each thread, so that what a fuzzing engine's own threads
// take while a drawing runs is not laid to the drawing.

#include "support/heap_watch.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORMIT_HEAP_WATCH_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORMIT_HEAP_WATCH_HOOKS 1
#endif

#include <cstddef>
#include <cstring>

namespace ormit::testing {

namespace {

struct Counters {
    std::atomic<std::uint64_t> allocations { 0 };
    std::atomic<std::size_t> live_bytes { 0 };
    std::atomic<std::size_t> peak_bytes { 0 };
};

// Constant-initialised, so it is ready before the first static constructor
// allocates.
constinit Counters counters;
// Static thread-local storage of the program itself: reaching it allocates
// nothing, also from inside the allocator.
[[gnu::tls_model("initial-exec")]] constinit thread_local std::uint64_t allocations_here = 0;

void note_live(std::size_t live)
{
    std::size_t peak = counters.peak_bytes.load(std::memory_order_relaxed);
    while (live > peak && !counters.peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
}

#if defined(ORMIT_HEAP_WATCH_HOOKS)
// Told the bytes held just after an allocation.
void count_allocation(std::size_t live_bytes)
{
    ++allocations_here;
    counters.allocations.fetch_add(1, std::memory_order_relaxed);
    note_live(live_bytes);
}
#else
void count_allocation(std::size_t bytes)
{
    ++allocations_here;
    counters.allocations.fetch_add(1, std::memory_order_relaxed);
    note_live(counters.live_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes);
}
void count_release(std::size_t bytes) { counters.live_bytes.fetch_sub(bytes, std::memory_order_relaxed); }
#endif

} // namespace

std::uint64_t allocations_on_this_thread() { return allocations_here; }

} // namespace ormit::testing

#if defined(ORMIT_HEAP_WATCH_HOOKS)

// The sanitizer's allocator calls the hook for every malloc and operator new;
// it keeps the bytes held itself, also of what was allocated before the hook
// was installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

void on_malloc(const volatile void*, std::size_t)
{
    ormit::testing::count_allocation(__sanitizer_get_current_allocated_bytes());
}
void on_free(const volatile void*) {}

// Installed before main, so that every allocation of the run is seen.
[[maybe_unused]] const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);

} // namespace

ormit::testing::HeapFigures ormit::testing::heap_figures()
{
    return HeapFigures { counters.allocations.load(), __sanitizer_get_current_allocated_bytes(),
        counters.peak_bytes.load() };
}

void ormit::testing::restart_heap_peak() { counters.peak_bytes.store(__sanitizer_get_current_allocated_bytes()); }

#else

namespace {

// Each block carries the size asked for in front of it, so that the count is
// the bytes the program asked for, whatever the allocator rounds them up to.
constexpr std::size_t size_header = alignof(std::max_align_t);

void* counted_allocation(std::size_t bytes)
{
    void* block = std::malloc(size_header + bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy(block, &bytes, sizeof bytes);
    ormit::testing::count_allocation(bytes);
    return static_cast<unsigned char*>(block) + size_header;
}

void counted_release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    void* block = static_cast<unsigned char*>(pointer) - size_header;
    std::size_t bytes = 0;
    std::memcpy(&bytes, block, sizeof bytes);
    ormit::testing::count_release(bytes);
    std::free(block);
}

} // namespace

// The other forms of the standard library (nothrow) come down to these; the
// aligned forms keep to their own allocator and are not counted.
void* operator new(std::size_t bytes) { return counted_allocation(bytes); }
void* operator new[](std::size_t bytes) { return counted_allocation(bytes); }
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }

ormit::testing::HeapFigures ormit::testing::heap_figures()
{
    return HeapFigures { counters.allocations.load(), counters.live_bytes.load(), counters.peak_bytes.load() };
}

void ormit::testing::restart_heap_peak() { counters.peak_bytes.store(counters.live_bytes.load()); }

#endif
