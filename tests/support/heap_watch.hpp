#pragma once
// What the program takes from the heap, counted from the start of the
// process: allocations made, bytes held now and the most bytes ever held at
// once. Under AddressSanitizer the count comes from its allocator hooks;
// otherwise the global operator new and delete are replaced by counting ones
// that pass on to malloc and free. Link tests/support/heap_watch.cpp to use it.

#include <cstddef>
#include <cstdint>

namespace ormit::testing {

struct HeapFigures {
    std::uint64_t allocations = 0;
    std::size_t live_bytes = 0;
    std::size_t peak_bytes = 0;
};

HeapFigures heap_figures();

// Allocations this thread has made from the start.
std::uint64_t allocations_on_this_thread();

// Starts the high-water mark again from the bytes held now.
void restart_heap_peak();

// Allocations made by this thread while body runs.
template<class Body> std::uint64_t allocations_during(Body&& body)
{
    const std::uint64_t before = allocations_on_this_thread();
    body();
    return allocations_on_this_thread() - before;
}

} // namespace ormit::testing
