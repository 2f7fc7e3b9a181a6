#pragma once
// A picture is drawn without taking anything from the heap. The count of
// allocations is trusted only once it has been seen to count one.

#include "harness/fuzz_check.hpp"
#include "support/heap_watch.hpp"

#include <cstdint>
#include <vector>

namespace ormit::fuzz {

inline void require_no_allocation(std::uint64_t allocations, const char* property)
{
    static const bool counting = [] {
        std::vector<int>* volatile taken = nullptr;
        const std::uint64_t seen = testing::allocations_during([&] { taken = new std::vector<int>(64); });
        delete taken;
        return seen > 0;
    }();
    require(counting, "the heap watch sees allocations");
    require(allocations == 0, property);
}

} // namespace ormit::fuzz
