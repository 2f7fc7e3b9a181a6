#pragma once
// What every fuzz target shares: a property that does not hold stops the run
// at once with a message (the fuzzer keeps the input that did it), and the
// numbered failure a call raised, if any.

#include "screen/error.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ormit::fuzz {

inline void require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property does not hold: %s\n", property);
    std::abort();
}

template<class Body> std::optional<ErrorNumber> failure_of(Body&& body)
{
    try {
        body();
    } catch (const Failure& failure) {
        return failure.number();
    }
    return std::nullopt;
}

} // namespace ormit::fuzz
